// Laying out a large server: the memory image and the catalog databases.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "oslib/nt_shm.h"
#include "tools/qssim/sim_generate.h"
#include "tools/qssim/sim_install.h"
#include "tools/qssim/sim_memory.h"

namespace {

// 100 databases of 200 tables, 2,000 sessions of 5 locks each.
bool largeModel(SimModel& model) {
  // Tables count per database and locks per session, so this makes 100 x 200 = 20,000 tables and
  // 2,000 x 5 = 10,000 locks.
  SimGenerateCounts counts;
  counts.databases = 100;
  counts.tables = 200;
  counts.fragments = 2;
  counts.sessions = 2000;
  counts.locks = 5;
  counts.chunks = 20;
  counts.logs = 20;
  counts.backups = 50;
  // The process id keeps the scenario files of runs at the same time apart.
  std::string path = "/tmp/qssim-bench-" + std::to_string(getpid()) + ".json";
  std::string error;
  bool ok = simGenerate(counts, path, error) && simLoadScenario(path, model, error);
  // Removed whether or not the load succeeded; a loaded model no longer needs the file.
  std::remove(path.c_str());
  return ok;
}

void BM_MemoryImage(benchmark::State& state) {
  SimModel model;
  if (!largeModel(model)) {
    state.SkipWithError("cannot generate the scenario");
    return;
  }
  for (auto _ : state) {
    // A fresh image each pass, so its construction and destruction are timed too, while the model
    // is made once outside the loop.
    SimImage image;
    std::string error;
    benchmark::DoNotOptimize(simBuildImage(model, ntShmFirstKey(0), 1, image, error));
  }
}
BENCHMARK(BM_MemoryImage)->Unit(benchmark::kMillisecond);

// Creating and filling the pieces, then removing them, as a start and a stop do.
void BM_PublishMemory(benchmark::State& state) {
  SimModel model;
  SimImage image;
  std::string error;
  // The image is built only if the model loaded, and before the loop, so that its cost stays out
  // of the timing.
  if (!largeModel(model) || !simBuildImage(model, ntShmFirstKey(0), 1, image, error)) {
    state.SkipWithError("cannot lay out the scenario");
    return;
  }
  setenv("QS_IPC_PREFIX", ("qsbench" + std::to_string(getpid())).c_str(), 1);
  for (auto _ : state) {
    if (!simShmPublish(image, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    // Removed within the pass, so the next publish does not meet this one's pieces.
    simShmRemove(image);
  }
}
BENCHMARK(BM_PublishMemory)->Unit(benchmark::kMillisecond);

void BM_CatalogDatabases(benchmark::State& state) {
  SimModel model;
  if (!largeModel(model)) {
    state.SkipWithError("cannot generate the scenario");
    return;
  }
  // A writable array, since mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/qssim-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(simWriteCatalogs(dir, model, error));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}
// One pass only: a second would write into a directory already holding the first one's catalogs.
BENCHMARK(BM_CatalogDatabases)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
