// What Windows says about the process's account (see account.h). An
// administrator is a member of the machine's Administrators group; the
// server's own group counts too when the machine or its domain knows it.
#include "platform/security/account.h"

#include <windows.h>

#include <cstdio>

namespace {

int qsTokenHasSid(PSID sid) {
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, sid, &member)) return -1;
  return member ? 1 : 0;
}

}  // namespace

extern "C" int qsAccountComputerName(char* out, size_t size) {
  DWORD n = static_cast<DWORD>(size);
  if (size == 0 || !GetComputerNameA(out, &n)) return -1;
  return 0;
}

extern "C" void qsAccountName(char* out, size_t size) {
  DWORD n = static_cast<DWORD>(size);
  if (size == 0 || !GetUserNameA(out, &n)) std::snprintf(out, size, "%s", "unknown");
}

extern "C" int qsAccountIsAdministrator(const char* group) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins)) {
    int has = qsTokenHasSid(admins);
    FreeSid(admins);
    if (has != 0) return has;
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  char domain[256];
  DWORD domainSize = sizeof domain;
  SID_NAME_USE use;
  if (!LookupAccountNameA(nullptr, group, sid, &sidSize, domain, &domainSize, &use)) return 0;
  return qsTokenHasSid(sid);
}
