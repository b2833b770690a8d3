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

#include "bench/support/bench_server.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/storage_index.h"

namespace {

const int kSizes[] = {100, 1000, 2047};

BenchServer current;
int currentChunks = 0;  // the chunks of the server running; 0 for none

void dropServer() {
  qsBenchDropServer(&current);
  qsStorageIndexUse(1);
  currentChunks = 0;
}

// A generated server of `chunks` chunks, attached and up; false with a
// message when it cannot be had.
bool useServer(int chunks, std::string* why) {
  if (currentChunks == chunks) return true;
  dropServer();
  if (!qsBenchStartServer(&current, "chunks" + std::to_string(chunks) + ".json",
                          {"--chunks", std::to_string(chunks), "--databases", "0", "--sessions", "0", "--backups",
                           "0", "--logs", "3"},
                          "BenchStorage" + std::to_string(chunks), {}, why))
    return false;
  currentChunks = chunks;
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
  if (!qsBenchOpenRun(&current, tmpl)) return 1;
  for (int chunks : kSizes)
    for (int indexed : {1, 0})
      benchmark::RegisterBenchmark("BM_ChunkWalkStep", BM_ChunkWalkStep)->Args({chunks, indexed});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dropServer();
  return qsBenchCloseRun(current);
}
