// The database rows and the SQL access layer against a running qssim: every
// column of the four database tables for a scenario of distinct values
// (server 3, databases opened twice, exclusively, on an offline chunk, in
// dbspaces dbs1 and dbs10 with a backup of dbs10 only), the index walks, and
// the layer's own edge cases (one connection per name, a sysmaster outage
// reported once each way, isolation without a transaction log, bad names
// and broken catalogs). The library is linked from its archives so that the
// test can call the getters and the layer under the agent's mutexes.
#include <sqlite3.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "agent/common_objects.h"
#include "qssnmpapi/bar_list.h"
#include "qssnmpapi/dandt.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"
#include "tests/integration/integration_fixture.h"
#ifndef _WIN32
#include "tests/support/fifo_swap.h"
#endif
#include "tests/support/monitor_lock.h"

namespace {

using namespace qsint;

const int kServer = 3;
const int kAppl = QS_APPL_INDEX(kServer);
const int kFirst = 30001;

// Grant times of the opens: the second session's open is the older one.
const uint32_t kOpenedLater = 900000200u, kOpenedEarlier = 900000100u;

const char kScenario[] = R"({
  "server": {"name": "dbrows", "number": 3, "shmBase": "0x0C000000", "mode": 3, "pageSize": 2048},
  "dbspaces": [{"number": 1, "name": "rootspace"}, {"number": 2, "name": "dbs1"},
               {"number": 3, "name": "dbs10"}, {"number": 4, "name": "offspace"}],
  "chunks": [{"number": 1, "dbspace": "rootspace", "path": "/qs/root"},
             {"number": 2, "dbspace": "dbs1", "path": "/qs/dbs1"},
             {"number": 3, "dbspace": "dbs10", "path": "/qs/dbs10"},
             {"number": 4, "dbspace": "offspace", "path": "/qs/off1"},
             {"number": 5, "dbspace": "offspace", "path": "/qs/off2", "flags": "0x20"}],
  "databases": [
    {"name": "alpha", "owner": "ann", "dbspace": "dbs1", "flags": 1, "created": 874991674, "rowid": 257},
    {"name": "beta", "owner": "bob", "dbspace": "dbs10", "flags": 4, "created": 874991675, "rowid": 513},
    {"name": "gamma", "owner": "gil", "dbspace": "offspace", "flags": 3, "created": 874991676, "rowid": 769},
    {"name": "delta", "owner": "dee", "dbspace": "rootspace", "flags": 0, "created": 874991677, "rowid": 1025}],
  "sessions": [
    {"id": 10, "user": "u1", "locks": [{"partnum": "0x100002", "rowid": 257, "type": 2, "grantTime": 900000200}]},
    {"id": 11, "user": "u2", "locks": [{"partnum": "0x100002", "rowid": 257, "type": 2, "grantTime": 900000100}]},
    {"id": 12, "user": "u3", "locks": [{"partnum": "0x100002", "rowid": 513, "type": 9, "grantTime": 900000300}]}],
  "backups": [{"actionId": 1, "objectId": 1, "object": "dbs10", "objectType": "R", "status": 0,
               "end": "1997-09-23 05:14:34", "level": 0}]
})";

std::string bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

class DatabaseRowsTest : public IntegrationTest {
 protected:
  // The scenario's server up with its database list read.
  void startScenario() {
    ASSERT_TRUE(startServer("DbRows", qssimWriteScenario(kScenario, "dbrows"), "dbrows"));
    ASSERT_TRUE(startAgent());
    ASSERT_EQ(1, getNumber(appl(6, kAppl)));
  }
  std::string dataFile(const std::string& name) const { return sim_.installDir + "/data/" + name + ".db"; }
  // Puts a file at another name, replacing what is there (the C library's
  // rename does not replace on Windows).
  static bool moveFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    EXPECT_FALSE(ec) << from << " -> " << to << ": " << ec.message();
    return !ec;
  }
  // Runs body while a writer holds the catalog file db, longer than the
  // runtime's busy timeout whenever body opens it.
  void whileHeld(const char* db, const std::function<void()>& body) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(dataFile(db).c_str(), &writer));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
    body();
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(writer);
  }
  // Runs sql on a catalog file, as a server changing its catalog would.
  void changeCatalog(const char* db, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(dataFile(db).c_str(), &h));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(h, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(h);
    sqlite3_close(h);
  }

  // The backup history as the layer reads it from sysutils, in a list of
  // the test's own; the databases' backup dates are taken from it while it
  // stands in for the server's list. Call under the mutexes.
  void backupDatesFromTheLayer() {
    std::vector<BarEntry>& list = bars_;
    list.clear();
    ASSERT_EQ(1, esqlOpenBar("dbrows"));
    BarEntry e;
    memset(&e, 0, sizeof e);
    while (esqlGetBarAction(&e.row.actionId, &e.row.objectId, &e.row.qsBarActionStatus, e.row.qsBarTimeStamp,
                            e.row.qsBarObjectName, &e.row.qsBarObjectType, &e.row.qsBarBackupLevel))
      list.push_back(e);
    for (size_t i = 0; i + 1 < list.size(); i++) list[i].next = &list[i + 1];
    BarEntry* saved = currentSib->barList;
    currentSib->barList = list.empty() ? nullptr : &list[0];
    qsRefreshDbBackupDate(kServer);
    currentSib->barList = saved;
  }
  std::vector<BarEntry> bars_;
};

TEST_F(DatabaseRowsTest, EveryColumnOfTheFourTablesFromTheScenario) {
  startScenario();
  MonitorLock lock;
  ASSERT_NE(nullptr, currentSib);
  ASSERT_EQ(4, currentSib->dbCount);
  backupDatesFromTheLayer();
  ASSERT_EQ(1u, bars_.size());
  EXPECT_STREQ("dbs10", bars_[0].row.qsBarObjectName);
  EXPECT_EQ(2, bars_[0].row.qsBarObjectType);
  EXPECT_EQ(1, bars_[0].row.qsBarBackupLevel);

  struct Want {
    const char* name;
    const char* owner;
    const char* dbspace;
    uint32_t created;
    int logging, openStatus, users, state, backupState;
    uint32_t activeTime;
    bool tablesRead;  // its catalog's own partition (8 pages, 4 used) is sized
  } want[] = {
      {"alpha", "ann", "dbs1", 874991674, 3, 2, 2, QS_REL_STATE_ACTIVE, 2, kOpenedEarlier, true},
      {"beta", "bob", "dbs10", 874991675, 4, 3, 1, QS_REL_STATE_RESTRICTED, 1, 900000300u, false},
      {"gamma", "gil", "offspace", 874991676, 2, 1, 0, QS_REL_STATE_OTHER, 2, 0, false},
      {"delta", "dee", "rootspace", 874991677, 1, 1, 0, QS_REL_STATE_AVAILABLE, 2, 0, true},
  };
  const uint8_t backup[8] = {0x07, 0xCD, 9, 23, 5, 14, 34, 0};
  const uint8_t none[8] = {0};
  for (int n = 1; n <= 4; n++) {
    const Want& w = want[n - 1];
    int index = kFirst + n - 1;
    rdbmsDbRow db;
    ASSERT_EQ(1, QsGetRdbmsDbRow(index, SEARCH_EXACT, &db)) << w.name;
    EXPECT_EQ(index, db.rdbmsDbIndex);
    EXPECT_STREQ(".1.3.6.1.4.1.32473", db.rdbmsDbPrivateMibOID);
    EXPECT_STREQ("Veltrano Software, Inc.", db.rdbmsDbVendorName);
    EXPECT_STREQ(w.name, db.rdbmsDbName);
    EXPECT_STREQ(w.owner, db.rdbmsDbContact);

    rdbmsDbInfoRow info;
    ASSERT_EQ(1, QsGetRdbmsDbInfoRow(index, SEARCH_EXACT, &info)) << w.name;
    EXPECT_STREQ("VELTRANO-Qestra", info.rdbmsDbInfoProductName);
    EXPECT_STREQ(currentSib->version + 24, info.rdbmsDbInfoVersion);
    // Opened exclusively or offline: not read, nothing allocated.
    EXPECT_EQ(w.tablesRead ? 2 : 1, info.rdbmsDbInfoSizeUnits) << w.name;
    EXPECT_EQ(w.tablesRead ? 16 : 0, info.rdbmsDbInfoSizeAllocated) << w.name;
    EXPECT_EQ(w.tablesRead ? 8 : 0, info.rdbmsDbInfoSizeUsed) << w.name;
    EXPECT_EQ(w.backupState, info.backupState) << w.name;
    EXPECT_EQ(bytes(w.backupState == 1 ? backup : none, 8), bytes(info.rdbmsDbInfoLastBackup, 8)) << w.name;

    rdbmsRelRow rel;
    ASSERT_EQ(1, QsGetRdbmsRelRow(kAppl, index, SEARCH_EXACT, &rel)) << w.name;
    EXPECT_EQ(index, rel.rdbmsDbIndex);
    EXPECT_EQ(kAppl, rel.applIndex);
    EXPECT_EQ(w.state, rel.rdbmsRelState) << w.name;
    if (w.activeTime != 0) {
      EXPECT_EQ(1, rel.activeTimePresent);
      EXPECT_EQ(bytes(qsDAndT2Snmp(w.activeTime), 11), bytes(rel.rdbmsRelActiveTime, 11)) << w.name;
    } else {
      EXPECT_EQ(2, rel.activeTimePresent);
      EXPECT_EQ(std::string(11, '\0'), bytes(rel.rdbmsRelActiveTime, 11));
    }

    qsDatabaseRow q;
    ASSERT_EQ(1, QsGetDatabaseRow(kAppl, index, SEARCH_EXACT, &q)) << w.name;
    EXPECT_EQ(kAppl, q.applIndex);
    EXPECT_EQ(index, q.rdbmsDbIndex);
    EXPECT_STREQ(w.dbspace, q.qsDatabaseDbspace);
    EXPECT_EQ(bytes(qsDAndT2Snmp(w.created), 8), bytes(q.qsDatabaseCreated, 8));
    EXPECT_EQ(w.logging, q.qsDatabaseLogging) << w.name;
    EXPECT_EQ(w.openStatus, q.qsDatabaseOpenStatus) << w.name;
    EXPECT_EQ(w.users, q.qsDatabaseUsers) << w.name;
  }
  EXPECT_GT(kOpenedLater, kOpenedEarlier);
}

TEST_F(DatabaseRowsTest, IndexWalksFromTheServersBase) {
  startScenario();
  MonitorLock lock;
  struct {
    int index, search, want;
  } cases[] = {
      {0, SEARCH_NEXT, kFirst},          {1, SEARCH_NEXT, kFirst},          {kFirst + 1, SEARCH_NEXT, kFirst + 1},
      {kFirst + 4, SEARCH_NEXT, 0},      {kFirst - 1, SEARCH_EXACT, 0},     {kFirst + 3, SEARCH_EXACT, kFirst + 3},
      {kFirst + 4, SEARCH_EXACT, 0},     {0, SEARCH_EXACT, 0},
  };
  for (const auto& c : cases) {
    rdbmsDbRow db;
    rdbmsDbInfoRow info;
    qsDatabaseRow q;
    rdbmsRelRow rel;
    int found = c.want != 0;
    EXPECT_EQ(found, QsGetRdbmsDbRow(c.index, c.search, &db)) << c.index;
    EXPECT_EQ(found, QsGetRdbmsDbInfoRow(c.index, c.search, &info)) << c.index;
    EXPECT_EQ(found, QsGetDatabaseRow(kAppl, c.index, c.search, &q)) << c.index;
    EXPECT_EQ(found, QsGetRdbmsRelRow(kAppl, c.index, c.search, &rel)) << c.index;
    if (found) {
      EXPECT_EQ(c.want, db.rdbmsDbIndex);
      EXPECT_EQ(c.want, info.rdbmsDbIndex);
      EXPECT_EQ(c.want, q.rdbmsDbIndex);
      EXPECT_EQ(c.want, rel.rdbmsDbIndex);
    }
  }
  // From an application index below the server's, the first database; from
  // one above it, none (qsDatabaseTable) or the next database (rdbmsRelTable,
  // indexed by the database first).
  qsDatabaseRow q;
  ASSERT_EQ(1, QsGetDatabaseRow(kAppl - 1, kFirst + 2, SEARCH_NEXT, &q));
  EXPECT_EQ(kFirst, q.rdbmsDbIndex);
  EXPECT_EQ(0, QsGetDatabaseRow(kAppl + 1, kFirst, SEARCH_NEXT, &q));
  rdbmsRelRow rel;
  ASSERT_EQ(1, QsGetRdbmsRelRow(kAppl + 1, kFirst, SEARCH_NEXT, &rel));
  EXPECT_EQ(kFirst + 1, rel.rdbmsDbIndex);
  EXPECT_EQ(0, QsGetRdbmsRelRow(kAppl + 1, kFirst + 3, SEARCH_NEXT, &rel));
  // Past the largest index there is no next database: no row, not the
  // first one again (the index must not wrap).
  EXPECT_EQ(0, QsGetRdbmsRelRow(kAppl + 1, INT32_MAX, SEARCH_NEXT, &rel));
  EXPECT_EQ(0, QsGetRdbmsRelRow(kAppl, INT32_MAX, SEARCH_NEXT, &rel));
  rdbmsDbRow db;
  EXPECT_EQ(0, QsGetRdbmsDbRow(kFirst, 0, &db));  // not a search type
  EXPECT_EQ(0, QsGetDatabaseRow(kAppl, kFirst, SEARCH_EXACT, nullptr));
}

TEST_F(DatabaseRowsTest, SizesScaleToTheLargestUnitThatKeepsThemWhole) {
  startScenario();
  MonitorLock lock;
  DatabaseEntry* delta = currentSib->dbList->next->next->next;
  ASSERT_STREQ("delta", delta->name);
  struct {
    uint32_t allocated, used;
    int units, wantAllocated, wantUsed;
  } cases[] = {
      {4000, 3000, 3, 7, 5},          // 3,000 pages of 2,048 bytes: 5 megabytes
      {8, 0, 2, 16, 0},               // nothing used: allocated decides
      {0, 0, 1, 0, 0},                // an empty database
      {1, 1, 2, 2, 2},                // 2,048 bytes
      {2000000, 1500000, 4, 3, 2},    // above 2^31 bytes: scaled, not wrapped
  };
  for (const auto& c : cases) {
    delta->pagesAllocated = c.allocated;
    delta->pagesUsed = c.used;
    rdbmsDbInfoRow info;
    ASSERT_EQ(1, QsGetRdbmsDbInfoRow(kFirst + 3, SEARCH_EXACT, &info));
    EXPECT_EQ(c.units, info.rdbmsDbInfoSizeUnits) << c.used;
    EXPECT_EQ(c.wantAllocated, info.rdbmsDbInfoSizeAllocated) << c.used;
    EXPECT_EQ(c.wantUsed, info.rdbmsDbInfoSizeUsed) << c.used;
  }
  delta->pagesAllocated = delta->pagesUsed = 0;
}

TEST_F(DatabaseRowsTest, OpensFollowTheLockTableAndTheOfflineMarkStays) {
  startScenario();
  std::string reply;
  ASSERT_EQ(0, qssimCtl(sim_, {"open-db", "delta"}, &reply)) << reply;
  ASSERT_EQ(0, qssimCtl(sim_, {"open-db", "gamma", "--exclusive"}, &reply)) << reply;
  std::string gammaSession = reply.substr(reply.rfind(' ') + 1);
  MonitorLock lock;
  qsRefreshOpenDatabases(kServer);
  DatabaseEntry* gamma = currentSib->dbList->next->next;
  DatabaseEntry* delta = gamma->next;
  EXPECT_EQ(2u, delta->openStatus);
  EXPECT_EQ((DWORD)QS_REL_STATE_ACTIVE, delta->state);
  EXPECT_EQ(1u, delta->users);
  // Found open, the offline database shows its open; the next full refresh
  // marks it offline again.
  EXPECT_EQ(3u, gamma->openStatus);
  EXPECT_EQ((DWORD)QS_REL_STATE_RESTRICTED, gamma->state);
  qsRefreshDbTables(kServer);
  gamma = currentSib->dbList->next->next;
  EXPECT_EQ((DWORD)QS_REL_STATE_OTHER, gamma->state);
  EXPECT_EQ(3u, gamma->openStatus);
  // Closed again, it keeps its offline mark.
  ASSERT_EQ(0, qssimCtl(sim_, {"session", "drop", gammaSession}, &reply)) << reply;
  qsRefreshOpenDatabases(kServer);
  EXPECT_EQ((DWORD)QS_REL_STATE_OTHER, gamma->state);
  EXPECT_EQ(1u, gamma->openStatus);
  EXPECT_EQ(0u, gamma->users);
}

TEST_F(DatabaseRowsTest, OneConnectionPerNameAndEachSysmasterChangeReportedOnce) {
  size_t start = logSize();
  startScenario();
  MonitorLock lock;
  // A good start-up reports nothing about SQL.
  std::string log = logFrom(start);
  EXPECT_EQ(std::string::npos, log.find("SQLCODE")) << log;
  EXPECT_EQ(std::string::npos, log.find("sysmaster Ok"));

  size_t mark = logSize();
  ASSERT_EQ(1, esqlConnectToServer("dbrows"));
  ASSERT_EQ(1, esqlConnectToServer("dbrows"));
  EXPECT_EQ(0, countOf(logFrom(mark), "esqlDisconnectServer Disconnecting"));
  ASSERT_EQ(1, esqlConnectToServer("another"));
  EXPECT_EQ(1, countOf(logFrom(mark), "esqlDisconnectServer Disconnecting from dbrows.\n"));
  ASSERT_EQ(1, esqlConnectToServer("dbrows"));
  EXPECT_EQ(1, countOf(logFrom(mark), "esqlDisconnectServer Disconnecting from another.\n"));

  mark = logSize();
  ASSERT_TRUE(moveFile(dataFile("sysmaster"), dataFile("sysmaster") + ".away"));
  EXPECT_EQ(0, esqlOpenSysmaster("dbrows"));
  EXPECT_EQ(0, esqlOpenSysmaster("dbrows"));
  // A refresh that cannot read the databases keeps the ones read before,
  // and says so once however long the failure lasts.
  qsRefreshDbTables(kServer);
  qsRefreshDbTables(kServer);
  EXPECT_EQ(4, currentSib->dbCount);
  ASSERT_TRUE(moveFile(dataFile("sysmaster") + ".away", dataFile("sysmaster")));
  EXPECT_EQ(1, esqlOpenSysmaster("dbrows"));
  esqlCloseCurrent();
  EXPECT_EQ(1, esqlOpenSysmaster("dbrows"));
  esqlCloseCurrent();
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlOpenSysmaster database sysmaster': SQLCODE -1811 iserrno 2.\n")) << log;
  EXPECT_EQ(1, countOf(log, "Database sysmaster not found.\n"));
  EXPECT_EQ(1, countOf(log, "esqlOpenSysmaster - Database sysmaster Ok.\n"));
  EXPECT_EQ(1, countOf(log, "Error qsRefreshDbTables - The databases cannot be read; the 4 read before are kept.\n"));
  qsRefreshDbTables(kServer);
  EXPECT_EQ(4, currentSib->dbCount);

  // A writer holding sysmaster past the busy timeout: the databases and
  // their tables read before stay served.
  mark = logSize();
  whileHeld("sysmaster", [] { qsRefreshDbTables(kServer); });
  EXPECT_EQ(4, currentSib->dbCount);
  ASSERT_NE(nullptr, currentSib->dbList);
  EXPECT_NE(nullptr, currentSib->dbList->tables);
  EXPECT_EQ(1, countOf(logFrom(mark), "Error qsRefreshDbTables - The databases cannot be read; the 4 read before are kept.\n"));

  // A writer holding one user database: that database keeps its tables,
  // renumbered to its position now (a database before it is gone).
  ASSERT_NE(nullptr, currentSib->dbList->next->next->next->tables);
  changeCatalog("sysmaster", "DELETE FROM sysdbspartn WHERE name = 'alpha';");
  mark = logSize();
  whileHeld("delta", [] { qsRefreshDbTables(kServer);   qsRefreshDbTables(kServer); });
  ASSERT_EQ(3, currentSib->dbCount);
  DatabaseEntry* delta = currentSib->dbList->next->next;
  ASSERT_STREQ("delta", delta->name);
  ASSERT_NE(nullptr, delta->tables);
  qsTableRow table;
  ASSERT_EQ(1, QsGetTableRow(kAppl, kFirst + 2, delta->tables->row.tabid, SEARCH_EXACT, &table));
  EXPECT_EQ(kFirst + 2, table.rdbmsDbIndex);
  EXPECT_EQ(1, countOf(logFrom(mark), "Error qsRefreshDbTables - The tables of database delta cannot be read; the "));

  // The same for the backup history and sysutils.
  mark = logSize();
  whileHeld("sysutils", [] { qsRefreshBarTable(kServer);   qsRefreshBarTable(kServer); });
  qsBarRow bar;
  ASSERT_EQ(1, QsGetBarRow(kAppl, 1, 1, SEARCH_EXACT, &bar));
  EXPECT_STREQ("dbs10", bar.qsBarObjectName);
  EXPECT_EQ(1, countOf(logFrom(mark), "Error qsRefreshBarTable - The backup history cannot be read; the actions read before are kept.\n"));
}

TEST_F(DatabaseRowsTest, IsolationWithoutATransactionLogIsSilentAndTheReadGoesOn) {
  startScenario();
  MonitorLock lock;
  size_t mark = logSize();
  ASSERT_EQ(1, esqlOpenDbTables("dbrows", "delta"));  // flags 0: no log
  int rows = 0;
  bool blanks = false;
  for (SystablesRow* t = esqlGetNextDbTable(); t != nullptr; t = esqlGetNextDbTable()) {
    rows++;
    if (t->tabtype[0] == ' ') blanks = true;  // the catalog's pseudo-rows keep their blank
    EXPECT_EQ('\0', t->tabtype[1]);
    EXPECT_STREQ("", t->dbname);
  }
  EXPECT_GE(rows, 3);  // systables itself and the pseudo-rows
  EXPECT_TRUE(blanks);
  std::string log = logFrom(mark);
  EXPECT_EQ(std::string::npos, log.find("Set Isolation")) << log;
  EXPECT_EQ(std::string::npos, log.find("SQLCODE")) << log;

  // The datetime of the layer.
  QsSqlDatetime dt;
  snprintf(dt.value, sizeof dt.value, "1997-09-23 05:14:34");
  BYTE out[8];
  ASSERT_EQ(1, esqlDAndT2Snmp(&dt, out));
  EXPECT_EQ(bytes((const uint8_t*)"\x07\xCD\x09\x17\x05\x0E\x22\x00", 8), bytes(out, 8));
  snprintf(dt.value, sizeof dt.value, "1997-02-30 05:14:34");
  EXPECT_EQ(0, esqlDAndT2Snmp(&dt, out));
  EXPECT_EQ(std::string(8, '\0'), bytes(out, 8));
  EXPECT_EQ(0, esqlDAndT2Snmp(nullptr, out));
}

TEST_F(DatabaseRowsTest, BadNamesAndBrokenCatalogsGiveALogLineAndNoRow) {
  startScenario();
  MonitorLock lock;
  size_t mark = logSize();
  // A name holding a newline, a carriage return and an escape sequence
  // writes one line, with them escaped: it cannot forge a line of its own.
  for (const char* name : {"../dbrows/data/alpha", "alpha'", "..", "/etc/passwd", "x\nMAJOR:  forged-db\r\x1b[2J"})
    EXPECT_EQ(0, esqlOpenDbTables("dbrows", name)) << name;
  std::string log = logFrom(mark);
  EXPECT_EQ(5, countOf(log, "'esqlOpenDbTables database': SQLCODE -1810 iserrno 0.\n")) << log;
  EXPECT_EQ(1, countOf(log, "'../dbrows/data/alpha' is not a database name.\n"));
  EXPECT_EQ(1, countOf(log, "MAJOR:  'x\\nMAJOR:  forged-db\\r\\x1b[2J' is not a database name.\n")) << log;
  EXPECT_EQ(0, countOf(log, "\nMAJOR:  forged-db")) << log;
  EXPECT_EQ(0, countOf(log, "\x1b")) << log;

  mark = logSize();
  ASSERT_EQ(0, std::remove(dataFile("alpha").c_str()));
  EXPECT_EQ(0, esqlOpenSysfragments("dbrows", "alpha", 100));
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlOpenSysfragments database': SQLCODE -1811 iserrno 2.\n")) << log;
  EXPECT_EQ(1, countOf(log, "System error 2: No such file or directory.\n"));

  // A sysdbspartn without its owner column: the databases read before stay,
  // one line.
  mark = logSize();
  sqlite3* db = nullptr;
  std::string broken = dataFile("sysmaster") + ".new";
  ASSERT_EQ(SQLITE_OK, sqlite3_open(broken.c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "CREATE TABLE sysdbspartn (name TEXT, partnum INTEGER, flags INTEGER, created INTEGER,"
                                    " rowid INTEGER); INSERT INTO sysdbspartn VALUES ('x', 1, 1, 1, 257);",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(db);
  ASSERT_TRUE(moveFile(broken, dataFile("sysmaster")));
  qsRefreshDbTables(kServer);
  EXPECT_EQ(4, currentSib->dbCount);
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlOpenForDatabases Declare Cursor': SQLCODE -1830 iserrno 0.\n")) << log;
  rdbmsDbRow row;
  ASSERT_EQ(1, QsGetRdbmsDbRow(0, SEARCH_NEXT, &row));
  EXPECT_STREQ("alpha", row.rdbmsDbName);

  // The server's SQL hosts entry without its data directory.
  mark = logSize();
  VltrSqlHostsRecord rec;
  memset(&rec, 0, sizeof rec);
  strcpy(rec.serverName, "dbrows");
  ASSERT_EQ(0, VltrRegSqlHostsEx(nullptr, VLTRREG_READ, VLTRREG_KEY_SQLHOSTS, 1, &rec));
  strcpy(rec.options, "k=1");
  ASSERT_EQ(0, VltrRegSqlHostsEx(nullptr, VLTRREG_WRITE, VLTRREG_KEY_SQLHOSTS, 1, &rec));
  esqlDisconnectServer();
  EXPECT_EQ(0, esqlConnectToServer("dbrows"));
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlConnectToServer Connect': SQLCODE -1805 iserrno 0.\n")) << log;
  EXPECT_EQ(1, countOf(log, "The SQL hosts entry of server dbrows names no data directory (datadir=PATH).\n"));
}

// A database's last backup counts the dbspaces of its tables and fragments,
// and shows the same at every moment: after a database refresh as after a
// backup-history refresh. A short watcher tick runs both periods (1.2 s and
// 1.8 s) several times while the value is read.
TEST_F(DatabaseRowsTest, TheLastBackupIsTheSameAtEveryMomentOfBothRefreshPeriods) {
  const char scenario[] = R"({
    "server": {"name": "dbbackup", "number": 3, "shmBase": "0x0C000000", "mode": 3},
    "dbspaces": [{"number": 1, "name": "rootspace"}, {"number": 2, "name": "dbs1"},
                 {"number": 3, "name": "dbs2"}, {"number": 4, "name": "dbs3"}],
    "chunks": [{"number": 1, "dbspace": "rootspace", "path": "/qs/root"},
               {"number": 2, "dbspace": "dbs1", "path": "/qs/dbs1"},
               {"number": 3, "dbspace": "dbs2", "path": "/qs/dbs2"},
               {"number": 4, "dbspace": "dbs3", "path": "/qs/dbs3"}],
    "databases": [
      {"name": "alpha", "dbspace": "dbs1", "flags": 1, "tables": [{"name": "t2", "dbspace": "dbs2"}]},
      {"name": "beta", "dbspace": "dbs1", "flags": 1,
       "tables": [{"name": "f", "fragments": [{"type": "T", "strategy": "R", "dbspace": "dbs1"},
                                              {"type": "T", "strategy": "R", "dbspace": "dbs3"}]}]},
      {"name": "gamma", "dbspace": "dbs1", "flags": 1}],
    "backups": [{"actionId": 1, "objectId": 1, "object": "dbs2", "objectType": "R", "status": 0,
                 "end": "1997-09-23 05:14:34", "level": 0},
                {"actionId": 2, "objectId": 2, "object": "dbs3", "objectType": "R", "status": 0,
                 "end": "1998-01-02 03:04:05", "level": 0}]
  })";
  fixtureSetEnv("QS_WATCHER_TICK_US", "100");
  ASSERT_TRUE(startServer("DbBackup", qssimWriteScenario(scenario, "dbbackup"), "dbbackup"));
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6, kAppl)));
  const std::string want[] = {bytes((const uint8_t*)"\x07\xCD\x09\x17\x05\x0E\x22\x00", 8),
                              bytes((const uint8_t*)"\x07\xCE\x01\x02\x03\x04\x05\x00", 8), std::string(8, '\0')};
  auto refreshes = [](UINT type) { return getNumber(with(qs(14, 7), {(UINT)kAppl, type})); };
  long long databasesBefore = refreshes(10), backupsBefore = refreshes(20);
  int samples = 0, wrong = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    for (int n = 0; n < 3; n++) {
      std::string got = getText(rdbms(2, 6, kFirst + n));
      if (got != want[n]) wrong++;
      samples++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(0, wrong) << "of " << samples;
  // Both refreshes ran, more than once, while the value was read.
  EXPECT_GE(refreshes(10) - databasesBefore, 2);
  EXPECT_GE(refreshes(20) - backupsBefore, 2);
}

// One catalog row that cannot be read costs that row only: a database whose
// partition number is not a number, one whose name does not fit (never
// opened by its cut name), a table whose tabid or row size does not fit its
// type. Each is said once, also over later refreshes.
TEST_F(DatabaseRowsTest, ABadCatalogRowCostsThatRowOnly) {
  startScenario();
  MonitorLock lock;
  // The cut name is a database of its own, with a table the long names must
  // not show.
  changeCatalog("abcdefghijklmnopqrst", "CREATE TABLE x (y INTEGER);");
  changeCatalog("sysmaster",
         "INSERT INTO sysdbspartn VALUES ('odd', 'o', 'x12', 1, 874991674, 2001);"
         "INSERT INTO sysdbspartn VALUES ('abcdefghijklmnopqrst_one', 'o', 1048578, 1, 874991674, 2002);"
         "INSERT INTO sysdbspartn VALUES ('abcdefghijklmnopqrst_two', 'o', 1048578, 1, 874991674, 2003);"
         "INSERT INTO sysdbspartn VALUES ('last', 'an_owner_of_25_characters', 1048578, 1, 874991674, 2004);");
  const char row[] = "INSERT INTO systables VALUES ('%s', 'o', %s, %s, %s, 1, 0, 0, 1, 0, 'T', 'P', 0, 0, 0, 0, '', '');";
  char sql[1024];
  std::string tables;
  const char* bad[][4] = {{"huge", "1048579", "4611686018427387904", "10"},
                          {"wide", "1048580", "300", "70000"},
                          {"odd", "'abc'", "301", "10"},
                          {"after", "1048581", "400", "10"}};
  for (const auto& b : bad) {
    snprintf(sql, sizeof sql, row, b[0], b[1], b[2], b[3]);
    tables += sql;
  }
  changeCatalog("alpha", tables.c_str());
  size_t mark = logSize();
  qsRefreshDbTables(kServer);
  qsRefreshDbTables(kServer);
  std::vector<std::string> names;
  for (const DatabaseEntry* d = currentSib->dbList; d != nullptr; d = d->next) names.push_back(d->name);
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma", "delta", "last"}), names);
  // A cut owner is only shown cut.
  EXPECT_STREQ("an_owner_of_25_chara", currentSib->dbList->next->next->next->next->owner);
  std::string log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlGetNextDatabase Fetch Cursor': a row is passed over: column partnum is not a number.\n"))
      << log;
  EXPECT_EQ(1, countOf(log, "The database abcdefghijklmnopqrst... is passed over: its name is longer than 20 characters.\n"));
  EXPECT_EQ(0, countOf(log, "esqlOpenDbTables[dbrows, abcdefghijklmnopqrst]"));
  std::vector<std::string> alpha;
  for (const TableEntry* t = currentSib->dbList->tables; t != nullptr; t = t->next) alpha.push_back(t->row.qsTableName);
  ASSERT_FALSE(alpha.empty());
  EXPECT_EQ("after", alpha.back());
  for (const char* gone : {"huge", "wide", "odd"})
    EXPECT_EQ(alpha.end(), std::find(alpha.begin(), alpha.end(), gone)) << gone;
  for (const char* line : {"'esqlGetNextDbTable Fetch': a row is passed over: column tabid is out of range.\n",
                           "'esqlGetNextDbTable Fetch': a row is passed over: column rowsize is out of range.\n",
                           "'esqlGetNextDbTable Fetch': a row is passed over: column partnum is not a number.\n"})
    EXPECT_EQ(1, countOf(log, line)) << line;
}

// A database on an offline chunk is not read while it is open either; its
// state shows the open while it lasts and the offline mark once it ended.
TEST_F(DatabaseRowsTest, ADatabaseBothOfflineAndOpenIsNotRead) {
  startScenario();
  std::string reply;
  ASSERT_EQ(0, qssimCtl(sim_, {"open-db", "gamma"}, &reply)) << reply;
  std::string session = reply.substr(reply.rfind(' ') + 1);
  MonitorLock lock;
  qsRefreshDbTables(kServer);
  DatabaseEntry* gamma = currentSib->dbList->next->next;
  ASSERT_STREQ("gamma", gamma->name);
  EXPECT_EQ(nullptr, gamma->tables);
  EXPECT_EQ((DWORD)QS_REL_STATE_OTHER, gamma->state);
  qsRefreshOpenDatabases(kServer);
  EXPECT_EQ((DWORD)QS_REL_STATE_ACTIVE, gamma->state);
  ASSERT_EQ(0, qssimCtl(sim_, {"session", "drop", session}, &reply)) << reply;
  qsRefreshOpenDatabases(kServer);
  EXPECT_EQ((DWORD)QS_REL_STATE_OTHER, gamma->state);
  EXPECT_EQ(1u, gamma->openStatus);
}

// More databases than indices can tell apart: the first 9,999 are listed and
// the cut is said once while it lasts, again after it went away and came back.
TEST_F(DatabaseRowsTest, TheCutAt9999DatabasesIsSaidOncePerChange) {
  startScenario();
  MonitorLock lock;
  const char line[] = "Error qsRefreshDatabases - More than 9999 databases, the rest is not listed.\n";
  const char many[] =
      "INSERT INTO sysdbspartn WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 9997)"
      " SELECT 'db' || i, 'o', 1048578, 1, 874991674, 5000 + i FROM c;";
  changeCatalog("sysmaster", many);
  size_t mark = logSize();
  qsRefreshDbTables(kServer);
  qsRefreshDbTables(kServer);
  EXPECT_EQ(9999, currentSib->dbCount);
  EXPECT_EQ(1, countOf(logFrom(mark), line));
  changeCatalog("sysmaster", "DELETE FROM sysdbspartn WHERE name IN ('db9996', 'db9997');");
  qsRefreshDbTables(kServer);
  EXPECT_EQ(9999, currentSib->dbCount);
  EXPECT_EQ(1, countOf(logFrom(mark), line));
  changeCatalog("sysmaster", "INSERT INTO sysdbspartn VALUES ('db9997', 'o', 1048578, 1, 874991674, 20000);");
  qsRefreshDbTables(kServer);
  EXPECT_EQ(2, countOf(logFrom(mark), line));
}

// Someone with write access to the data directory swaps a FIFO in and out at
// sysmaster's name while the database refresh runs every 120 ms: no refresh
// waits on the FIFO, so every request is answered at once. A request still
// waiting after a second is held by a refresh caught on the FIFO: a helper
// then opens the FIFO's write end, so that it ends and is counted.
TEST_F(DatabaseRowsTest, AFifoSwappedOverSysmasterNeverHoldsARequest) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFO that can stand at a file's name (its named pipes have a namespace of their "
                  "own); the catalog-open checks' Windows form is tested by windows_esql_test";
#else
  fixtureSetEnv("QS_WATCHER_TICK_US", "10");
  startScenario();
  FifoSwap swap;
  ASSERT_TRUE(swap.start(dataFile("sysmaster"), sim_.installDir + "/data/swap.fifo", 1000));
  long long refreshesBefore = getNumber(with(qs(14, 7), {(UINT)kAppl, 10}));
  int answered = 0, requests = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until && swap.caught == 0) {
    swap.callBegins();
    Answer a = query(SNMP_PDU_GET, rdbms(1, 4, kFirst));
    swap.callEnded();
    requests++;
    if (a.status == 0 && a.text == "alpha") answered++;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  swap.stop();
  EXPECT_EQ(0, swap.caught);
  EXPECT_EQ(requests, answered);
  EXPECT_GE(getNumber(with(qs(14, 7), {(UINT)kAppl, 10})) - refreshesBefore, 2);
#endif
}

}  // namespace
