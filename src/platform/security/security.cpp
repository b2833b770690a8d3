// The process's account and its membership of the administrators' group.
#include "platform/security/security.h"

#include <errno.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

pthread_mutex_t qsSecurityLock = PTHREAD_MUTEX_INITIALIZER;
QsSecurityInfo qsSecurityState;
int qsSecurityReady = 0;

bool qsGroupNameUsable(const char* name) {
  size_t n = std::strlen(name);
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

// The gid of a group, or false when the machine has no such group.
bool qsGroupId(const char* name, gid_t* gid) {
  struct group entry;
  struct group* found = nullptr;
  // A group with many members needs a bigger buffer than most.
  for (size_t size = 16384; size <= (16u << 20); size *= 4) {
    std::vector<char> buf(size);
    int rc = getgrnam_r(name, &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE) continue;
    if (rc != 0 || found == nullptr) return false;
    *gid = found->gr_gid;
    return true;
  }
  return false;
}

// Whether the process has the group among its effective and supplementary
// groups. -1 when the groups cannot be read.
int qsProcessHasGroup(gid_t gid) {
  if (getegid() == gid) return 1;
  int count = getgroups(0, nullptr);
  if (count < 0) return -1;
  std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
  count = getgroups(static_cast<int>(groups.size()), groups.data());
  if (count < 0) return -1;
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return 1;
  }
  return 0;
}

void qsAccountName(char* out, size_t size) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  uid_t uid = geteuid();
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    qsCopyText(out, size, found->pw_name);
  else
    std::snprintf(out, size, "%u", static_cast<unsigned>(uid));  // an account without an entry
}

}  // namespace

extern "C" int qsSecurityInit(void) {
  QsSecurityInfo info;
  std::memset(&info, 0, sizeof(info));
  const char* group = std::getenv("QS_ADMIN_GROUP");
  if (group == nullptr || *group == '\0') group = QS_ADMIN_GROUP_DEFAULT;
  if (!qsGroupNameUsable(group)) return ERROR_INVALID_PARAMETER;
  qsCopyText(info.adminGroup, sizeof(info.adminGroup), group);

  if (gethostname(info.computerName, sizeof(info.computerName) - 1) != 0)
    qsCopyText(info.computerName, sizeof(info.computerName), "localhost");
  qsCopyText(info.domainName, sizeof(info.domainName), info.computerName);
  qsAccountName(info.accountName, sizeof(info.accountName));

  if (geteuid() == 0) {
    info.administrator = 1;
  } else {
    gid_t gid = 0;
    if (qsGroupId(group, &gid)) {
      int has = qsProcessHasGroup(gid);
      if (has < 0) return ERROR_NOT_ENOUGH_MEMORY;
      info.administrator = has;
    }
  }

  pthread_mutex_lock(&qsSecurityLock);
  qsSecurityState = info;
  qsSecurityReady = 1;
  pthread_mutex_unlock(&qsSecurityLock);
  return QS_SECURITY_OK;
}

extern "C" int qsIsServerAdministrator(void) {
  pthread_mutex_lock(&qsSecurityLock);
  int ready = qsSecurityReady;
  pthread_mutex_unlock(&qsSecurityLock);
  if (!ready && qsSecurityInit() != QS_SECURITY_OK) return 0;
  pthread_mutex_lock(&qsSecurityLock);
  int administrator = qsSecurityState.administrator;
  pthread_mutex_unlock(&qsSecurityLock);
  return administrator;
}

extern "C" const QsSecurityInfo* qsSecurityInfo(void) { return &qsSecurityState; }
