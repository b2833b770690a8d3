// SQL hosts entries, machine selection, name lists and groups.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "registry/registry_test_env.h"
#include "reglib/reglib_test_util.h"
#include "reglib/sql_hosts_read.h"
#include "reglib/sqlhosts_groups.h"
#include "reglib/vltrreg.h"

namespace {

// Checks SQL hosts entries from single records up to lists, groups and the choice of machine. The
// tests start from the small directory that putDirectory writes through the library, then read,
// list or delete entries and compare statuses and texts. The mode selects reading (1), writing (2)
// or deleting (4), and the key code selects the branch of the registry, 40 for the SQLHOSTS key
// and 46 for the OSAHOSTS key. A null or empty machine name means the local store.
class SqlHosts : public RegistryTestEnv {
 protected:
  // The record is zeroed before the copies, so unused fields are empty texts. The arguments must
  // fit their fields.
  static VltrSqlHostsRecord entry(const char* name, const char* host, const char* service,
                                  const char* protocol, const char* options) {
    VltrSqlHostsRecord r;
    memset(&r, 0, sizeof r);
    strcpy(r.serverName, name);
    strcpy(r.host, host);
    strcpy(r.service, service);
    strcpy(r.protocol, protocol);
    strcpy(r.options, options);
    return r;
  }
  // Servers a, b (no OPTIONS), group g with members b, missing and a.
  void putDirectory() {
    VltrSqlHostsRecord recs[] = {entry("srv_a", "hosta", "9088", "qssoctcp", "k=1"),
                                 entry("srv_b", "hostb", "9089", "qssoctcp", ""),
                                 entry("grp", "", "", "group", "")};
    ASSERT_EQ(VltrRegSqlHostsEx(nullptr, 2, 40, 3, recs), 0);
    // Members are bare subkeys below the group's key and carry no data of their own. "missing" has
    // no entry among the servers, and the order differs from name order, so the group tests can
    // see both effects.
    for (const char* member : {"srv_b", "missing", "srv_a"}) {
      ASSERT_EQ(qsTestPut(HKEY_LOCAL_MACHINE, std::string(QS_SQLHOSTS_PATH "\\grp\\") + member,
                          nullptr, nullptr),
                0);
    }
  }
};

TEST_F(SqlHosts, ArgumentErrors) {
  VltrSqlHostsRecord r = entry("s", "h", "1", "p", "");
  // Each row breaks one argument and leaves the others valid, so a row fails for a single reason.
  const struct {
    int mode, keyCode;
    DWORD count;
    VltrSqlHostsRecord* rec;
  } cases[] = {{3, 40, 1, &r}, {0, 40, 1, &r}, {1, 41, 1, &r}, {1, 5, 1, &r}, {1, 40, 0, &r},
               {1, 40, 1, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(VltrRegSqlHostsEx(nullptr, c.mode, c.keyCode, c.count, c.rec), ERROR_INVALID_PARAMETER)
        << c.mode << " " << c.keyCode << " " << c.count;
  }
  DWORD size = 0;
  EXPECT_EQ(VltrRegSqlHostsEnum(nullptr, 41, nullptr, &size, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegSqlHostsEnum(nullptr, 40, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegGroupsEnum(nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VltrRegNoGroups(nullptr, nullptr), ERROR_INVALID_PARAMETER);
  // No hosts key to read from: -2.
  EXPECT_EQ(VltrRegSqlHostsEx(nullptr, 1, 40, 1, &r), VLTRREG_NO_KEY);
  EXPECT_EQ(VltrRegSqlHostsEnum(nullptr, 46, nullptr, &size, nullptr), VLTRREG_NO_KEY);
  // A server name that is not one subkey.
  VltrSqlHostsRecord nested = entry("a\\b", "h", "1", "p", "");
  EXPECT_EQ(VltrRegSqlHostsEx(nullptr, 2, 40, 1, &nested), ERROR_INVALID_PARAMETER);
}

TEST_F(SqlHosts, WriteReadDeleteEntries) {
  putDirectory();
  VltrSqlHostsRecord recs[2];
  // The fill leaves no NUL in the records, so the texts compared below must have been terminated
  // by the read. Only the server names are input.
  memset(recs, 0x55, sizeof recs);
  strcpy(recs[0].serverName, "srv_a");
  strcpy(recs[1].serverName, "SRV_B");
  ASSERT_EQ(VltrRegSqlHostsEx("", 1, 40, 2, recs), 0);
  EXPECT_STREQ(recs[0].host, "hosta");
  EXPECT_STREQ(recs[0].service, "9088");
  EXPECT_STREQ(recs[0].protocol, "qssoctcp");
  EXPECT_STREQ(recs[0].options, "k=1");
  EXPECT_STREQ(recs[1].host, "hostb");
  EXPECT_STREQ(recs[1].options, "");  // no OPTIONS value
  // An empty options text is not stored as a value, and reading turns the absent value back into
  // an empty text.
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, QS_SQLHOSTS_PATH "\\srv_b", "OPTIONS"), "<none>");

  VltrSqlHostsRecord missing = entry("nosuch", "", "", "", "");
  EXPECT_EQ(VltrRegSqlHostsEx(nullptr, 1, 40, 1, &missing), ERROR_FILE_NOT_FOUND);

  VltrSqlHostsRecord gone[] = {entry("grp", "", "", "", ""), entry("nosuch", "", "", "", "")};
  // Deleting an entry that does not exist is no error, and the group goes although it has member
  // subkeys.
  EXPECT_EQ(VltrRegSqlHostsEx(nullptr, 4, 40, 2, gone), 0);
  EXPECT_EQ(VltrRegSqlHostsEx(nullptr, 1, 40, 1, gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(SqlHosts, ReadingManyEntriesGoesPastOneThatIsMissing) {
  VltrSqlHostsRecord r = entry("srv_a", "", "", "", "");
  EXPECT_EQ(qsRegReadSqlHosts(nullptr, 41, 1, &r, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(qsRegReadSqlHosts(nullptr, 40, 0, &r, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(qsRegReadSqlHosts(nullptr, 40, 1, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(qsRegReadSqlHosts(nullptr, 40, 1, &r, nullptr), VLTRREG_NO_KEY);

  putDirectory();
  VltrSqlHostsRecord recs[] = {entry("srv_a", "", "", "", ""), entry("gone", "", "", "", ""),
                               entry("srv_b", "", "", "", ""), entry("a\\b", "", "", "", "")};
  // The -1 is not an expected result, so a status the call failed to set would be noticed.
  LONG statuses[4] = {-1, -1, -1, -1};
  // The call as a whole succeeds although two names fail. Their reasons are found only in the
  // status array, and the entry after the missing one is still read. VltrRegSqlHostsEx, in
  // contrast, returns the error for a missing entry.
  ASSERT_EQ(qsRegReadSqlHosts("", 40, 4, recs, statuses), 0);
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[1], ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(statuses[2], 0);
  EXPECT_EQ(statuses[3], ERROR_INVALID_PARAMETER);
  EXPECT_STREQ(recs[0].host, "hosta");
  EXPECT_STREQ(recs[0].options, "k=1");
  EXPECT_STREQ(recs[1].host, "");
  EXPECT_STREQ(recs[2].host, "hostb");
  EXPECT_STREQ(recs[2].service, "9089");
}

TEST_F(SqlHosts, ShortFormCutsOptionsAndConvertsOneRecord) {
  VltrSqlHostsRecord longOne = entry("srv_a", "hosta", "9088", "qssoctcp",
                                     "a-long-option-text-of-thirty-chars");
  ASSERT_EQ(VltrRegSqlHostsEx(nullptr, 2, 40, 1, &longOne), 0);
  // Exactly one record of memory: a count above 1 must not reach past it.
  VltrSqlHostsShortRecord* one =
      static_cast<VltrSqlHostsShortRecord*>(malloc(sizeof(VltrSqlHostsShortRecord)));
  memset(one, 0, sizeof *one);
  strcpy(one->serverName, "srv_a");
  // The count of 3 is accepted but only one record is converted, because the block has room for
  // just one.
  ASSERT_EQ(VltrRegSqlHosts(nullptr, 1, 40, 3, one), 0);
  EXPECT_STREQ(one->host, "hosta");
  // A short record keeps 19 characters of options and a NUL, so the 34-character text is cut after
  // "text-".
  EXPECT_EQ(std::string(one->options), "a-long-option-text-");
  EXPECT_EQ(strlen(one->options), 19u);

  strcpy(one->serverName, "srv_c");
  strcpy(one->host, "hostc");
  // The writer must stop at the end of the field by itself. All 20 bytes are stored here, one more
  // than a read would return.
  memset(one->options, 'o', sizeof one->options);  // no NUL in the field
  ASSERT_EQ(VltrRegSqlHosts(nullptr, 2, 46, 1, one), 0);
  EXPECT_EQ(qsTestGet(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\OSAHOSTS\\srv_c", "OPTIONS"),
            std::string(20, 'o'));
  // A count of 0 is still refused, although larger counts have no effect on how much is converted.
  EXPECT_EQ(VltrRegSqlHosts(nullptr, 1, 40, 0, one), ERROR_INVALID_PARAMETER);
  free(one);
}

// A machine that cannot be reached: when the system answers that its
// registry service is unavailable (1722), the local entries are read; any
// other failure to connect ends the call with -2.
TEST_F(SqlHosts, UnreachableMachine) {
  putDirectory();
  HKEY remote = nullptr;
  // The system is asked first because the expected results depend on how it reports an unknown
  // machine.
  LONG reach = RegConnectRegistryA("lost", HKEY_LOCAL_MACHINE, &remote);
  ASSERT_NE(reach, ERROR_SUCCESS) << "a machine named lost answers";
  bool local = reach == RPC_S_SERVER_UNAVAILABLE;
  SCOPED_TRACE("connecting gave " + std::to_string(reach));
  VltrSqlHostsRecord r = entry("srv_a", "", "", "", "");
  EXPECT_EQ(VltrRegSqlHostsEx("lost", 1, 40, 1, &r), local ? 0 : VLTRREG_NO_KEY);
  EXPECT_STREQ(r.host, local ? "hosta" : "");
  char buf[64];
  DWORD size = sizeof buf;
  DWORD count = 0;
  EXPECT_EQ(VltrRegSqlHostsEnum("lost", 40, buf, &size, &count), local ? 0 : VLTRREG_NO_KEY);
  // In the fallback the list holds the three local entries grp, srv_a and srv_b. Otherwise the
  // count stays 0.
  EXPECT_EQ(count, local ? 3u : 0u);
  // The record is made anew, since the read from the lost machine may have filled in the host
  // already.
  r = entry("srv_a", "", "", "", "");
  EXPECT_EQ(VltrRegSqlHostsEx("", 1, 40, 1, &r), 0);
  EXPECT_STREQ(r.host, "hosta");
}

TEST_F(SqlHosts, EmptyMachineFallsBackToLocal) {
  if (!kStoreFiles) GTEST_SKIP() << "needs another machine's registry, which cannot be reached here";
  putDirectory();
  // "far" is reachable but holds no SQL hosts key.
  useMachineStore(machinesDir + "/far.db");
  ASSERT_EQ(qsTestPut(HKEY_LOCAL_MACHINE, "Software\\Other", "x", "1"), 0);
  useMachineStore(machinesDir + "/near.db");
  VltrSqlHostsRecord remote = entry("srv_a", "remotehost", "1", "qssoctcp", "");
  ASSERT_EQ(VltrRegSqlHostsEx(nullptr, 2, 40, 1, &remote), 0);
  // The local store has to be current again before the reads, since the fallback for "far" must
  // find hosta there.
  useMachineStore(machineStore);

  const struct {
    const char* machine;
    const char* host;
  } cases[] = {{"far", "hosta"}, {"near", "remotehost"}};
  for (const auto& c : cases) {
    VltrSqlHostsRecord r = entry("srv_a", "", "", "", "");
    EXPECT_EQ(VltrRegSqlHostsEx(c.machine, 1, 40, 1, &r), 0) << c.machine;
    EXPECT_STREQ(r.host, c.host) << c.machine;
  }
}

TEST_F(SqlHosts, NameListsAndSizeQueries) {
  putDirectory();
  const char want[] = "grp\0srv_a\0srv_b\0";  // 4 + 6 + 6 + 1 = 17 bytes
  char buf[64];
  memset(buf, 'z', sizeof buf);
  const struct {
    char* buffer;
    DWORD size;
    // A null buffer makes the call a size query, so the 50 does not matter. With a buffer, 16 is
    // one byte short and 17 just fits. Each row must report the same needed size and count, and
    // the last rows succeed, so buf holds the list after the loop.
    LONG status;
  } cases[] = {{nullptr, 50, 0}, {buf, 0, ERROR_MORE_DATA}, {buf, 16, ERROR_MORE_DATA},
               {buf, 17, 0}, {buf, 64, 0}};
  for (const auto& c : cases) {
    DWORD size = c.size;
    DWORD count = 0;
    EXPECT_EQ(VltrRegSqlHostsEnum(nullptr, 40, c.buffer, &size, &count), c.status) << c.size;
    EXPECT_EQ(size, sizeof want) << c.size;
    EXPECT_EQ(count, 3u);
  }
  EXPECT_EQ(memcmp(buf, want, sizeof want), 0);

  DWORD size = sizeof buf;
  DWORD count = 0;
  ASSERT_EQ(VltrRegGroupsEnum(nullptr, buf, &size, &count), 0);
  EXPECT_EQ(qsTestNames(buf, size), (std::vector<std::string>{"grp"}));
  EXPECT_EQ(count, 1u);
  // This gives only the number of groups, so it must agree with the count from the list.
  EXPECT_EQ(VltrRegNoGroups(nullptr, &count), 0);
  EXPECT_EQ(count, 1u);

  // A server without PROTOCOL ends the group walk with 2.
  ASSERT_EQ(qsTestPut(HKEY_LOCAL_MACHINE, QS_SQLHOSTS_PATH "\\srv_0", "HOST", "h"), 0);
  size = sizeof buf;
  EXPECT_EQ(VltrRegGroupsEnum(nullptr, buf, &size, &count), ERROR_FILE_NOT_FOUND);
  size = 0;
  EXPECT_EQ(VltrRegGroupsEnum(nullptr, nullptr, &size, &count), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(VltrRegNoGroups(nullptr, &count), ERROR_FILE_NOT_FOUND);

  // A server name longer than 18 characters ends a walk with 234.
  ASSERT_EQ(qsTestPut(HKEY_LOCAL_MACHINE, QS_SQLHOSTS_PATH "\\name_of_nineteen_ch", nullptr, nullptr), 0);
  size = sizeof buf;
  // The status is the one for a small buffer, yet the list would need only 43 of the 64 bytes. The
  // name itself is too long, so a larger buffer does not help.
  EXPECT_EQ(VltrRegSqlHostsEnum(nullptr, 40, buf, &size, &count), ERROR_MORE_DATA);
}

TEST_F(SqlHosts, GroupsAndMembers) {
  putDirectory();
  HKEY hosts = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, QS_SQLHOSTS_PATH, 0, KEY_READ, &hosts), 0);
  EXPECT_TRUE(isSqlHostsGroup(hosts, "GRP"));
  EXPECT_FALSE(isSqlHostsGroup(hosts, "srv_a"));
  EXPECT_FALSE(isSqlHostsGroup(hosts, "nosuch"));
  // The size counts member subkeys, "missing" included, while the member list below yields only
  // the 2 that have an entry.
  EXPECT_EQ(sqlHostsGroupSize(hosts, "grp"), 3);
  EXPECT_EQ(sqlHostsGroupSize(hosts, "srv_a"), 0);

  VltrSqlHostsShortRecord recs[4];
  // The maximum is input and output: it limits the records filled and then holds how many were.
  // With room for 1 only srv_a is returned, the first by name although srv_b was put first. A
  // limit of 0, a plain server and an unknown name give -1 and set it to 0.
  const struct {
    const char* name;
    int max;
    LONG status;
    int filled;
    const char* first;
  } cases[] = {{"grp", 4, 0, 2, "srv_a"}, {"grp", 1, 0, 1, "srv_a"}, {"grp", 0, -1, 0, nullptr},
               {"srv_a", 4, -1, 0, nullptr}, {"nosuch", 4, -1, 0, nullptr}};
  for (const auto& c : cases) {
    int max = c.max;
    memset(recs, 0, sizeof recs);
    EXPECT_EQ(sqlHostsGroupMembers(hosts, c.name, recs, &max), c.status) << c.name << c.max;
    EXPECT_EQ(max, c.filled) << c.name << c.max;
    if (c.first != nullptr) {
      EXPECT_STREQ(recs[0].serverName, c.first);
    }
  }
  // The list is read again because the later rows of the loop have cleared the records.
  int max = 4;
  ASSERT_EQ(sqlHostsGroupMembers(hosts, "grp", recs, &max), 0);
  EXPECT_STREQ(recs[0].host, "hosta");
  EXPECT_STREQ(recs[0].options, "k=1");
  EXPECT_STREQ(recs[1].serverName, "srv_b");  // "missing" is skipped
  EXPECT_STREQ(recs[1].service, "9089");
  RegCloseKey(hosts);
}

}  // namespace
