// The parameter and limited-resource rows: their catalogues on their own,
// then the getters against the configuration and memory of a running qssim,
// and a configuration file changed while the agent runs.
#include <string.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qssnmpapi/config_file.h"
#include "qssnmpapi/param_catalog.h"
#include "tests/storage_rows/storage_fixture.h"

namespace {

using namespace qsint;
using namespace qsstorage;

// Two macros are needed because # does not expand its operand: the outer one expands
// QS_VENDOR_ENTERPRISE_ARC first, so the literal holds its value and not the macro's name.
#define QS_TEST_STR2(x) #x
#define QS_TEST_STR(x) QS_TEST_STR2(x)
const char* const kVendorOid = ".1.3.6.1.4.1." QS_TEST_STR(QS_VENDOR_ENTERPRISE_ARC);

// Index order of a length-prefixed name: length first, then bytes.
bool before(const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  // Length decides first, so LOCKS (5) comes before BUFFERS (7) although B sorts before L. memcmp
  // runs only on equal lengths, so it stays within both strings. Equal names give false, which
  // makes the order strict.
  return la != lb ? la < lb : memcmp(a, b, la) < 0;
}

TEST(ParamCatalog, BothCataloguesAreInIndexOrder) {
  ASSERT_EQ(82u, srvParamCatalogCount);
  ASSERT_EQ(10u, srvLimitedResourceCatalogCount);
  // Starts at 1 to compare each entry with the one before it. As before() is strict, a duplicate
  // name fails here too.
  for (size_t i = 1; i < srvParamCatalogCount; i++)
    EXPECT_TRUE(before(srvParamCatalog[i - 1].name, srvParamCatalog[i].name)) << srvParamCatalog[i].name;
  for (size_t i = 1; i < srvLimitedResourceCatalogCount; i++)
    EXPECT_TRUE(before(srvLimitedResourceCatalog[i - 1].name, srvLimitedResourceCatalog[i].name))
        << srvLimitedResourceCatalog[i].name;
  // Every parameter but the multi-valued ones reads a field of the record.
  for (size_t i = 0; i < srvParamCatalogCount; i++)
    EXPECT_LE(srvParamCatalog[i].offset + srvParamCatalog[i].size, sizeof(ServerConfig)) << srvParamCatalog[i].name;
}

// One expected answer of value(): "(no row)" stands for a missing row, while an empty string means
// a row that exists without a value.
struct ParamValue {
  const char* name;
  int subIndex;
  const char* value;
};

class ParamRowsTest : public StorageRowsTest {
 protected:
  // Asks for (applIndex, name, subIndex); the row found, or an empty name.
  rdbmsSrvParamRow param(int applIndex, const char* name, int subIndex, int searchType) {
    // Held for this one call only, so a test that polls through value() leaves the monitor free
    // between its tries.
    MonitorLock lock;
    rdbmsSrvParamRow row;
    memset(&row, 0, sizeof row);
    // Failure is folded into an empty name, which callers test instead of a return code. The name
    // is cleared even if the getter had written to the row.
    if (QsGetRdbmsSrvParamRow(applIndex, name, subIndex, searchType, &row) != 1) row.rdbmsSrvParamName[0] = '\0';
    return row;
  }
  std::string value(const char* name, int subIndex = 1) {
    rdbmsSrvParamRow row = param(A, name, subIndex, SEARCH_EXACT);
    return row.rdbmsSrvParamName[0] != '\0' ? row.rdbmsSrvParamCurrValue : "(no row)";
  }
};

TEST_F(ParamRowsTest, ParameterRowsServeTheConfigurationInIndexOrder) {
  start("PrRows");
  // The name and sub-index belong to a server before A, so they must not carry over: the answer
  // starts at sub-index 1, not 7.
  rdbmsSrvParamRow row = param(A - 1, "ZZZ", 7, SEARCH_NEXT);
  EXPECT_STREQ("LRUS", row.rdbmsSrvParamName) << "an earlier server: the first row";
  EXPECT_EQ(1, row.rdbmsSrvParamSubIndex);
  EXPECT_EQ(A, row.applIndex);
  EXPECT_STREQ("4", row.rdbmsSrvParamCurrValue);
  EXPECT_STREQ(kVendorOid, row.rdbmsSrvParamID);
  EXPECT_STREQ("Number of LRU queues", row.rdbmsSrvParamComment);
  EXPECT_STREQ("", param(A + 1, "", 0, SEARCH_NEXT).rdbmsSrvParamName);

  // Multi-valued parameters are probed one past their last sub-index to show where they end. The
  // lower-case "locks" shows that an exact search minds case.
  ParamValue want[] = {
      {"NETTYPE", 1, "soctcp,2,,NET"},
      {"NETTYPE", 2, "ipcshm,,,"},
      {"NETTYPE", 3, "(no row)"},
      {"LOCKS", 1, "5000"},
      {"SHMBASE", 1, "201326592"},
      {"SHMTOTAL", 1, "4000000"},
      {"NUMAIOVPS", 1, ""},
      {"RA_PAGES", 1, "4"},
      {"BUFFERS", 1, "1200"},
      {"DBSERVERNAME", 1, "qestra1"},
      {"DBSERVERALIASES", 2, "alias_b"},
      {"DBSERVERALIASES", 3, "(no row)"},
      {"DBSPACETEMP", 1, "tempspace"},
      {"DBSPACETEMP", 3, "tmp3"},
      {"DBSPACETEMP", 4, "(no row)"},
      {"DUMPCNT", 1, "1"},
      {"BAR_RETRY", 1, "1"},
      {"STAGEBLOB", 1, ""},
      {"locks", 1, "(no row)"},
  };
  for (const ParamValue& w : want) EXPECT_EQ(w.value, value(w.name, w.subIndex)) << w.name << "." << w.subIndex;

  // Sub-index 3 does not exist, so the search moves to the next name. PHYSDBS follows because it
  // also has seven letters and P sorts after N.
  row = param(A, "NETTYPE", 3, SEARCH_NEXT);
  EXPECT_STREQ("PHYSDBS", row.rdbmsSrvParamName) << "past the last NETTYPE row";
  EXPECT_EQ(1, row.rdbmsSrvParamSubIndex);
  EXPECT_STREQ("rootspace", row.rdbmsSrvParamCurrValue);
  row = param(A, "LOCKS", 0, SEARCH_EXACT);
  EXPECT_STREQ("LOCKS", row.rdbmsSrvParamName);
  EXPECT_EQ(1, row.rdbmsSrvParamSubIndex) << "sub-index 0 counts as 1";

  // The whole table in order: 82 parameters, NETTYPE and DBSERVERALIASES
  // with two rows each and DBSPACETEMP with three.
  int rows = 0;
  std::string last;
  int lastSub = 0;
  row = param(A, "", 0, SEARCH_NEXT);
  // The limit of 200 ends the loop if the getter keeps answering rows; the count check after the
  // loop then fails instead of the test hanging.
  while (row.rdbmsSrvParamName[0] != '\0' && rows < 200) {
    // A repeated name must raise the sub-index by exactly one, and a new name must sort strictly
    // later, so a skipped value, a repeat or a step backwards is caught.
    if (rows > 0 && last == row.rdbmsSrvParamName) {
      EXPECT_EQ(lastSub + 1, row.rdbmsSrvParamSubIndex) << last;
    } else if (rows > 0) {
      EXPECT_TRUE(before(last.c_str(), row.rdbmsSrvParamName)) << last << " then " << row.rdbmsSrvParamName;
    }
    last = row.rdbmsSrvParamName;
    lastSub = row.rdbmsSrvParamSubIndex;
    rows++;
    // SEARCH_NEXT also answers an equal index, hence the + 1. After NETTYPE.1 this asks for
    // NETTYPE.2 and gets it; after NETTYPE.2 it asks for NETTYPE.3 and gets PHYSDBS.1.
    row = param(A, last.c_str(), lastSub + 1, SEARCH_NEXT);
  }
  // 82 names plus the extra rows: one for NETTYPE, one for DBSERVERALIASES and two for DBSPACETEMP
  // give 86. Parameters with an empty value still count as rows.
  EXPECT_EQ(86, rows);
  EXPECT_EQ("OFF_RECVRY_THREADS", last);

  // These calls bypass param(), which cannot pass a null row, so they need the lock themselves.
  MonitorLock lock;
  EXPECT_EQ(0, QsGetRdbmsSrvParamRow(A, nullptr, 1, SEARCH_NEXT, &row));
  EXPECT_EQ(0, QsGetRdbmsSrvParamRow(A, "LOCKS", 1, SEARCH_NEXT, nullptr));
}

// The name just after name, as the handler makes it for GET-NEXT.
std::string successor(const std::string& name) {
  // Raising the last byte keeps the length, so LOCKS becomes LOCKT, still ahead of the six-letter
  // CHUNKS. The name must not be empty, as back() needs a character.
  std::string s = name;
  s.back() = static_cast<char>(s.back() + 1);
  return s;
}

// Expected figures of one resource. A current of -1 is a marker for figures not known beforehand;
// other negative numbers, such as the highwater of -2, are compared as they stand.
struct Figures {
  const char* name;
  int limit, current, highwater, failures;
};

TEST_F(ParamRowsTest, LimitedResourceRowsCombineTheLimitsWithTheServersFigures) {
  start("PrLimits");
  int dsQueries, dsMemory;
  {
    // These two limits are taken from the running server's configuration rather than written down
    // here. The block gives the lock back before the test takes it again for the walk.
    MonitorLock lock;
    dsQueries = currentSib->configParams->dsMaxQueries;
    dsMemory = currentSib->configParams->dsTotalMemory;
  }
  // The order matters: the walk below must meet the names in exactly this sequence, shorter names
  // first.
  Figures want[] = {
      {"LOCKS", 5000, 40, 90, 6},
      {"CHUNKS", 2047, 7, 0, 0},
      {"LTXHWM", 40, 2, 5, 1},
      {"BUFFERS", 1200, 800, 950, 11},
      {"LTXEHWM", 70, 2, 5, 3},
      {"DBSPACES", 2047, 4, 0, 0},
      {"SHMTOTAL", 4000000, -1, -1, 0},
      {"DS_MAX_SCANS", 100, 4, 9, 5},
      {"DS_MAX_QUERIES", dsQueries, 3, 7, 1},
      {"DS_TOTAL_MEMORY", dsMemory, 5, -2, 2},
  };
  MonitorLock lock;
  rdbmsSrvLimitedResourceRow row;
  std::string name;  // empty: the first row
  for (const Figures& w : want) {
    ASSERT_EQ(1, QsGetSrvLimitedResourceRow(A, name.c_str(), SEARCH_NEXT, &row)) << w.name;
    ASSERT_STREQ(w.name, row.rdbmsSrvLimitedResourceName);
    EXPECT_EQ(A, row.applIndex);
    EXPECT_STREQ(kVendorOid, row.rdbmsSrvLimitedResourceID);
    EXPECT_EQ(w.limit, row.rdbmsSrvLimitedResourceLimit) << w.name;
    if (w.current != -1) {
      EXPECT_EQ(w.current, row.rdbmsSrvLimitedResourceCurrent) << w.name;
      EXPECT_EQ(w.highwater, row.rdbmsSrvLimitedResourceHighwater) << w.name;
    } else {
      // The shared memory in use varies with the run, so it is only required to be positive and
      // equal to its highwater.
      EXPECT_GT(row.rdbmsSrvLimitedResourceCurrent, 0);
      EXPECT_EQ(row.rdbmsSrvLimitedResourceCurrent, row.rdbmsSrvLimitedResourceHighwater);
    }
    EXPECT_EQ(w.failures, row.rdbmsSrvLimitedResourceFailures) << w.name;
    // Passing the found name unchanged would answer the same row again, since SEARCH_NEXT accepts
    // an equal name.
    name = successor(row.rdbmsSrvLimitedResourceName);
  }
  EXPECT_EQ(0, QsGetSrvLimitedResourceRow(A, name.c_str(), SEARCH_NEXT, &row));
  ASSERT_EQ(1, QsGetSrvLimitedResourceRow(A, "BUFFERS", SEARCH_NEXT, &row));
  EXPECT_STREQ("BUFFERS", row.rdbmsSrvLimitedResourceName) << "SEARCH_NEXT answers an equal name";
  EXPECT_STREQ("Shared Buffers", row.rdbmsSrvLimitedResourceDescription);
  EXPECT_EQ(0, QsGetSrvLimitedResourceRow(A, "BUFFERT", SEARCH_EXACT, &row));
  EXPECT_EQ(0, QsGetSrvLimitedResourceRow(A + 1, "", SEARCH_NEXT, &row));
  EXPECT_EQ(0, QsGetSrvLimitedResourceRow(A, nullptr, SEARCH_NEXT, &row));
}

TEST_F(ParamRowsTest, WithoutDecisionSupportRecordItsRowsHaveLimitsAndZeroFigures) {
  start("PrNoDss", storageScenario(R"(, "decisionSupport": false)"));
  MonitorLock lock;
  rdbmsSrvLimitedResourceRow row;
  for (const char* name : {"DS_MAX_SCANS", "DS_MAX_QUERIES", "DS_TOTAL_MEMORY"}) {
    ASSERT_EQ(1, QsGetSrvLimitedResourceRow(A, name, SEARCH_EXACT, &row)) << name;
    EXPECT_NE(0, row.rdbmsSrvLimitedResourceLimit) << name;
    EXPECT_EQ(0, row.rdbmsSrvLimitedResourceCurrent) << name;
    EXPECT_EQ(0, row.rdbmsSrvLimitedResourceHighwater) << name;
    EXPECT_EQ(0, row.rdbmsSrvLimitedResourceFailures) << name;
  }
  // The comma operator fetches the row before its limit is read; without the call, row would still
  // hold DS_TOTAL_MEMORY from the loop.
  EXPECT_EQ(100, (QsGetSrvLimitedResourceRow(A, "DS_MAX_SCANS", SEARCH_EXACT, &row), row.rdbmsSrvLimitedResourceLimit));
}

// Rewrites the server's configuration file and moves its time stamp on, so
// that the next read of the parameter table's refresh sees a change.
void rewriteConfig(const std::string& path, const std::vector<std::string>& lines, time_t stamp) {
  // Truncating drops the old contents, so a parameter absent from lines is gone from the file.
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& l : lines) out << l << "\n";
  // Closed before the stamp is set, because buffered text written afterwards would change the
  // modification time again.
  out.close();
  // The file clock's epoch is its own: the stamp is reached from now.
  namespace fs = std::filesystem;
  // The offset between stamp and the system clock is applied to the file clock: a stamp 100
  // seconds ahead lands about 100 seconds after the file clock's now.
  auto at = fs::file_time_type::clock::now() +
            std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::system_clock::from_time_t(stamp) -
                                                                     std::chrono::system_clock::now());
  std::error_code ec;
  fs::last_write_time(path, at, ec);
  // ASSERT leaves only this helper, which must return void for it; the calling test carries on
  // after the recorded failure.
  ASSERT_FALSE(ec) << ec.message();
}

TEST_F(ParamRowsTest, ConfigurationChangedWhileRunningIsServedAfterTheParameterRefresh) {
  // A watcher tick of 20 us: the server's refresh tick of 5 s takes 10 ms,
  // and the parameter table's refresh every 84 of them comes about every
  // second.
  fixtureSetEnv("QS_WATCHER_TICK_US", "20");
  ASSERT_TRUE(startServer("PrReread", qssimWriteScenario(storageScenario(), "PrReread")));
  ASSERT_TRUE(startAgent());
  ASSERT_TRUE(operStatusBecomes(1));
  ASSERT_EQ("5000", value("LOCKS"));
  std::string path;
  unsigned refreshes;
  {
    MonitorLock lock;
    path = currentSib->configPath;  // written with the design's backslashes
    refreshes = currentSib->snmpTable[QS_TT_RDBMS_SRV_PARAM].refreshes;
  }
  // The path is opened here through the standard library, so its separators are turned into
  // forward slashes.
  for (char& c : path)
    if (c == '\\') c = '/';
  // A stamp in the future differs from the one the file already has, even if the rewrite follows
  // at once. Later steps add 100 and 200 to stay distinct.
  time_t later = time(nullptr) + 100;
  rewriteConfig(path,
                {"LOCKS 6000", "SERVERNUM 0", "SHMBASE 0x90000000", "DBSERVERNAME qestra1", "NETTYPE qssoctcp",
                 "NETTYPE qsipcshm,3,20,CPU", "NETTYPE qstlitcp,-1,7,-1", "NUMAIOVPS 2", "DBSPACETEMP tmpA"},
                later);
  ASSERT_TRUE(waitFor([&] { return value("LOCKS") == "6000"; }, 20000)) << "the change was not read";
  // 0x90000000 is 2415919104; as a signed 32-bit number that is 2415919104 - 4294967296 =
  // -1879048192.
  EXPECT_EQ("-1879048192", value("SHMBASE")) << "a base with the top bit set shows negative";
  EXPECT_EQ("soctcp,,,", value("NETTYPE", 1));
  EXPECT_EQ("ipcshm,3,20,CPU", value("NETTYPE", 2));
  // The leading qs is dropped and a field of -1 is shown empty, so "qstlitcp,-1,7,-1" becomes
  // "tlitcp,,7,".
  EXPECT_EQ("tlitcp,,7,", value("NETTYPE", 3));
  EXPECT_EQ("2", value("NUMAIOVPS"));
  EXPECT_EQ("(no row)", value("DBSERVERALIASES", 1));
  EXPECT_EQ("tmpA", value("DBSPACETEMP"));
  {
    MonitorLock lock;
    EXPECT_GT(currentSib->snmpTable[QS_TT_RDBMS_SRV_PARAM].refreshes, refreshes);
  }
  // A change that leaves both time stamps as they were is not noticed.
  size_t from = logSize();
  rewriteConfig(path, {"LOCKS 6100", "SERVERNUM 0", "DBSERVERNAME qestra1"}, later);
  // Waiting for the message matters: without it the old value below could be seen merely because
  // no refresh had run yet.
  ASSERT_NE(std::string::npos, waitForLog("Leave qsReadConfig[0] - No need to refresh.\n", from, 20000));
  EXPECT_EQ("6000", value("LOCKS"));
  // A file the checker rejects leaves both tables empty until it is mended.
  rewriteConfig(path, {"LOCKS 10", "SERVERNUM 0"}, later + 100);
  ASSERT_TRUE(waitFor([&] { return value("LOCKS") == "(no row)"; }, 20000));
  {
    MonitorLock lock;
    rdbmsSrvLimitedResourceRow row;
    // An empty name with SEARCH_NEXT would answer the first row of the table, so 0 shows that
    // there is none.
    EXPECT_EQ(0, QsGetSrvLimitedResourceRow(A, "", SEARCH_NEXT, &row));
  }
  // Mending the file takes a new stamp as well; the rows then return without a restart of agent or
  // server.
  rewriteConfig(path, {"LOCKS 7000", "SERVERNUM 0", "DBSERVERNAME qestra1"}, later + 200);
  ASSERT_TRUE(waitFor([&] { return value("LOCKS") == "7000"; }, 20000));
}

}  // namespace
