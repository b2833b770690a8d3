// The server administrators' check on Windows: a member of the machine's
// Administrators group, or of the group QS_ADMIN_GROUP names, as the
// process's token shows it; and what the start-up makes of the answer, the
// access it asks for on the server's memory. Wine runs every program as one
// administrator, so an ordinary account is stood in for by a token without
// the Administrators group, put on the test's thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "oslib/nt_shm.h"
#include "platform/security/security.h"
#include "support/test_env.h"

namespace {

struct AdminGroupSetting {
  explicit AdminGroupSetting(const char* value) { qsTestSetEnv("QS_ADMIN_GROUP", value); }
  ~AdminGroupSetting() { qsTestSetEnv("QS_ADMIN_GROUP", nullptr); }
};

// What the system itself says of the calling thread's token: 1 when it
// has the group of the well-known or looked-up name, 0 when not, -1 when
// the question cannot be answered.
int tokenHas(const char* group) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  char domain[256];
  DWORD domainSize = sizeof domain;
  SID_NAME_USE use;
  BOOL member = FALSE;
  if (!LookupAccountNameA(nullptr, group, sid, &sidSize, domain, &domainSize, &use) ||
      !CheckTokenMembership(nullptr, sid, &member))
    return -1;
  return member ? 1 : 0;
}

// While it lives, the creating thread runs as this process's account with
// the Administrators group for denying only: an ordinary account that
// keeps its other groups (Users among them).
class OrdinaryAccount {
 public:
  OrdinaryAccount() {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &process))
      return;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    SID_AND_ATTRIBUTES deny = {admins, 0};
    HANDLE restricted = nullptr;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size) &&
        CreateRestrictedToken(process, 0, 1, &deny, 0, nullptr, 0, nullptr, &restricted) &&
        DuplicateToken(restricted, SecurityImpersonation, &token_))
      active_ = SetThreadToken(nullptr, token_) != FALSE;
    if (restricted != nullptr) CloseHandle(restricted);
    CloseHandle(process);
  }
  ~OrdinaryAccount() {
    if (active_) RevertToSelf();
    if (token_ != nullptr) CloseHandle(token_);
  }
  OrdinaryAccount(const OrdinaryAccount&) = delete;
  OrdinaryAccount& operator=(const OrdinaryAccount&) = delete;
  bool active() const { return active_; }

 private:
  HANDLE token_ = nullptr;
  bool active_ = false;
};

struct GroupCase {
  const char* group;  // QS_ADMIN_GROUP; null: the default
  int administrator;
};

void expectAdministrator(const GroupCase& c) {
  SCOPED_TRACE(c.group == nullptr ? "(default)" : c.group);
  AdminGroupSetting setting(c.group);
  ASSERT_EQ(qsSecurityInit(), QS_SECURITY_OK);
  EXPECT_EQ(qsIsServerAdministrator(), c.administrator);
  EXPECT_EQ(qsSecurityInfo()->administrator, c.administrator);
  EXPECT_STREQ(qsSecurityInfo()->adminGroup, c.group == nullptr ? QS_ADMIN_GROUP_DEFAULT : c.group);
}

TEST(SecurityWin32, AnAdministratorOfTheMachineIsTheServersWhateverTheGroup) {
  ASSERT_EQ(tokenHas("Administrators"), 1) << "this test expects to run as an administrator, as wine does";
  for (const GroupCase& c : {GroupCase{nullptr, 1}, GroupCase{"qs-no-such-group-here", 1}, GroupCase{"Guests", 1}})
    expectAdministrator(c);

  char account[256];
  DWORD size = sizeof account;
  ASSERT_TRUE(GetUserNameA(account, &size));
  char computer[256];
  size = sizeof computer;
  ASSERT_TRUE(GetComputerNameA(computer, &size));
  EXPECT_STREQ(qsSecurityInfo()->accountName, account);
  EXPECT_STREQ(qsSecurityInfo()->computerName, computer);
  EXPECT_STREQ(qsSecurityInfo()->domainName, computer);

  // A setting that names no usable group refuses the start-up, here as on POSIX.
  for (const char* bad : {"Power Users", "BUILTIN\\Users", "-x", "a-name-much-longer-than-thirty-two-chars"}) {
    AdminGroupSetting setting(bad);
    EXPECT_EQ(qsSecurityInit(), ERROR_INVALID_PARAMETER) << bad;
  }
}

TEST(SecurityWin32, AnOrdinaryAccountIsTheServersByItsGroupOnly) {
  OrdinaryAccount ordinary;
  ASSERT_TRUE(ordinary.active()) << "no restricted token: " << GetLastError();
  ASSERT_EQ(tokenHas("Administrators"), 0);
  ASSERT_EQ(tokenHas("Users"), 1);
  ASSERT_EQ(tokenHas("Guests"), 0);
  const GroupCase cases[] = {
      {"Users", 1},                   // a group of the token
      {"Guests", 0},                  // a group of the machine, not of the token
      {"qs-no-such-group-here", 0},   // no such group
      {nullptr, 0},                   // the default, qestra-admin, which this machine lacks
  };
  for (const GroupCase& c : cases) expectAdministrator(c);
}

// The server's piece of memory, made by the test as the server makes it,
// with an access list that lets only Administrators write it.
class ServerPiece {
 public:
  explicit ServerPiece(int key) {
    char name[16];
    ntShmPieceName(key, name, sizeof name);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    // Administrators: all; everybody: map for reading and query.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;GA;;;BA)(A;;0x5;;;WD)", SDDL_REVISION_1,
                                                              &sa.lpSecurityDescriptor, nullptr))
      return;
    handle_ = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 65536, name);
    LocalFree(sa.lpSecurityDescriptor);
  }
  ~ServerPiece() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  ServerPiece(const ServerPiece&) = delete;
  ServerPiece& operator=(const ServerPiece&) = delete;
  bool made() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

// The protection of the agent's view of the piece, as the start-up would map
// it after setting the write access from the check; 0 when it cannot be
// opened or mapped, with the error in *error.
DWORD mappedProtection(int key, int* error) {
  ntShmSetWriteAccess(qsIsServerAdministrator() ? 1 : 0);
  int id = ntShmGet(key, 0, error);
  if (id < 0) return 0;
  void* view = ntShmAt(id, nullptr, error);
  if (view == nullptr) return 0;
  MEMORY_BASIC_INFORMATION info;
  DWORD protection = VirtualQuery(view, &info, sizeof info) == sizeof info ? info.Protect : 0;
  ntShmDt(view, error);
  return protection;
}

TEST(SecurityWin32, TheServersMemoryIsOpenedForWritingOnlyByItsAdministrator) {
  const int key = ntShmFirstKey(41);
  ServerPiece piece(key);
  ASSERT_TRUE(piece.made()) << GetLastError();
  AdminGroupSetting setting(nullptr);
  int error = 0;
  ASSERT_EQ(qsSecurityInit(), QS_SECURITY_OK);
  EXPECT_EQ(mappedProtection(key, &error), static_cast<DWORD>(PAGE_READWRITE)) << error;
  {
    OrdinaryAccount ordinary;
    ASSERT_TRUE(ordinary.active());
    // Asking for writing as an ordinary account is refused by the piece's
    // access list: the check is what lets the agent read it at all.
    ntShmSetWriteAccess(1);
    EXPECT_LT(ntShmGet(key, 0, &error), 0);
    EXPECT_EQ(error, NT_SHM_EACCES);
    ASSERT_EQ(qsSecurityInit(), QS_SECURITY_OK);
    error = 0;
    EXPECT_EQ(mappedProtection(key, &error), static_cast<DWORD>(PAGE_READONLY)) << error;
  }
  ASSERT_EQ(qsSecurityInit(), QS_SECURITY_OK);
}

}  // namespace
