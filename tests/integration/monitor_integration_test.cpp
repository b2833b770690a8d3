// The monitoring core end to end: libqssnmp.so loaded into the test, driven
// through SnmpExtensionInit and SnmpExtensionQuery, reading a qssim. Each
// test runs in a process of its own (the library's state lives as long as
// the process), so each may set its own watcher pace.
#include <time.h>

#include <algorithm>
#include <ctime>

#include "oslib/shm_layout.h"
#include "tests/integration/integration_fixture.h"

namespace {

using namespace qsint;

typedef std::chrono::steady_clock Clock;

long long msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// ---- rows of a running server ----------------------------------------------

// Every counter the rows read has a value of its own, so a column that takes
// a neighbouring field shows.
const char kRowsScenario[] = R"({
  "server": {
    "name": "qsrows", "number": 2, "shmBase": "0x0C000000", "mode": 3, "version": "7.23.TC1A5",
    "host": "dbhost7", "service": "svc_rows", "protocol": "qsipcshm",
    "startTime": 1700000000, "pageSize": 4096, "vps": 139, "latchWaits": 140,
    "inboundAssociations": 11, "accumulatedInboundAssociations": 12, "rejectedInboundAssociations": 13,
    "highwaterInboundAssociations": 14, "maxInboundAssociations": 15,
    "networkReceives": 137, "networkSends": 138,
    "decisionSupportValues": {"pdqCalls": 141, "queries": 142},
    "counters": {
      "diskReads": 101, "bufferReads": 102, "diskWrites": 103, "bufferWrites": 104,
      "isamOpens": 105, "isamStarts": 106, "isamReads": 107, "isamWrites": 108,
      "commits": 109, "rollbacks": 110, "lockRequests": 111, "lockWaits": 112,
      "bufferWaits": 113, "checkpointWaits": 114, "deadlocks": 115, "lockTimeouts": 116,
      "checkpoints": 117, "logicalLogRecords": 118, "logicalLogPageWrites": 119,
      "logicalLogWrites": 120, "pageReads": 121, "pageWrites": 122, "bufferFlushes": 123,
      "foregroundWrites": 124, "lruWrites": 125, "chunkWrites": 126, "readAheadData": 127,
      "readAheadIndex": 128, "readAheadIndexData": 129, "readAheadUsed": 130,
      "sequentialScans": 131, "sorts": 1000, "diskSorts": 132, "maxSortSpace": 133,
      "threads": 134, "diskOutOfSpace": 135, "handledRequests": 136
    }
  }
})";

struct NumberColumn {
  UINT column;
  BYTE type;
  long long want;
};

struct ResidentSizes {
  uint32_t resident = 0, virtualSize = 0, message = 0;
};

// The memory sizes as the server published them in the first piece.
ResidentSizes publishedSizes(const std::string& prefix, int serverNumber) {
  ResidentSizes sizes;
  std::string piece = "T" + std::to_string(0x52564801 + serverNumber * 65536);
  auto at = [&](uint32_t offset) {
    uint8_t word[4];
    return fixtureReadShared(prefix, piece, offset, word, 4) ? qsShmU32(word, 0) : 0u;
  };
  uint32_t segment = at(SEGHDR_SIZE);
  uint32_t header = qsResidentHeaderOffset(segment);
  sizes.resident = at(header + RESHDR_RESIDENT_SIZE);
  sizes.virtualSize = at(header + RESHDR_VIRTUAL_SIZE);
  sizes.message = at(header + RESHDR_MESSAGE_SIZE);
  return sizes;
}

void expectNumbers(const char* table, const std::function<Oid(UINT)>& name, const std::vector<NumberColumn>& columns) {
  for (const NumberColumn& c : columns) {
    Answer a = query(SNMP_PDU_GET, name(c.column));
    EXPECT_EQ(0, a.status) << table << " column " << c.column;
    EXPECT_EQ(c.type, a.type) << table << " column " << c.column;
    EXPECT_EQ(c.want, a.number) << table << " column " << c.column;
  }
}

const UINT kRowsIndex = kApplIndex + 2;

TEST_F(IntegrationTest, RunningServerRowsMatchTheScenarioColumnByColumn) {
  std::string scenario = dir_ + "/rows.json";
  std::ofstream(scenario) << kRowsScenario;
  ASSERT_TRUE(startServer("IntRows", scenario, "qsrows"));
  ASSERT_TRUE(startAgent());

  // applTable.
  EXPECT_EQ("qsrows", getText(appl(2, kRowsIndex)));
  EXPECT_EQ("", getText(appl(3, kRowsIndex)));
  EXPECT_EQ("VELTRANO-Qestra Version 7.23.TC1A5", getText(appl(4, kRowsIndex)));
  expectNumbers("applTable", [](UINT c) { return appl(c, kRowsIndex); },
                {{5, ASN_TIMETICKS, 0},
                 {6, ASN_INTEGER, 1},
                 {7, ASN_TIMETICKS, 0},
                 {8, ASN_GAUGE32, 11},
                 {9, ASN_GAUGE32, 0},
                 {10, ASN_COUNTER32, 12},
                 {11, ASN_COUNTER32, 0},
                 {12, ASN_TIMETICKS, 0},  // no inbound connection recorded yet
                 {13, ASN_TIMETICKS, 0},
                 {14, ASN_COUNTER32, 13},
                 {15, ASN_COUNTER32, 0}});

  // rdbmsSrvTable: the build constants.
  Answer oid = query(SNMP_PDU_GET, rdbms(5, 1, kRowsIndex));
  EXPECT_EQ(ASN_OBJECTIDENTIFIER, oid.type);
  EXPECT_EQ((Oid{1, 3, 6, 1, 4, 1, kArc}), oid.object);
  EXPECT_EQ("Veltrano Software, Inc.", getText(rdbms(5, 2, kRowsIndex)));
  EXPECT_EQ("VELTRANO-Qestra", getText(rdbms(5, 3, kRowsIndex)));
  EXPECT_EQ("veltrano", getText(rdbms(5, 4, kRowsIndex)));

  // rdbmsSrvInfoTable: the start time in local time, then the counters.
  std::string started = getText(rdbms(6, 1, kRowsIndex));
  ASSERT_EQ(11u, started.size());
  time_t startTime = 1700000000;
  struct tm local = *std::localtime(&startTime);
  const unsigned char* o = reinterpret_cast<const unsigned char*>(started.data());
  EXPECT_EQ(local.tm_year + 1900, o[0] * 256 + o[1]);
  EXPECT_EQ((Oid{(UINT)local.tm_mon + 1, (UINT)local.tm_mday, (UINT)local.tm_hour, (UINT)local.tm_min,
                 (UINT)local.tm_sec, 0}),
            (Oid{o[2], o[3], o[4], o[5], o[6], o[7]}));
  expectNumbers("rdbmsSrvInfoTable", [](UINT c) { return rdbms(6, c, kRowsIndex); },
                {{2, ASN_GAUGE32, 109 + 110},
                 {3, ASN_COUNTER32, 101},
                 {4, ASN_COUNTER32, 102},
                 {5, ASN_COUNTER32, 103},
                 {6, ASN_COUNTER32, 104},
                 {7, ASN_COUNTER32, 121},
                 {8, ASN_COUNTER32, 122},
                 {9, ASN_COUNTER32, 135},
                 {10, ASN_COUNTER32, 136},
                 {11, ASN_COUNTER32, 137},
                 {12, ASN_COUNTER32, 138},
                 {13, ASN_GAUGE32, 14},
                 {14, ASN_GAUGE32, 15}});

  // qsServerTable.
  ResidentSizes sizes = publishedSizes(sim_.prefix, 2);
  ASSERT_NE(0u, sizes.resident);
  expectNumbers("qsServerTable", [](UINT c) { return with(qs(1, c), {kRowsIndex}); },
                {{1, ASN_INTEGER, 4},  // on-line
                 {2, ASN_INTEGER, 2},  // no checkpoint
                 {3, ASN_INTEGER, 4096},
                 {4, ASN_GAUGE32, 134},
                 {5, ASN_GAUGE32, 139},
                 {6, ASN_INTEGER, sizes.virtualSize / 1024},
                 {7, ASN_INTEGER, sizes.resident / 1024},
                 {8, ASN_INTEGER, sizes.message / 1024},
                 {9, ASN_COUNTER32, 105 + 106 + 107 + 108 + 109 + 110},
                 {10, ASN_COUNTER32, 140},
                 {11, ASN_COUNTER32, 111},
                 {12, ASN_COUNTER32, 112},
                 {13, ASN_COUNTER32, 113},
                 {14, ASN_COUNTER32, 117},
                 {15, ASN_COUNTER32, 114},
                 {16, ASN_COUNTER32, 115},
                 {17, ASN_COUNTER32, 116},
                 {18, ASN_COUNTER32, 118},
                 {19, ASN_COUNTER32, 119},
                 {20, ASN_COUNTER32, 120},
                 {21, ASN_COUNTER32, 123},
                 {22, ASN_COUNTER32, 124},
                 {23, ASN_COUNTER32, 125},
                 {24, ASN_COUNTER32, 126},
                 {25, ASN_COUNTER32, 127 + 128 + 129},
                 {26, ASN_COUNTER32, 130},
                 {27, ASN_COUNTER32, 131},
                 {28, ASN_COUNTER32, 1000 - 132},
                 {29, ASN_COUNTER32, 132},
                 {30, ASN_INTEGER, 133},
                 {31, ASN_COUNTER32, 137},
                 {32, ASN_COUNTER32, 138},
                 {33, ASN_GAUGE32, 141 + 142}});

  // qsSqlHostTable: the server's own entry, the only one.
  Oid host1 = {kRowsIndex, 1};
  EXPECT_EQ("dbhost7", getText(with(qs(13, 2), host1)));
  EXPECT_EQ("qsipcshm", getText(with(qs(13, 3), host1)));
  EXPECT_EQ("qsrows", getText(with(qs(13, 4), host1)));
  EXPECT_EQ("svc_rows", getText(with(qs(13, 5), host1)));
  EXPECT_NE(0, query(SNMP_PDU_GET, with(qs(13, 2), {kRowsIndex, 2})).status);

  // qsSnmpTable: all 22 rows. Countdowns and refresh counts move with the
  // ticks; the rest is fixed.
  struct SnmpRow {
    UINT type;
    const char* name;
    int period;
    int columns;
  } rows[] = {{1, "applTable", 1, 15},          {2, "rdbmsDbTable", 24, 5},
              {3, "rdbmsDbInfoTable", 24, 7},   {4, "rdbmsSrvTable", 0, 5},
              {5, "rdbmsSrvInfoTable", 0, 15},  {6, "rdbmsSrvParamTable", 84, 6},
              {7, "rdbmsSrvLimitedResourceTable", 0, 8}, {8, "rdbmsRelTable", 6, 4},
              {9, "qsServerTable", 0, 34},      {10, "qsDatabaseTable", 24, 7},
              {11, "qsTableTable", 24, 19},     {12, "qsActiveTableTable", 24, 13},
              {13, "qsFragmentTable", 24, 13},  {14, "qsDbspaceTable", 0, 14},
              {15, "qsChunkTable", 0, 17},      {16, "qsLogicalLogTable", 0, 10},
              {17, "qsPhysicalLogTable", 0, 8}, {18, "qsSessionTable", 0, 32},
              {19, "qsLockTable", 0, 10},       {20, "qsBarTable", 36, 8},
              {21, "qsSqlHostTable", 84, 6},    {22, "qsSnmpTable", 0, 13}};
  const UINT rdbmsTables[] = {0, 0, 1, 2, 5, 6, 7, 8, 9};
  for (const SnmpRow& r : rows) {
    Oid index = {kRowsIndex, r.type};
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.name, getText(with(qs(14, 2), index)));
    Oid want = r.type == 1   ? Oid{1, 3, 6, 1, 2, 1, 27, 1}
               : r.type <= 8 ? Oid{1, 3, 6, 1, 2, 1, 39, 1, rdbmsTables[r.type]}
                             : Oid{1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, r.type - 8};
    EXPECT_EQ(want, query(SNMP_PDU_GET, with(qs(14, 3), index)).object);
    EXPECT_EQ(r.period > 0 ? 3 : 2, getNumber(with(qs(14, 4), index)));
    EXPECT_EQ(500LL * r.period, getNumber(with(qs(14, 5), index)));
    long long next = getNumber(with(qs(14, 6), index));
    EXPECT_EQ(0, next % 500);
    EXPECT_LE(next, 500LL * r.period);
    if (r.period == 0) {
      EXPECT_EQ(0, getNumber(with(qs(14, 7), index)));
    }
    EXPECT_EQ(0, getNumber(with(qs(14, 8), index)));
    EXPECT_EQ(r.type == 22 ? 22 : 0, getNumber(with(qs(14, 9), index)));
    EXPECT_EQ(r.columns, getNumber(with(qs(14, 10), index)));
    EXPECT_EQ(0, getNumber(with(qs(14, 11), index)));
    EXPECT_EQ(0, getNumber(with(qs(14, 12), index)));
  }
  // The walk of one column visits the 22 rows and leaves the table.
  int walked = 0;
  for (Oid at = qs(14, 2);; walked++) {
    Answer a = query(SNMP_PDU_GETNEXT, at);
    Oid column = qs(14, 2);
    if (a.status != 0 || a.name.size() != column.size() + 2 || !std::equal(column.begin(), column.end(), a.name.begin()))
      break;
    at = a.name;
  }
  EXPECT_EQ(22, walked);
  // Every tick refreshes the applTable values.
  EXPECT_TRUE(waitFor([] { return query(SNMP_PDU_GET, with(qs(14, 7), {kRowsIndex, 1})).number >= 2; }, 10000));

  // The last inbound connection, on the agent's clock: one the server
  // records 5 s from now shows as the agent's sysUpTime 5 s from now (to
  // the seconds the server's clock counts in; its clock may lag a little).
  DWORD before = upTime();
  ASSERT_EQ(0, qssimCtl(sim_, {"set", "lastInboundTime", std::to_string(time(nullptr) + 5)}));
  ASSERT_TRUE(waitFor([] { return query(SNMP_PDU_GET, appl(12, kRowsIndex)).number != 0; }, 10000));
  long long last = getNumber(appl(12, kRowsIndex));
  EXPECT_GE(last, (long long)before + 500 - 300);
  EXPECT_LE(last, (long long)upTime() + 500 + 1000);
}

// ---- start-up ----------------------------------------------------------------

// QsSnmpInit fails while the administrators' group setting is unusable; the
// security layer reads it again on every attempt.
TEST_F(IntegrationTest, StartUpRetriesWithBackOffUntilTheCauseIsFixed) {
#ifdef _WIN32
  GTEST_SKIP() << "the administrators' check is the machine's Administrators group on Windows, not a group "
                  "setting, and under wine every program runs as an administrator: a start-up that fails there "
                  "cannot be made";
#endif
  ASSERT_TRUE(startServer("IntBackOff"));
  fixtureSetEnv("QS_WATCHER_TICK_US", "100");  // back-off waits of 50, 100, 300, 1200 ms
  fixtureSetEnv("QS_ADMIN_GROUP", "-not-a-group");
  Clock::time_point called = Clock::now();
  ASSERT_TRUE(startAgent());
  EXPECT_LT(msBetween(called, Clock::now()), 1000);
  PendingRequest request;
  request.start(SNMP_PDU_GET, appl(6));

  // Each failed attempt leaves its line; note when each one appears.
  const std::string failed = "NTAuthProcessInit - Failed to get auth !\n";
  std::vector<Clock::time_point> attempts;
  ASSERT_TRUE(waitFor(
      [&] {
        int n = countOf(logFrom(0), failed);
        while ((int)attempts.size() < n) attempts.push_back(Clock::now());
        return n >= 4;
      },
      20000));
  EXPECT_FALSE(request.done()) << "a request was answered before the start-up succeeded";
  // Fixed during the fourth wait: the fifth attempt succeeds.
  fixtureSetEnv("QS_ADMIN_GROUP", "qestra-admin");
  ASSERT_TRUE(request.waitDone(20000));
  EXPECT_EQ(0, request.state->answer.status);
  EXPECT_EQ(1, request.state->answer.number);

  // The four waits together are a hard lower bound; each gap is seen
  // through the log, so it is only checked roughly.
  EXPECT_GE(msBetween(called, request.state->answeredAt), 50 + 100 + 300 + 1200);
  const long long waits[] = {50, 100, 300};
  for (int i = 0; i < 3; i++) {
    long long gap = msBetween(attempts[i], attempts[i + 1]);
    EXPECT_GE(gap, waits[i] / 2) << "wait after attempt " << i + 1;
    EXPECT_LT(gap, waits[i] + 2000) << "wait after attempt " << i + 1;
  }
  EXPECT_GE(msBetween(attempts[3], request.state->answeredAt), 1200 / 2);
  std::string log = logFrom(0);
  EXPECT_EQ(4, countOf(log, failed));
  EXPECT_EQ(1, countOf(log, "Return QsSnmpInit - Ok.\n"));
  // The request was served only after the start-up and its first tick.
  size_t ok = log.find("Return QsSnmpInit - Ok.\n");
  size_t tick = log.find("Leave qsPeriodicServerRefresh", ok);
  size_t served = log.find("QsGetApplRow [");
  ASSERT_NE(std::string::npos, tick);
  EXPECT_GT(served, tick);
}

TEST_F(IntegrationTest, ServerStartedLaterIsFoundByDiscovery) {
  // The registry entries come from a first run that is stopped again.
  ASSERT_TRUE(startServer("IntLater"));
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  fixtureSetEnv("QS_WATCHER_TICK_US", "100");
  Clock::time_point called = Clock::now();
  ASSERT_TRUE(startAgent());
  EXPECT_LT(msBetween(called, Clock::now()), 1000);
  // The first request waits for the watcher's start-up and its first tick.
  EXPECT_EQ(2, getNumber(appl(6)));
  std::string log = logFrom(0);
  size_t tick = log.find("Leave qsPeriodicServerRefresh", log.find("Leave qsNewServer - qsShmAttach Error, but Ok.\n"));
  ASSERT_NE(std::string::npos, tick);
  EXPECT_GT(log.find("QsGetApplRow ["), tick);
  EXPECT_NE(0, query(SNMP_PDU_GET, rdbms(6, 3)).status);  // no info row while down
  // The down polling stretches its waits meanwhile.
  ASSERT_NE(std::string::npos, waitForLog("Enter qsSetTimer[1500, 1].\n", 0, 10000));
  log = logFrom(0);
  EXPECT_LT(log.find("Enter qsSetTimer[500, 1].\n"), log.find("Enter qsSetTimer[1000, 1].\n"));

  ASSERT_EQ(0, qssimCtl(sim_, {"start"}));
  EXPECT_TRUE(operStatusBecomes(1));
  EXPECT_EQ(15230, getNumber(rdbms(6, 3)));
  EXPECT_NE(std::string::npos, logFrom(0).find("qsCheckServerStatus[0] - Status changed from 2 to 1.\n"));
}

// ---- the server stops, restarts, is renumbered, crashes --------------------

// Requested polling waits (hundredths of a second) in the log between two
// positions.
std::vector<int> pollingWaits(const std::string& log) {
  std::vector<int> waits;
  const std::string mark = "Enter qsSetTimer[";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    int value = 0, flag = -1;
    if (sscanf(log.c_str() + at + mark.size(), "%d, %d]", &value, &flag) == 2 && flag == 1) waits.push_back(value);
  }
  return waits;
}

TEST_F(IntegrationTest, StopWhileUpThenPollingStretchesToTheLongDownMessage) {
  ASSERT_TRUE(startServer("IntStop"));
  // Ticks of 10 us: the 15 minutes of down time pass in about a second.
  fixtureSetEnv("QS_WATCHER_TICK_US", "10");
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_TRUE(serverMemoryMapped());
  // The databases the agent lists (rdbmsDbName), each to get its trap.
  std::vector<UINT> listed;
  const Oid dbName = {1, 3, 6, 1, 2, 1, 39, 1, 1, 1, 4};
  for (Answer a = query(SNMP_PDU_GETNEXT, dbName);
       a.status == 0 && a.name.size() == dbName.size() + 1 && std::equal(dbName.begin(), dbName.end(), a.name.begin());
       a = query(SNMP_PDU_GETNEXT, a.name))
    listed.push_back(a.name.back());
  size_t before = logSize();
  Clock::time_point stopped = Clock::now();
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  ASSERT_TRUE(operStatusBecomes(2));
  std::string log = logFrom(before);
  size_t changed = log.find("qsCheckServerStatus[0] - Status changed from 1 to 2.\n");
  ASSERT_NE(std::string::npos, changed);
  EXPECT_NE(std::string::npos, log.find("qsCheckServerStatus[0] - Server not Up.\n", changed));
  EXPECT_FALSE(serverMemoryMapped());
  EXPECT_NE(0, getNumber(appl(7)));  // applLastChange
  EXPECT_NE(0, query(SNMP_PDU_GET, with(qs(1, 5), {kApplIndex})).status);
  EXPECT_NE(0, query(SNMP_PDU_GET, rdbms(6, 3)).status);
  // One trap per listed database, in list order, then none.
  std::vector<UINT> trapped;
  for (;;) {
    AsnObjectIdentifier enterprise = {0, nullptr};
    AsnInteger32 generic = 0, specific = 0;
    AsnTimeticks stamp = 0;
    RFC1157VarBindList binds = {nullptr, 0};
    if (!SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &binds)) break;
    if (binds.len == 1) trapped.push_back(binds.list[0].name.ids[binds.list[0].name.idLength - 2]);
    SnmpUtilOidFree(&enterprise);
    SnmpUtilVarBindListFree(&binds);
  }
  EXPECT_EQ(listed, trapped);

  const std::string longDown = "qsExternCheckServer - Server down for >= 15 minute(s).\n";
  size_t message = waitForLog(longDown, before, 20000);
  ASSERT_NE(std::string::npos, message);
  // The counted waits, 930 s of watcher time, really passed.
  EXPECT_GE(msBetween(stopped, Clock::now()), 930);
  ASSERT_NE(std::string::npos, waitForLog("Enter qsSetTimer[1000, 1].\n", message, 10000));
  log = logFrom(before);
  size_t at = message - before;
  std::vector<int> want;
  for (int w = 500; w <= 6000; w += 500) want.push_back(w);
  for (int i = 0; i < 9; i++) want.push_back(6000);  // 390 s so far, 9 more of 60 s reach 900
  EXPECT_EQ(want, pollingWaits(log.substr(changed, at - changed)));
  // After the message the polling starts again from 10 s.
  std::vector<int> after = pollingWaits(log.substr(at));
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(1000, after[0]);
  EXPECT_EQ(1, countOf(log, longDown));

  // Back straight from down to up: applUptime stays unset.
  ASSERT_EQ(0, qssimCtl(sim_, {"start"}));
  EXPECT_TRUE(operStatusBecomes(1));
  EXPECT_TRUE(serverMemoryMapped());
  EXPECT_EQ(0, getNumber(appl(5)));
}

TEST_F(IntegrationTest, RestartGoesThroughRestartingAndSetsUpSinceThen) {
  ASSERT_TRUE(startServer("IntRestart"));
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "0"}));  // the server goes into recovery and then stops
  ASSERT_TRUE(operStatusBecomes(5));
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  ASSERT_TRUE(operStatusBecomes(2));
  ASSERT_EQ(0, qssimCtl(sim_, {"start"}));  // comes back in the mode it had: restarting
  ASSERT_TRUE(operStatusBecomes(5));
  EXPECT_EQ(0, getNumber(appl(5)));
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "3"}));
  ASSERT_TRUE(operStatusBecomes(1));
  long long upSince = getNumber(appl(5));
  EXPECT_NE(0, upSince);
  EXPECT_EQ(getNumber(appl(7)), upSince);
  std::string log = logFrom(0);
  size_t down = log.find("Status changed from 5 to 2.\n");
  size_t restarting = log.find("Status changed from 2 to 5.\n", down);
  EXPECT_NE(std::string::npos, log.find("Status changed from 5 to 1.\n", restarting));
  EXPECT_NE(std::string::npos, restarting);
}

TEST_F(IntegrationTest, RenumberedServerIsFollowedToItsNewIndex) {
  ASSERT_TRUE(startServer("IntRenum"));
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  ASSERT_TRUE(operStatusBecomes(2));
  ASSERT_EQ(0, qssimCtl(sim_, {"start", "--number", "1"}));
  EXPECT_TRUE(operStatusBecomes(1, kApplIndex + 1));
  EXPECT_NE(0, query(SNMP_PDU_GET, appl(6)).status);  // nothing left under the old index
  EXPECT_EQ(15230, getNumber(rdbms(6, 3, kApplIndex + 1)));
  // Moved in one check, down for it, attached under the new number in the next.
  std::string log = logFrom(0);
  size_t moved = log.find("qsExternCheckServer[0] - New Server Number 1.\n");
  ASSERT_NE(std::string::npos, moved);
  size_t stillDown = log.find("Leave qsExternCheckServer[1] Status 2.\n", moved);
  size_t nok = log.find("Return qsCheckServerStatus[1] - Nok.\n", moved);
  size_t up = log.find("qsCheckServerStatus[1] - Status changed from 2 to 1.\n", moved);
  ASSERT_NE(std::string::npos, up);
  EXPECT_LT(stillDown, nok);
  EXPECT_LT(nok, log.find("Enter qsCheckServerStatus[1].\n", moved));
  EXPECT_LT(nok, up);
}

TEST_F(IntegrationTest, CrashedServerIsDownByTheMainThreadCheck) {
  ASSERT_TRUE(startServer("IntCrash"));
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"crash"}));
  ASSERT_TRUE(qssimWaitExit(sim_, 5000));
  EXPECT_TRUE(operStatusBecomes(2));
  EXPECT_NE(std::string::npos, logFrom(0).find("Mode -1 Status 2.\n"));
}

// ---- faults and memory rebuilds ---------------------------------------------

TEST_F(IntegrationTest, FaultsCostOneRetryEachAndAreSurvived) {
  ASSERT_TRUE(startServer("IntFault"));
  ASSERT_TRUE(startAgent());
  Oid server = {kApplIndex, 9};
  ASSERT_EQ(0, getNumber(with(qs(14, 11), server)));
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "network", "on"}));
  // The row still answers with what was read before the fault.
  size_t before = logSize();
  EXPECT_EQ(4, getNumber(with(qs(1, 5), {kApplIndex})));
  EXPECT_EQ(1, getNumber(with(qs(14, 11), server)));
  EXPECT_EQ(0, getNumber(with(qs(14, 12), server)));
  std::string log = logFrom(before);
  EXPECT_EQ(1, countOf(log, "Exception Caught in 9. Retrying.\n"));
  EXPECT_EQ(1, countOf(log, "qsRetryRegion - Access attempt 1/3 on qsServerTable Failed. Retrying\n"));
  for (int i = 0; i < 2000; i++) query(SNMP_PDU_GET, with(qs(1, 5), {kApplIndex}));
  EXPECT_EQ(2001, getNumber(with(qs(14, 11), server)));
  EXPECT_EQ(0, getNumber(with(qs(14, 12), server)));
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "network", "off"}));
  EXPECT_EQ(9000, getNumber(with(qs(1, 31), {kApplIndex})));
  EXPECT_EQ(2001, getNumber(with(qs(14, 11), server)));
}

// Faults inside the watcher's own reads: the status check cannot read the
// server's process record, so the server counts as down until the record is
// readable again; ticks go on all the while.
TEST_F(IntegrationTest, FaultsInTheStatusCheckMakeTheServerDownUntilTheyStop) {
  ASSERT_TRUE(startServer("IntTickFault"));
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "process", "on"}));
  EXPECT_TRUE(operStatusBecomes(2));
  size_t since = logSize();
  ASSERT_NE(std::string::npos, waitForLog("Exception Caught in 1. Retrying.\n", since, 10000));
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "process", "off"}));
  EXPECT_TRUE(operStatusBecomes(1));
  EXPECT_EQ(15230, getNumber(rdbms(6, 3)));
}

TEST_F(IntegrationTest, RebuildResetsTheEventAndHoldsRequestsUntilThePauseIsOver) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows mapping keeps its name while any handle holds it: with the agent still on the old "
                  "memory, qssim.exe cannot make the new memory under the same names (error 17), so a rebuild "
                  "cannot be simulated here";
#endif
  ASSERT_TRUE(startServer("IntRebuild"));
  fixtureSetEnv("QS_WATCHER_TICK_US", "2000");  // the pause after the reattach lasts 1 s
  ASSERT_TRUE(startAgent());
  ASSERT_EQ(1, getNumber(appl(6)));
  HANDLE attached = OpenEventA(EVENT_ALL_ACCESS, FALSE, "QSSNMP_EVENT1");
  HANDLE common = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "COMMON_MUTEX");
  ASSERT_NE(nullptr, attached);
  ASSERT_NE(nullptr, common);
  ASSERT_TRUE(waitFor([&] { return WaitForSingleObject(attached, 0) == WAIT_OBJECT_0; }, 5000));

  // Holding COMMON_MUTEX keeps the watcher between its reset of the event
  // and the re-attachment. It is taken just after a tick, so that the next
  // one (1 s later) does not fall into the time it is held.
  ASSERT_NE(std::string::npos, waitForLog("Leave qsPeriodicServerRefresh[0].\n", logSize(), 5000));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(common, 5000));
  ASSERT_EQ(0, qssimCtl(sim_, {"rebuild"}));
  EXPECT_TRUE(waitFor([&] { return WaitForSingleObject(attached, 0) == WAIT_TIMEOUT; }, 5000));
  // Written into the new memory only.
  ASSERT_EQ(0, qssimCtl(sim_, {"set", "diskReads", "777"}));
  ASSERT_TRUE(ReleaseMutex(common));

  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(attached, 5000));
  Clock::time_point set = Clock::now();
  // The watcher pauses for its refresh wait (500 ticks) with QSSNMP_Mutex
  // held: a request made now waits for the end of the pause.
  PendingRequest request;
  request.start(SNMP_PDU_GET, rdbms(6, 3));
  ASSERT_TRUE(request.waitDone(10000));
  EXPECT_GE(msBetween(set, request.state->answeredAt), 600);
  EXPECT_EQ(0, request.state->answer.status);
  EXPECT_EQ(777, request.state->answer.number);
  std::string log = logFrom(0);
  size_t change = log.find("Shared memory change called by server.\n");
  ASSERT_NE(std::string::npos, change);
  EXPECT_NE(std::string::npos, log.find("Reattach completed successfully.\n", change));
  EXPECT_EQ(1, getNumber(appl(6)));
  CloseHandle(attached);
  CloseHandle(common);
}

}  // namespace
