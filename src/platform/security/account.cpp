// What POSIX says about the process's account (see account.h).
#include "platform/security/account.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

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

}  // namespace

extern "C" void qsAccountName(char* out, size_t size) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  uid_t uid = geteuid();
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    std::snprintf(out, size, "%s", found->pw_name);
  else
    std::snprintf(out, size, "%u", static_cast<unsigned>(uid));  // an account without an entry
}

extern "C" int qsAccountComputerName(char* out, size_t size) {
  if (size == 0 || gethostname(out, size - 1) != 0) return -1;
  out[size - 1] = '\0';
  return 0;
}

extern "C" int qsAccountIsAdministrator(const char* group) {
  if (geteuid() == 0) return 1;
  gid_t gid = 0;
  if (!qsGroupId(group, &gid)) return 0;
  return qsProcessHasGroup(gid);
}
