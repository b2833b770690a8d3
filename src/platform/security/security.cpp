// The process's account and its membership of the administrators' group:
// the state and the checks every platform shares; what the system says
// about the account is in account.cpp.
#include "platform/security/security.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/security/account.h"

namespace {

// Guards the state and the ready flag, which qsSecurityInit sets together.
std::mutex qsSecurityLock;
QsSecurityInfo qsSecurityState;
int qsSecurityReady = 0;

bool qsGroupNameUsable(const char* name) {
  size_t n = std::strlen(name);
  // The limit of 32 characters also means that an accepted name fits adminGroup's 64 bytes uncut.
  if (n == 0 || n > 32 || name[0] == '-') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void qsCopyText(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src); }

}  // namespace

extern "C" int qsSecurityInit(void) {
  // Filled in locally and published only at the end, so a failed call leaves the earlier state and
  // flag as they were.
  QsSecurityInfo info;
  std::memset(&info, 0, sizeof(info));
  const char* group = std::getenv("QS_ADMIN_GROUP");
  if (group == nullptr || *group == '\0') group = QS_ADMIN_GROUP_DEFAULT;
  if (!qsGroupNameUsable(group)) return ERROR_INVALID_PARAMETER;
  qsCopyText(info.adminGroup, sizeof(info.adminGroup), group);

  if (qsAccountComputerName(info.computerName, sizeof(info.computerName)) != 0)
    qsCopyText(info.computerName, sizeof(info.computerName), "localhost");
  // Copied after the fallback above, so the domain name also becomes "localhost" when the host
  // name cannot be read.
  qsCopyText(info.domainName, sizeof(info.domainName), info.computerName);
  qsAccountName(info.accountName, sizeof(info.accountName));

  int has = qsAccountIsAdministrator(group);
  if (has < 0) return ERROR_NOT_ENOUGH_MEMORY;
  info.administrator = has;

  std::lock_guard<std::mutex> hold(qsSecurityLock);
  qsSecurityState = info;
  qsSecurityReady = 1;
  return QS_SECURITY_OK;
}

extern "C" int qsIsServerAdministrator(void) {
  int ready;
  {
    // The lock is held only for this read: qsSecurityInit takes the same non-recursive mutex, and
    // calling it with the lock held would deadlock.
    std::lock_guard<std::mutex> hold(qsSecurityLock);
    ready = qsSecurityReady;
  }
  // A failed start-up answers 0, not an administrator, and leaves the flag unset, so the next call
  // tries again.
  if (!ready && qsSecurityInit() != QS_SECURITY_OK) return 0;
  std::lock_guard<std::mutex> hold(qsSecurityLock);
  return qsSecurityState.administrator;
}

extern "C" const QsSecurityInfo* qsSecurityInfo(void) { return &qsSecurityState; }
