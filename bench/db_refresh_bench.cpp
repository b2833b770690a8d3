// Cost of one database refresh (qsRefreshDbTables: the database list from
// sysmaster, each database's systables and fragments, the partition sizes,
// the shared-memory marks), which holds both request mutexes, beside the
// bare SQLite queries it runs (the same statements on the same catalog
// files, prepared once per file, rows stepped and dropped). Generated qssim
// servers of 100 databases without tables and of 100 databases of 200
// tables. The monitoring interface runs in this process as the watcher sets
// it up (qsNewServer); one server at a time, each removed before the next.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_server.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

namespace {

BenchServer current;
int currentDatabases = -1, currentTables = -1;  // the shape of the server running; -1 for none

void freeLists(SIB* sib) {
  esqlDisconnectServer();
  qsFreeDbTables(sib->serverNumber);
}

void dropServer() {
  qsBenchDropServer(&current, freeLists);
  currentDatabases = currentTables = -1;
}

bool useServer(int databases, int tables, std::string* why) {
  if (currentDatabases == databases && currentTables == tables) return true;
  dropServer();
  if (!qsBenchStartServer(&current, "dbs.json",
                          {"--databases", std::to_string(databases), "--tables", std::to_string(tables),
                           "--sessions", "0", "--locks", "0", "--backups", "0", "--name", "qestra1"},
                          "BenchDbRefresh", {"--register"}, why))
    return false;
  qsRefreshDbTables(0);
  if (currentSib->dbCount != databases) {
    *why = "the refresh listed " + std::to_string(currentSib->dbCount) + " databases";
    return false;
  }
  currentDatabases = databases;
  currentTables = tables;
  return true;
}

void BM_RefreshDbTables(benchmark::State& state) {
  std::string why;
  if (!useServer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  double longest = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qsRefreshDbTables(0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > longest) longest = ms;
  }
  state.counters["databases"] = currentSib->dbCount;
  state.counters["longest_ms"] = longest;
}

sqlite3* openCatalog(const std::string& name) {
  sqlite3* db = nullptr;
  std::string path = current.sim.installDir + "/data/" + name + ".db";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Steps every row of st and resets it; the count of rows.
int drain(sqlite3_stmt* st) {
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) rows++;
  sqlite3_reset(st);
  return rows;
}

// The statements of the refresh, straight on the engine: the databases, in
// each the tables and the fragments of its fragmented tables, then the
// partition header of every table and fragment in sysmaster.
void BM_BareQueries(benchmark::State& state) {
  std::string why;
  if (!useServer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  long rows = 0;
  for (auto _ : state) {
    sqlite3* master = openCatalog("sysmaster");
    sqlite3_stmt* dbs = nullptr;
    sqlite3_prepare_v2(master, " select name , owner , partnum , flags , created , rowid from sysdbspartn", -1, &dbs,
                       nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(dbs) == SQLITE_ROW) names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(dbs, 0)));
    sqlite3_finalize(dbs);
    std::vector<int> partitions;
    for (const std::string& name : names) {
      sqlite3* db = openCatalog(name);
      sqlite3_stmt *tb = nullptr, *fr = nullptr;
      sqlite3_prepare_v2(db, " select * from systables order by tabid", -1, &tb, nullptr);
      sqlite3_prepare_v2(db,
                         " select fragtype , indexname , partn , strategy , evalpos , exprtext , dbspace from"
                         " sysfragments where tabid = ? order by fragtype , indexname , evalpos",
                         -1, &fr, nullptr);
      while (sqlite3_step(tb) == SQLITE_ROW) {
        rows++;
        int partnum = sqlite3_column_int(tb, 2);
        if (partnum != 0) {
          partitions.push_back(partnum);
          continue;
        }
        sqlite3_bind_int(fr, 1, sqlite3_column_int(tb, 3));
        while (sqlite3_step(fr) == SQLITE_ROW) partitions.push_back(sqlite3_column_int(fr, 2));
        sqlite3_reset(fr);
      }
      sqlite3_finalize(tb);
      sqlite3_finalize(fr);
      sqlite3_close(db);
    }
    sqlite3_stmt* ph = nullptr;
    sqlite3_prepare_v2(master, " select nextns , nptotal , npused from sysptnhdr where partnum = ?", -1, &ph, nullptr);
    for (int p : partitions) {
      sqlite3_bind_int(ph, 1, p);
      rows += drain(ph);
    }
    sqlite3_finalize(ph);
    sqlite3_close(master);
  }
  benchmark::DoNotOptimize(rows);
  state.counters["databases"] = currentSib->dbCount;
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/qsbench-dbrefresh-XXXXXX";
  if (!qsBenchOpenRun(&current, tmpl)) return 1;
  unsetenv("VELTRANOSQLHOSTS");
  // Clients of the generated server name it qestra1.
  setenv("VELTRANOSERVER", "qestra1", 1);
  for (auto shape : {std::pair<int, int>{100, 0}, std::pair<int, int>{100, 200}}) {
    benchmark::RegisterBenchmark("BM_RefreshDbTables", BM_RefreshDbTables)
        ->Args({shape.first, shape.second})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BareQueries", BM_BareQueries)
        ->Args({shape.first, shape.second})
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dropServer();
  return qsBenchCloseRun(current);
}
