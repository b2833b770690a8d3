// Cost of one GET-NEXT step of a qsChunkTable walk, as the table handler
// asks for it (QsGetChunkRow with SEARCH_NEXT from the last row's index
// plus one), against qssim servers of 100, 1,000 and 2,047 chunks (the most
// a server's chunk table holds) from `qssim generate` (four dbspaces, the
// chunks spread over them). Each size is measured with the chain index and
// with the plain chain walk. The monitoring interface runs in this process
// as the watcher would set it up (qsNewServer); one server at a time, each
// removed with all it made before the next starts.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/storage_index.h"
#include "tests/support/qssim_fixture.h"

namespace {

const int kSizes[] = {100, 1000, 2047};

struct Server {
  int chunks = 0;
  QssimInstance sim;
  std::string dir;
};

Server current;

void dropServer() {
  SIB* sib = currentSib;
  if (sib != nullptr) {
    qsShmDetach(sib->serverNumber);
    qsFreeSqlHostTable(sib->serverNumber);
    free(sib->configParams);
    delete[] sib->snmpTable;
    serverTable[sib->serverNumber] = nullptr;
    delete sib;
    currentSib = nullptr;
  }
  qsResetGuardState();
  qsStorageIndexUse(1);
  qssimStop(current.sim);
  current.chunks = 0;
}

// A generated server of `chunks` chunks, attached and up; false with a
// message when it cannot be had.
bool useServer(int chunks, std::string* why) {
  if (current.chunks == chunks) return true;
  dropServer();
  std::string scenario = current.dir + "/chunks" + std::to_string(chunks) + ".json";
  std::string out;
  if (qssimCommand({"generate", "--out", scenario, "--chunks", std::to_string(chunks), "--databases", "0",
                    "--sessions", "0", "--backups", "0", "--logs", "3"},
                   &out) != 0) {
    *why = "qssim generate failed: " + out;
    return false;
  }
  if (!qssimStart(current.sim, scenario, "BenchStorage" + std::to_string(chunks))) {
    *why = "cannot start qssim: " + current.sim.error;
    return false;
  }
  setenv("VELTRANODIR", current.sim.installDir.c_str(), 1);
  std::string config = current.sim.installDir + "/etc/qsconfig.qestra1";
  if (qsNewServer("qestra1", 0, 0x0C000000u, current.sim.installDir.c_str(), config.c_str(), "",
                  "VELTRANO-Qestra Version 7.23.TC1A5", 0) != 1 ||
      currentSib == nullptr || currentSib->status != QS_STATUS_UP) {
    *why = "the server did not come up in the monitoring interface";
    return false;
  }
  unlink(scenario.c_str());
  current.chunks = chunks;
  return true;
}

void BM_ChunkWalkStep(benchmark::State& state) {
  int chunks = static_cast<int>(state.range(0));
  bool indexed = state.range(1) != 0;
  std::string why;
  if (!useServer(chunks, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  qsStorageIndexUse(indexed ? 1 : 0);
  const int a = QS_APPL_INDEX(0);
  qsChunkRow row;
  int d = 1, c = 1, rows = 0;
  for (auto _ : state) {
    if (QsGetChunkRow(a, d, c, SEARCH_NEXT, &row) == 1) {
      d = row.dbspaceNumber;
      c = row.chunkNumber + 1;
      rows++;
    } else {  // past the last chunk: the next walk
      d = 1;
      c = 1;
    }
  }
  benchmark::DoNotOptimize(rows);
  state.counters["chunks"] = chunks;
  state.SetLabel(indexed ? "index" : "chain walk");
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/qsbench-storage-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  current.dir = tmpl;
  setenv("QS_REGISTRY", (current.dir + "/machine.db").c_str(), 1);
  setenv("QS_USER_REGISTRY", (current.dir + "/user.db").c_str(), 1);
  std::string log = current.dir + "/qssnmp.log";
  // The production level: the getters' debug lines cost one comparison.
  qsTraceInit(log.c_str(), LOG_WARN);
  for (int chunks : kSizes)
    for (int indexed : {1, 0})
      benchmark::RegisterBenchmark("BM_ChunkWalkStep", BM_ChunkWalkStep)->Args({chunks, indexed});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dropServer();
  std::string cmd = "rm -rf '" + current.dir + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}
