// The owner and mode check of named objects found under the IPC prefix.
#include "platform/security/object_owner.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/security/security.h"

namespace {

// Holds the reason text that the checks below write and qsObjectRefusal returns by pointer. Each
// thread has its own buffer, so checks running in parallel cannot mix their reasons. A later
// refusal in the same thread overwrites the text, while a successful check leaves the old one
// standing until qsClearObjectRefusal. snprintf cuts a longer reason to 511 characters.
thread_local char refusal[512];

std::string qsUserName(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return "no account";
}

std::string qsGroupName(gid_t gid) {
  struct group entry;
  struct group* found = nullptr;
  std::vector<char> buf(16384);
  if (getgrgid_r(gid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return "no group";
}

// Unset and empty both select the default, the same rule qsSecurityInit applies, so both files
// judge by one group. The environment is read anew on each call.
const char* qsAdminGroupName() {
  const char* group = std::getenv("QS_ADMIN_GROUP");
  return group == nullptr || *group == '\0' ? QS_ADMIN_GROUP_DEFAULT : group;
}

// The administrators' group's gid and members, or false when the machine
// has no such group (a group with many members needs a bigger buffer).
bool qsAdminGroup(gid_t* gid, std::vector<std::string>* members) {
  struct group entry;
  struct group* found = nullptr;
  // The buffer grows fourfold from 16384 bytes to 16777216, which is the limit itself, so there
  // are at most six attempts. Only ERANGE leads to another one.
  for (size_t size = 16384; size <= (16u << 20); size *= 4) {
    std::vector<char> buf(size);
    int rc = getgrnam_r(qsAdminGroupName(), &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE) continue;
    if (rc != 0 || found == nullptr) return false;
    *gid = found->gr_gid;
    // The names are copied because gr_mem points into buf, which is freed on return.
    for (char** m = found->gr_mem; m != nullptr && *m != nullptr; ++m) members->push_back(*m);
    return true;
  }
  return false;
}

// Whether the account uid has the administrators' group as its own group or
// is listed among its members.
bool qsOwnerIsAdministrator(uid_t uid) {
  gid_t gid = 0;
  std::vector<std::string> members;
  if (!qsAdminGroup(&gid, &members)) return false;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) return false;
  // The primary group needs its own test: an account's group from the passwd entry is often not
  // repeated in that group's member list.
  if (found->pw_gid == gid) return true;
  for (const std::string& m : members) {
    if (m == found->pw_name) return true;
  }
  return false;
}

// Groups whose members may write an object we trust: root's, this
// process's own and the administrators'.
bool qsGroupMayWrite(gid_t gid) {
  // These two comparisons come first because they need no look at the group database.
  if (gid == 0 || gid == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i) {
      if (groups[static_cast<size_t>(i)] == gid) return true;
    }
  }
  gid_t admin = 0;
  std::vector<std::string> members;
  return qsAdminGroup(&admin, &members) && admin == gid;
}

std::string qsOwnerText(const struct stat* st) {
  char text[256];
  // The mask drops the file type bits, so a regular file with st_mode 0100660 is shown as mode
  // 0660.
  std::snprintf(text, sizeof text, "owner uid %u (%s), group %u (%s), mode %04o", static_cast<unsigned>(st->st_uid),
                qsUserName(st->st_uid).c_str(), static_cast<unsigned>(st->st_gid), qsGroupName(st->st_gid).c_str(),
                static_cast<unsigned>(st->st_mode & 07777));
  return text;
}

}  // namespace

// Tests the file type, then the owner, then the mode. The first test that fails writes the reason
// and ends the check.
extern "C" int qsTrustObjectStatus(const struct stat* st, const char* posixName) {
  uid_t me = geteuid();
  if (!S_ISREG(st->st_mode)) {
    std::snprintf(refusal, sizeof refusal, "refusing %s: it is not a shared-memory object (%s)", posixName,
                  qsOwnerText(st).c_str());
    return 0;
  }
  // The administrators' group is looked up only when the owner is neither this account nor root.
  if (st->st_uid != me && st->st_uid != 0 && !qsOwnerIsAdministrator(st->st_uid)) {
    std::snprintf(refusal, sizeof refusal,
                  "refusing %s: its owner is not this process's account, root or a member of %s (%s)", posixName,
                  qsAdminGroupName(), qsOwnerText(st).c_str());
    return 0;
  }
  // Mode 0666 is refused whatever the group, 0660 depends on qsGroupMayWrite, and 0640 passes
  // without asking about the group.
  if ((st->st_mode & S_IWOTH) != 0 || ((st->st_mode & S_IWGRP) != 0 && !qsGroupMayWrite(st->st_gid))) {
    std::snprintf(refusal, sizeof refusal, "refusing %s: its mode lets other accounts write it (%s)", posixName,
                  qsOwnerText(st).c_str());
    return 0;
  }
  return 1;
}

extern "C" int qsTrustObject(int fd, const char* posixName) {
  struct stat st;
  // The status is read from the open descriptor, not from the name, so it describes the object
  // actually opened even if the name has since been given to another.
  if (fstat(fd, &st) != 0) {
    std::snprintf(refusal, sizeof refusal, "refusing %s: its owner cannot be read (%s)", posixName,
                  std::strerror(errno));
    return 0;
  }
  return qsTrustObjectStatus(&st, posixName);
}

extern "C" void qsNoteObjectOpenFailure(const char* posixName, int error) {
  // Shared-memory names live in /dev/shm on Linux; the status is only
  // there to name whose object it is.
  std::string path = std::string("/dev/shm") + posixName;
  struct stat st;
  // The open's error arrives as a parameter because this stat may itself change errno. When it
  // fails, the reason is written without owner and mode.
  if (stat(path.c_str(), &st) == 0) {
    std::snprintf(refusal, sizeof refusal, "cannot open %s: %s (%s)", posixName, std::strerror(error),
                  qsOwnerText(&st).c_str());
  } else {
    std::snprintf(refusal, sizeof refusal, "cannot open %s: %s", posixName, std::strerror(error));
  }
}

extern "C" void qsObjectGroupName(const char* posixName, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  // Set before the lookup, so that a null name or a failed stat leaves an empty string.
  out[0] = '\0';
  struct stat st;
  if (posixName == nullptr || stat((std::string("/dev/shm") + posixName).c_str(), &st) != 0) return;
  std::snprintf(out, outSize, "%s", qsGroupName(st.st_gid).c_str());
}

extern "C" const char* qsObjectRefusal(void) { return refusal; }

extern "C" void qsClearObjectRefusal(void) { refusal[0] = '\0'; }
