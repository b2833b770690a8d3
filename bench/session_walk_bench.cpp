// GET-NEXT steps of the session and lock tables against generated qssim
// servers of 100, 1,000 and 10,000 sessions of one lock each, through the
// ordered session index and through the plain chain search. One step is one
// getter call with SEARCH_NEXT from the last answer's index, as a walk of
// one column makes it; a walk that reaches the end starts again. The search
// steps time qsGetSessionIndex alone, without filling a row.
//
// The getters run in this process on the server's block made as start-up
// makes it; the benchmarks of one size run together on one server, which is
// started before the first of them and stopped after the last.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/session_index.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "tests/support/qssim_fixture.h"
#include "tests/support/server_block.h"

namespace {

const int kApplIndex = QS_APPL_INDEX(0);
const int kSizes[] = {100, 1000, 10000};

struct Server {
  int sessions = 0;
  QssimInstance sim;
  std::string dir;
};
Server* current = nullptr;

void dropServerBlock() {
  if (serverTable[0] == nullptr) return;
  qsFreeServerBlock(0);
  currentSib = nullptr;
  qsDropSessionIndex();
}

void stopServer() {
  if (current == nullptr) return;
  dropServerBlock();
  qssimStop(current->sim);
  if (!current->dir.empty()) (void)system(("rm -rf '" + current->dir + "'").c_str());
  delete current;
  current = nullptr;
}

// The server of n sessions, started on first use.
bool serverOf(int sessions, std::string& error) {
  if (current != nullptr && current->sessions == sessions) return true;
  stopServer();
  current = new Server;
  current->sessions = sessions;
  char tmpl[] = "/tmp/qsbench-sessXXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error = "no temporary directory";
    return false;
  }
  current->dir = tmpl;
  std::string scenario = current->dir + "/generated.json", out;
  if (qssimCommand({"generate", "--out", scenario, "--sessions", std::to_string(sessions), "--locks", "1"}, &out) !=
      0) {
    error = "qssim generate: " + out;
    return false;
  }
  if (!qssimStart(current->sim, scenario, "BenchSess")) {
    error = current->sim.error;
    return false;
  }
  std::string config = current->sim.installDir + "/etc/qsconfig.qsbench";
  if (qsNewServer("qsbench", 0, 0x0C000000u, current->sim.installDir.c_str(), config.c_str(), "",
                  "VELTRANO-Qestra Version 7.23.TC1", 0) != 1 ||
      currentSib->status != QS_STATUS_UP) {
    error = "the server is not up";
    return false;
  }
  return true;
}

void sessionSteps(benchmark::State& state, int sessions, int indexed) {
  std::string error;
  if (!serverOf(sessions, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qsSetSessionIndexEnabled(indexed);
  qsSessionRow row;
  int next = 1;
  for (auto _ : state) {
    if (QsGetSessionRow(kApplIndex, next, SEARCH_NEXT, &row) == 1) {
      next = row.sessionId + 1;
    } else {
      next = 1;
    }
    benchmark::DoNotOptimize(row.qsSessionIsamReads);
  }
  qsSetSessionIndexEnabled(1);
  state.counters["sessions"] = sessions;
}

// The search alone: qsGetSessionIndex from the last answer's identifier.
void searchSteps(benchmark::State& state, int sessions, int indexed) {
  std::string error;
  if (!serverOf(sessions, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qsSetSessionIndexEnabled(indexed);
  int next = 1;
  for (auto _ : state) {
    int server = -1, found = 0;
    char* session = qsGetSessionIndex(kApplIndex, next, SEARCH_NEXT, &server, &found);
    next = session != nullptr ? found + 1 : 1;
    benchmark::DoNotOptimize(session);
  }
  qsSetSessionIndexEnabled(1);
  state.counters["sessions"] = sessions;
}

void lockSteps(benchmark::State& state, int sessions, int indexed) {
  std::string error;
  if (!serverOf(sessions, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qsSetSessionIndexEnabled(indexed);
  qsLockRow row;
  int session = 1, number = 1;
  for (auto _ : state) {
    if (QsGetLockRow(kApplIndex, session, number, SEARCH_NEXT, &row) == 1) {
      session = row.sessionId;
      number = row.lockNumber + 1;
    } else {
      session = number = 1;
    }
    benchmark::DoNotOptimize(row.qsLockGranularity);
  }
  qsSetSessionIndexEnabled(1);
  state.counters["locks"] = sessions;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char log[64];
  snprintf(log, sizeof log, "/tmp/qsbench-sessions-%d.log", static_cast<int>(getpid()));
  qsTraceInit(log, LOG_WARN);
  for (int n : kSizes) {
    std::string size = "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("BM_SessionNextStep" + size).c_str(), sessionSteps, n, 1);
    benchmark::RegisterBenchmark(("BM_LockNextStep" + size).c_str(), lockSteps, n, 1);
    benchmark::RegisterBenchmark(("BM_SessionSearchStep" + size).c_str(), searchSteps, n, 1);
    benchmark::RegisterBenchmark(("BM_SessionNextStepChain" + size).c_str(), sessionSteps, n, 0);
    benchmark::RegisterBenchmark(("BM_SessionSearchStepChain" + size).c_str(), searchSteps, n, 0);
    benchmark::RegisterBenchmark(("BM_LockNextStepChain" + size).c_str(), lockSteps, n, 0);
  }
  benchmark::RunSpecifiedBenchmarks();
  stopServer();
  benchmark::Shutdown();
  unlink(log);
  return 0;
}
