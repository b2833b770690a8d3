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

#include "agent/common_objects.h"
#include "qssnmpapi/bar_list.h"
#include "qssnmpapi/dandt.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "tests/integration/integration_fixture.h"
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
  ASSERT_EQ(0, rename(dataFile("sysmaster").c_str(), (dataFile("sysmaster") + ".away").c_str()));
  EXPECT_EQ(0, esqlOpenSysmaster("dbrows"));
  EXPECT_EQ(0, esqlOpenSysmaster("dbrows"));
  qsRefreshDbTables(kServer);
  EXPECT_EQ(0, currentSib->dbCount);  // nothing below a failed sysmaster
  ASSERT_EQ(0, rename((dataFile("sysmaster") + ".away").c_str(), dataFile("sysmaster").c_str()));
  EXPECT_EQ(1, esqlOpenSysmaster("dbrows"));
  esqlCloseCurrent();
  EXPECT_EQ(1, esqlOpenSysmaster("dbrows"));
  esqlCloseCurrent();
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlOpenSysmaster database sysmaster': SQLCODE -1811 iserrno 2.\n")) << log;
  EXPECT_EQ(1, countOf(log, "Database sysmaster not found.\n"));
  EXPECT_EQ(1, countOf(log, "esqlOpenSysmaster - Database sysmaster Ok.\n"));
  qsRefreshDbTables(kServer);
  EXPECT_EQ(4, currentSib->dbCount);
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
  for (const char* name : {"../dbrows/data/alpha", "alpha'", "..", "/etc/passwd"})
    EXPECT_EQ(0, esqlOpenDbTables("dbrows", name)) << name;
  std::string log = logFrom(mark);
  EXPECT_EQ(4, countOf(log, "'esqlOpenDbTables database': SQLCODE -1810 iserrno 0.\n")) << log;
  EXPECT_EQ(1, countOf(log, "'../dbrows/data/alpha' is not a database name.\n"));

  mark = logSize();
  ASSERT_EQ(0, unlink(dataFile("alpha").c_str()));
  EXPECT_EQ(0, esqlOpenSysfragments("dbrows", "alpha", 100));
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlOpenSysfragments database': SQLCODE -1811 iserrno 2.\n")) << log;
  EXPECT_EQ(1, countOf(log, "System error 2: No such file or directory.\n"));

  // A sysdbspartn without its owner column: no database, one line.
  mark = logSize();
  sqlite3* db = nullptr;
  std::string broken = dataFile("sysmaster") + ".new";
  ASSERT_EQ(SQLITE_OK, sqlite3_open(broken.c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "CREATE TABLE sysdbspartn (name TEXT, partnum INTEGER, flags INTEGER, created INTEGER,"
                                    " rowid INTEGER); INSERT INTO sysdbspartn VALUES ('x', 1, 1, 1, 257);",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(db);
  ASSERT_EQ(0, rename(broken.c_str(), dataFile("sysmaster").c_str()));
  qsRefreshDbTables(kServer);
  EXPECT_EQ(0, currentSib->dbCount);
  EXPECT_EQ(nullptr, currentSib->dbList);
  log = logFrom(mark);
  EXPECT_EQ(1, countOf(log, "'esqlOpenForDatabases Declare Cursor': SQLCODE -1830 iserrno 0.\n")) << log;
  rdbmsDbRow row;
  EXPECT_EQ(0, QsGetRdbmsDbRow(0, SEARCH_NEXT, &row));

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

}  // namespace
