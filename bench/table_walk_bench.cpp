// One GET-NEXT step of a qsTableTable, qsActiveTableTable and
// qsFragmentTable walk as the table handler asks for it (the getter with
// SEARCH_NEXT from the last row's index plus one), against qssim servers
// from `qssim generate` of 1 x 100, 10 x 100 and 100 x 200 tables (every
// third table open, every tenth fragmented in two). The monitoring
// interface runs in this process as the watcher would set it up
// (qsNewServer, which reads the catalogs once the server is up); one server
// at a time, each removed with all it made before the next starts.
// BM_DatabaseRefresh and BM_BareCatalogQueries are db_refresh_bench's two on
// the 100 x 200 server with its fragmented tables: qsRefreshDbTables (the
// time the watcher holds both request mutexes) beside the same statements
// run straight on the catalog files, each file opened once and each
// statement prepared once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/support/bench_server.h"
#include "qssnmpapi/bar_index.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"

namespace {

struct Shape {
  int databases, tables;
};
const Shape kShapes[] = {{1, 100}, {10, 100}, {100, 200}};

BenchServer current;
Shape currentShape = {0, 0};  // the shape of the server running; 0 x 0 for none

void freeLists(SIB* sib) {
  qsFreeDbTables(sib->serverNumber);
  qsFreeBarTable(sib->serverNumber);
  esqlDisconnectServer();
}

void dropServer() {
  qsBenchDropServer(&current, freeLists);
  currentShape = {0, 0};
}

// A generated server of that shape, attached, up and with its catalogs
// read; false with a message when it cannot be had.
bool useServer(const Shape& shape, std::string* why) {
  if (currentShape.databases == shape.databases && currentShape.tables == shape.tables) return true;
  dropServer();
  if (!qsBenchStartServer(&current, "tables.json",
                          {"--databases", std::to_string(shape.databases), "--tables", std::to_string(shape.tables),
                           "--fragments", "2", "--sessions", "0", "--locks", "0", "--chunks", "4", "--logs", "3",
                           "--backups", "20", "--name", "qestra1"},
                          "BenchTables" + std::to_string(shape.databases * shape.tables), {"--register"}, why))
    return false;
  int tables = 0;
  for (const DatabaseEntry* d = currentSib->dbList; d != nullptr; d = d->next)
    for (const TableEntry* t = d->tables; t != nullptr; t = t->next) tables++;
  // Each database also has its catalog's own systables row.
  if (tables != shape.databases * (shape.tables + 1)) {
    *why = "the refresh read " + std::to_string(tables) + " tables (the agent's log: " + current.dir +
           "/qssnmp.log)";
    dropServer();
    return false;
  }
  currentShape = shape;
  return true;
}

enum Walk { kTables, kActive, kFragments };

void BM_WalkStep(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  Walk walk = static_cast<Walk>(state.range(1));
  std::string why;
  if (!useServer(shape, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const int a = QS_APPL_INDEX(0);
  int r = 1, id = 1, k = 1, rows = 0, walks = 0;
  qsTableRow table;
  qsActiveTableRow active;
  qsFragmentRow fragment;
  for (auto _ : state) {
    int found = 0;
    if (walk == kTables) {
      if ((found = QsGetTableRow(a, r, id, SEARCH_NEXT, &table)) == 1) {
        r = table.rdbmsDbIndex;
        id = table.tabid + 1;
      }
    } else if (walk == kActive) {
      if ((found = QsGetActiveTableRow(a, r, id, SEARCH_NEXT, &active)) == 1) {
        r = active.rdbmsDbIndex;
        id = active.tabid + 1;
      }
    } else if ((found = QsGetFragmentRow(a, r, id, k, SEARCH_NEXT, &fragment)) == 1) {
      r = fragment.rdbmsDbIndex;
      id = fragment.tabid;
      k = fragment.fragmentNumber + 1;
    }
    if (found == 1) {
      rows++;
    } else {  // past the last row: the next walk
      r = id = k = 1;
      walks++;
    }
  }
  benchmark::DoNotOptimize(rows);
  state.counters["tables"] = shape.databases * shape.tables;
  state.counters["rows/walk"] = walks > 0 ? static_cast<double>(rows) / walks : rows;
  state.SetLabel(walk == kTables ? "qsTableTable" : walk == kActive ? "qsActiveTableTable" : "qsFragmentTable");
}

void BM_DatabaseRefresh(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  std::string why;
  if (!useServer(shape, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) qsRefreshDbTables(0);
  state.counters["tables"] = shape.databases * shape.tables;
}

// The statements of the refresh, run straight on the catalog files.
struct Bare {
  sqlite3* db = nullptr;
  ~Bare() { sqlite3_close(db); }
  bool open(const std::string& path) {
    sqlite3_close(db);
    db = nullptr;
    return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return st;
  }
};

void BM_BareCatalogQueries(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  std::string why;
  if (!useServer(shape, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::string data = current.sim.installDir + "/data/";
  long sum = 0;
  for (auto _ : state) {
    Bare master;
    master.open(data + "sysmaster.db");
    std::vector<std::string> names;
    sqlite3_stmt* dbs = master.prepare("select name, owner, partnum, flags, created, rowid from sysdbspartn");
    while (sqlite3_step(dbs) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(dbs, 0)));
    sqlite3_finalize(dbs);
    std::vector<long> partitions;
    for (const std::string& name : names) {
      Bare user;
      user.open(data + name + ".db");
      std::vector<long> fragmented;
      sqlite3_stmt* tabs = user.prepare("select * from systables order by tabid");
      while (sqlite3_step(tabs) == SQLITE_ROW) {
        long partnum = sqlite3_column_int64(tabs, 2);
        const char* type = reinterpret_cast<const char*>(sqlite3_column_text(tabs, 10));
        if (type == nullptr || type[0] == ' ') continue;
        if (partnum != 0) partitions.push_back(partnum);
        else if (type[0] == 'T') fragmented.push_back(sqlite3_column_int64(tabs, 3));
      }
      sqlite3_finalize(tabs);
      sqlite3_stmt* frags = user.prepare(
          "select fragtype, indexname, partn, strategy, evalpos, exprtext, dbspace from sysfragments"
          " where tabid = ? order by fragtype, indexname, evalpos");
      for (long tabid : fragmented) {
        sqlite3_bind_int64(frags, 1, tabid);
        while (sqlite3_step(frags) == SQLITE_ROW) partitions.push_back(sqlite3_column_int64(frags, 2));
        sqlite3_reset(frags);
      }
      sqlite3_finalize(frags);
    }
    sqlite3_stmt* header = master.prepare("select nextns, nptotal, npused from sysptnhdr where partnum = ?");
    for (long partnum : partitions) {
      sqlite3_bind_int64(header, 1, partnum);
      if (sqlite3_step(header) == SQLITE_ROW) sum += sqlite3_column_int64(header, 1);
      sqlite3_reset(header);
    }
    sqlite3_finalize(header);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["tables"] = shape.databases * shape.tables;
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/qsbench-tables-XXXXXX";
  if (!qsBenchOpenRun(&current, tmpl)) return 1;
  // The server's SQL hosts source is its host, "localhost": this machine.
  setenv("QS_HOSTNAME", "localhost", 1);
  // Clients of the generated server name it qestra1.
  setenv("VELTRANOSERVER", "qestra1", 1);
  for (int shape = 0; shape < 3; shape++)
    for (int walk : {kTables, kActive, kFragments})
      benchmark::RegisterBenchmark("BM_WalkStep", BM_WalkStep)->Args({shape, walk});
  // The refresh on the largest server, with its fragmented tables.
  benchmark::RegisterBenchmark("BM_DatabaseRefresh", BM_DatabaseRefresh)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::RegisterBenchmark("BM_BareCatalogQueries", BM_BareCatalogQueries)
      ->Arg(2)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dropServer();
  return qsBenchCloseRun(current);
}
