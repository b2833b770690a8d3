// The diagnostic log: a message under the threshold must cost no more than
// its comparison; one at the threshold is formatted and written, unbuffered,
// to the log file (rotated at its size limit, as in production).
//
// The log, once open, takes over the process's standard error and keeps its
// file for the rest of the process, so the program has a main of its own:
// it keeps a copy of standard error for the report and removes the log's
// directory at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "qssnmpapi/qstrace.h"

namespace {

std::string logDir;
int savedStderr = -1;

void restoreStderr() {
  if (savedStderr >= 0) {
    fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
  }
}

std::string logFile() { return logDir + "/qssnmp.bench.log"; }

// What any call costs: the same arguments to a function that does nothing.
__attribute__((noinline, format(printf, 2, 3))) void emptyTrace(int level, const char* format, ...) {
  asm volatile("" : : "r"(level), "r"(format) : "memory");
}

void BM_EmptyCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    emptyTrace(LOG_DEBUG, "Enter ProcessPDURequest. [Action : %d].\n", i);
    benchmark::ClobberMemory();
    ++i;
  }
}
BENCHMARK(BM_EmptyCall);

void BM_TraceBelowThreshold(benchmark::State& state) {
  qsTraceInit(logFile().c_str(), LOG_WARN);
  int i = 0;
  for (auto _ : state) {
    qsTrace(LOG_DEBUG, "Enter ProcessPDURequest. [Action : %d].\n", i);
    benchmark::ClobberMemory();
    ++i;
  }
}
BENCHMARK(BM_TraceBelowThreshold);

void BM_TraceAtThreshold(benchmark::State& state) {
  qsTraceInit(logFile().c_str(), LOG_WARN);
  int i = 0;
  for (auto _ : state) {
    qsTrace(LOG_WARN, "qsRetryRegion - Access attempt %d/3 on qsServerTable Failed. Retrying", i % 3 + 1);
    ++i;
  }
  restoreStderr();
}
BENCHMARK(BM_TraceAtThreshold);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char tmpl[] = "/tmp/qstracebenchXXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  logDir = tmpl;
  savedStderr = dup(STDERR_FILENO);
  benchmark::RunSpecifiedBenchmarks();
  restoreStderr();
  benchmark::Shutdown();
  std::string cmd = "rm -rf '" + logDir + "'";
  int rc = system(cmd.c_str());
  return rc == 0 ? 0 : 1;
}
