// The generated qssim server that a benchmark's getters or refresh run
// against in the benchmark's own process, brought up in the monitoring
// interface as the watcher would (qsNewServer on "qestra1"). One server at a
// time: a benchmark asks for the shape it needs, and the helper keeps the
// server while the shape stays and removes it with everything it made
// before the next one starts. The benchmark keeps what is its own: the
// arguments of `qssim generate`, the lists it frees, the checks of what the
// server came up with.
#ifndef QS_BENCH_SUPPORT_BENCH_SERVER_H
#define QS_BENCH_SUPPORT_BENCH_SERVER_H

#include <string>
#include <vector>

#include "qssnmpapi/sib.h"
#include "tests/support/qssim_fixture.h"

struct BenchServer {
  QssimInstance sim;
  std::string dir;  // the run's directory: scenarios, registries, the agent's log
};

// Makes the run's directory from `tmpl` (a mkdtemp template, changed in
// place), points the machine and user registries into it and opens the
// agent's log there at the production level, where the debug lines cost one
// comparison. False when the directory cannot be made.
bool qsBenchOpenRun(BenchServer* s, char* tmpl);

// Removes the run's directory; main's exit status (0 when it went).
int qsBenchCloseRun(const BenchServer& s);

// Generates `scenario` (a file name in the run's directory) with the
// arguments of `qssim generate` after --out, starts qssim on it as `name`
// with `startArgs`, points VELTRANODIR at its install directory and brings
// server "qestra1" up in the monitoring interface; the scenario file is
// removed once it is. False with the reason in *why otherwise.
bool qsBenchStartServer(BenchServer* s, const std::string& scenario, const std::vector<std::string>& generateArgs,
                        const std::string& name, const std::vector<std::string>& startArgs, std::string* why);

// Removes the server from the monitoring interface and stops qssim:
// `freeLists` (when given) frees the lists the benchmark made the server
// read, then the block goes with what qsNewServer made for it and the
// guard's state is reset. Harmless when no server runs.
void qsBenchDropServer(BenchServer* s, void (*freeLists)(SIB* sib) = nullptr);

#endif
