// qsSqlHostTable rows: the refresh copies the registry's SQL hosts entries
// in enumeration order, and the getter finds each by its number, through an
// index that every refresh rebuilds with the list.
#include <string.h>

#include <string>
#include <vector>

#include "qssnmpapi/rows.h"
#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"
#include "monitor_fixture.h"

namespace qstest {
namespace {

const int kApplIndex = QS_APPL_INDEX(0);

class SqlHostRowsTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    qsTestSetEnv("QS_REGISTRY", (dir_ + "/machine.db").c_str());
    qsTestSetEnv("QS_USER_REGISTRY", (dir_ + "/user.db").c_str());
    clear();
  }
  void TearDown() override {
    // Before the directory goes: opening the store there would make it again.
    clear();
    MonitorTest::TearDown();
    qsTestSetEnv("QS_REGISTRY", nullptr);
    qsTestSetEnv("QS_USER_REGISTRY", nullptr);
  }

  // Removes every SQL hosts entry: the store made here starts empty, but
  // where the registry is the system's it may hold entries of its own.
  static void clear() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\SQLHOSTS", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
      return;
    char name[256];
    DWORD size = sizeof name;
    while (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      if (RegDeleteKeyA(key, name) != ERROR_SUCCESS) break;
      size = sizeof name;
    }
    RegCloseKey(key);
  }

  static void write(const char* server, const char* host) {
    VltrSqlHostsRecord r;
    memset(&r, 0, sizeof r);
    snprintf(r.serverName, sizeof r.serverName, "%s", server);
    snprintf(r.host, sizeof r.host, "%s", host);
    snprintf(r.service, sizeof r.service, "svc_%s", server);
    snprintf(r.protocol, sizeof r.protocol, "qssoctcp");
    ASSERT_EQ(0, VltrRegSqlHostsEx(nullptr, VLTRREG_WRITE, VLTRREG_KEY_SQLHOSTS, 1, &r));
  }
  static void remove(const char* server) {
    VltrSqlHostsRecord r;
    memset(&r, 0, sizeof r);
    snprintf(r.serverName, sizeof r.serverName, "%s", server);
    ASSERT_EQ(0, VltrRegSqlHostsEx(nullptr, VLTRREG_DELETE, VLTRREG_KEY_SQLHOSTS, 1, &r));
  }

  // The server name of the row a search gives, or "" when none.
  static std::string rowOf(int number, int searchType, int applIndex = kApplIndex) {
    qsSqlHostRow row;
    memset(&row, 0, sizeof row);
    if (QsGetSqlHostRow(applIndex, number, searchType, &row) != 1) return "";
    return std::to_string(row.number) + ":" + row.qsSqlHostServerName;
  }
};

TEST_F(SqlHostRowsTest, RowsFollowTheEnumerationOrderAndEachRefreshRebuildsThem) {
  write("zulu", "hz");
  write("alpha", "ha");
  write("mike", "hm");
  publish();
  newServer();
  ASSERT_EQ(QS_STATUS_UP, sib()->status);

  struct {
    int number;
    int search;
    const char* want;
  } cases[] = {
      {1, SEARCH_EXACT, "1:alpha"}, {2, SEARCH_EXACT, "2:mike"}, {3, SEARCH_EXACT, "3:zulu"},
      {0, SEARCH_EXACT, ""},        {4, SEARCH_EXACT, ""},       {-5, SEARCH_EXACT, ""},
      {0, SEARCH_NEXT, "1:alpha"},  {-1, SEARCH_NEXT, "1:alpha"}, {3, SEARCH_NEXT, "3:zulu"},
      {4, SEARCH_NEXT, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + (c.search == SEARCH_EXACT ? " exact" : " next"));
    EXPECT_EQ(c.want, rowOf(c.number, c.search));
  }
  // Before the server's application index a NEXT starts at the first row.
  EXPECT_EQ("1:alpha", rowOf(7, SEARCH_NEXT, kApplIndex - 1));

  qsSqlHostRow row;
  ASSERT_EQ(1, QsGetSqlHostRow(kApplIndex, 2, SEARCH_EXACT, &row));
  EXPECT_STREQ("hm", row.qsSqlHostName);
  EXPECT_STREQ("svc_mike", row.qsSqlHostServiceName);
  EXPECT_STREQ("qssoctcp", row.qsSqlHostNetType);
  EXPECT_EQ(kApplIndex, row.applIndex);

  remove("alpha");
  write("bravo", "hb");
  write("yankee", "hy");
  qsRefreshSqlHosts(0);
  std::vector<std::string> rows;
  for (int n = 1; n <= 5; ++n) rows.push_back(rowOf(n, SEARCH_EXACT));
  EXPECT_EQ(rows, (std::vector<std::string>{"1:bravo", "2:mike", "3:yankee", "4:zulu", ""}));

  qsFreeSqlHostTable(0);
  EXPECT_EQ("", rowOf(1, SEARCH_EXACT));
  EXPECT_EQ("", rowOf(0, SEARCH_NEXT));
}

TEST_F(SqlHostRowsTest, NoEntriesGiveAnEmptyTable) {
  publish();
  newServer();
  EXPECT_EQ("", rowOf(0, SEARCH_NEXT));
  EXPECT_EQ("", rowOf(1, SEARCH_EXACT));
}

// A server name longer than 18 characters does not fit the entries: it is
// passed over with one line, and the entries before and after it stay.
TEST_F(SqlHostRowsTest, AServerNameTooLongIsPassedOverAndTheOthersStay) {
  write("alpha", "ha");
  write("zulu", "hz");
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\SQLHOSTS\\mike_with_a_long_name_2",
                                           0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  publish();
  newServer();
  qsRefreshSqlHosts(0);
  std::vector<std::string> rows;
  for (int n = 1; n <= 3; ++n) rows.push_back(rowOf(n, SEARCH_EXACT));
  EXPECT_EQ(rows, (std::vector<std::string>{"1:alpha", "2:zulu", ""}));
  EXPECT_EQ(1, logCount("qsRefreshSqlHosts - The SQL hosts entry mike_with_a_long_name_2 is passed over: its name is "
                        "longer than 18 characters.\n"))
      << log();
}

}  // namespace
}  // namespace qstest
