// The benchmarks' generated qssim server: see bench_server.h.
#include "bench/support/bench_server.h"

#include <stdlib.h>
#include <unistd.h>

#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "tests/support/server_block.h"

bool qsBenchOpenRun(BenchServer* s, char* tmpl) {
  if (mkdtemp(tmpl) == nullptr) return false;
  // mkdtemp has replaced the trailing X characters in the caller's buffer, so dir gets the name
  // that was really created.
  s->dir = tmpl;
  setenv("QS_REGISTRY", (s->dir + "/machine.db").c_str(), 1);
  setenv("QS_USER_REGISTRY", (s->dir + "/user.db").c_str(), 1);
  std::string log = s->dir + "/qssnmp.log";
  qsTraceInit(log.c_str(), LOG_WARN);
  return true;
}

int qsBenchCloseRun(const BenchServer& s) {
  std::string cmd = "rm -rf '" + s.dir + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

bool qsBenchStartServer(BenchServer* s, const std::string& scenario, const std::vector<std::string>& generateArgs,
                        const std::string& name, const std::vector<std::string>& startArgs, std::string* why) {
  std::string path = s->dir + "/" + scenario;
  std::vector<std::string> generate = {"generate", "--out", path};
  generate.insert(generate.end(), generateArgs.begin(), generateArgs.end());
  std::string out;
  if (qssimCommand(generate, &out) != 0) {
    *why = "qssim generate failed: " + out;
    // qssim's collected output goes into the message, so the benchmark can show why the generator
    // refused its arguments.
    return false;
  }
  if (!qssimStart(s->sim, path, name, startArgs)) {
    *why = "cannot start qssim: " + s->sim.error;
    return false;
  }
  setenv("VELTRANODIR", s->sim.installDir.c_str(), 1);
  std::string config = s->sim.installDir + "/etc/qsconfig.qestra1";
  // The null test on currentSib comes before the read of its status. A server that was created but
  // isn't up counts as a failure too.
  if (qsNewServer("qestra1", 0, 0x0C000000u, s->sim.installDir.c_str(), config.c_str(), "",
                  "VELTRANO-Qestra Version 7.23.TC1A5", 0) != 1 ||
      currentSib == nullptr || currentSib->status != QS_STATUS_UP) {
    *why = "the server did not come up in the monitoring interface";
    return false;
  }
  // Reached on success only. After a failed start the scenario stays until qsBenchCloseRun removes
  // the directory.
  unlink(path.c_str());
  return true;
}

void qsBenchDropServer(BenchServer* s, void (*freeLists)(SIB* sib)) {
  SIB* sib = currentSib;
  if (sib != nullptr) {
    // The lists go first because the callback gets the block itself, which qsFreeServerBlock then
    // releases.
    if (freeLists != nullptr) freeLists(sib);
    qsFreeServerBlock(sib->serverNumber);
    currentSib = nullptr;
  }
  // These two steps run even when currentSib is null, so a qssim whose server never got a block is
  // stopped as well.
  qsResetGuardState();
  qssimStop(s->sim);
}
