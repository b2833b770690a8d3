// The administrators' group test against this process's own groups.
#include "platform/security/security.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks who counts as administrator by setting QS_ADMIN_GROUP, calling qsSecurityInit and only
// then reading qsIsServerAdministrator and qsSecurityInfo. The first two tests run as the current
// account. The last one forks a child that gives up root, so the test process keeps its own
// identity, and the child reports through its exit status: 0 when its checks hold, 10 when the
// change of account failed, otherwise the number of failures.
struct AdminGroupSetting {
  explicit AdminGroupSetting(const char* value) {
    if (value != nullptr)
      setenv("QS_ADMIN_GROUP", value, 1);
    else
      unsetenv("QS_ADMIN_GROUP");
  }
  ~AdminGroupSetting() { unsetenv("QS_ADMIN_GROUP"); }
};

// Uses the effective group id. The name is copied out of the buffer that getgrgid reuses, and is
// empty when the id has no group entry.
std::string qsPrimaryGroupName() {
  struct group* g = getgrgid(getegid());
  return g != nullptr ? g->gr_name : std::string();
}

TEST(Security, AdministratorByGroupSetting) {
  // Must stay alive through the loop, since the table keeps a pointer into it.
  std::string own = qsPrimaryGroupName();
  ASSERT_FALSE(own.empty()) << "this account's primary group has no name";
  // Root is administrator even when the named group does not exist, so the expected answer for
  // that row depends on who runs the test.
  bool root = geteuid() == 0;
  struct Case {
    const char* group;
    int code;
    int administrator;
  } cases[] = {
      {own.c_str(), QS_SECURITY_OK, 1},
      {"qs-no-such-group-here", QS_SECURITY_OK, root ? 1 : 0},
      {nullptr, QS_SECURITY_OK, -1},  // the default: depends on this machine
      {"bad group", ERROR_INVALID_PARAMETER, -1},
      {"-x", ERROR_INVALID_PARAMETER, -1},
      {"a-name-much-longer-than-thirty-two-chars", ERROR_INVALID_PARAMETER, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group == nullptr ? "(default)" : c.group);
    AdminGroupSetting setting(c.group);
    EXPECT_EQ(qsSecurityInit(), c.code);
    // A refused group name ends the row here; the information is compared only after a successful
    // init.
    if (c.code != QS_SECURITY_OK) continue;
    EXPECT_STREQ(qsSecurityInfo()->adminGroup, c.group == nullptr ? QS_ADMIN_GROUP_DEFAULT : c.group);
    // -1 marks an answer that depends on the machine, which is not compared.
    if (c.administrator >= 0) {
      EXPECT_EQ(qsIsServerAdministrator(), c.administrator);
      EXPECT_EQ(qsSecurityInfo()->administrator, c.administrator);
    }
    EXPECT_NE(qsSecurityInfo()->accountName[0], '\0');
    EXPECT_NE(qsSecurityInfo()->computerName[0], '\0');
  }
}

TEST(Security, SupplementaryGroupCounts) {
  gid_t groups[256];
  int n = getgroups(256, groups);
  ASSERT_GE(n, 0);
  for (int i = 0; i < n; ++i) {
    // The effective group would match as the primary one and prove nothing about supplementary
    // groups.
    if (groups[i] == getegid()) continue;
    struct group* g = getgrgid(groups[i]);
    if (g == nullptr) continue;
    AdminGroupSetting setting(g->gr_name);
    ASSERT_EQ(qsSecurityInit(), QS_SECURITY_OK);
    EXPECT_EQ(qsIsServerAdministrator(), 1) << g->gr_name;
    // One named group is enough; the skip below is reached only when the loop finds none.
    return;
  }
  GTEST_SKIP() << "this process has no supplementary group with a name";
}

// Root is always the administrator, so the group test proper runs in a child
// that gives up root for an ordinary account with chosen groups.
int qsCheckAsOrdinaryAccount(gid_t primary, gid_t supplementary, const char* other) {
  // The order matters: setting groups and gid needs root, so setuid comes last. Done first, it
  // would make the other two fail.
  if (setgroups(1, &supplementary) != 0 || setgid(primary) != 0 || setuid(65534) != 0) return 10;
  std::string primaryName = getgrgid(primary)->gr_name;
  std::string supplementaryName = getgrgid(supplementary)->gr_name;
  struct Case {
    const char* group;
    int administrator;
  } cases[] = {
      {primaryName.c_str(), 1},
      {supplementaryName.c_str(), 1},
      {other, 0},
      {"qs-no-such-group-here", 0},
  };
  int failures = 0;
  for (const Case& c : cases) {
    setenv("QS_ADMIN_GROUP", c.group, 1);
    if (qsSecurityInit() != QS_SECURITY_OK || qsIsServerAdministrator() != c.administrator) {
      std::fprintf(stderr, "group %s: want %d\n", c.group, c.administrator);
      ++failures;
    }
  }
  // Either form is accepted, because uid 65534 may or may not have a name on this machine.
  if (std::strcmp(qsSecurityInfo()->accountName, "65534") != 0 && std::strcmp(qsSecurityInfo()->accountName, "nobody") != 0)
    ++failures;
  // At most five, four rows and the account name, so it cannot be confused with the 10 above.
  return failures;
}

TEST(Security, OrdinaryAccountByPrimaryAndSupplementaryGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take on an ordinary account";
  // getgrnam shares one buffer between calls: take each gid at once.
  struct group* g = nullptr;
  // 0 stands for a missing group here, and the check below turns it into a skip.
  gid_t primary = (g = getgrnam("daemon")) != nullptr ? g->gr_gid : 0;
  gid_t supplementary = (g = getgrnam("bin")) != nullptr ? g->gr_gid : 0;
  std::string other = (g = getgrnam("sys")) != nullptr ? g->gr_name : "";
  if (primary == 0 || supplementary == 0 || other.empty()) GTEST_SKIP() << "groups daemon, bin, sys are missing";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child at once, so it neither runs the remaining tests nor flushes output
  // buffers inherited from the parent.
  if (child == 0) _exit(qsCheckAsOrdinaryAccount(primary, supplementary, other.c_str()));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
