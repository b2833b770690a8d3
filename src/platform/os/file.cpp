// Path translation and the file calls built on it (see file.h).
#include "platform/os/file.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

// The directory that stands for drive C, without trailing slashes ("" for
// the root).
std::string qsDriveCDirectory() {
  const char* dir = getenv("QS_DRIVE_C");
  // An empty setting counts as unset.
  std::string d = (dir != nullptr && dir[0] != '\0') ? dir : "/";
  for (char& c : d) {
    if (c == '\\') c = '/';
  }
  while (!d.empty() && d.back() == '/') d.pop_back();
  return d;
}

// With QS_DRIVE_C set to "/srv/c/", "C:\TMP" loses its drive, becomes "/TMP" and is appended to
// "/srv/c", giving "/srv/c/TMP".
std::string qsTranslatePath(const char* path) {
  std::string rest = path;
  std::string out;
  bool drive = rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':';
  if (drive) rest.erase(0, 2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (drive) {
    out = qsDriveCDirectory();
    // "C:TMP" has no slash after the drive and gets one here; a bare "C:" becomes the drive
    // directory with a closing slash, never an empty path.
    if (rest.empty() || rest[0] != '/') out += '/';
  }
  out += rest;
  return out;
}

}  // namespace

extern "C" int qsNativePath(const char* path, char* out, size_t outSize) {
  // Emptied first, so each failure below leaves an empty string.
  if (out != nullptr && outSize > 0) out[0] = '\0';
  if (path == nullptr || out == nullptr) return 0;
  std::string p = qsTranslatePath(path);
  // The extra byte is the terminating null: "/TMP" needs outSize 5.
  if (p.size() + 1 > outSize) return 0;
  memcpy(out, p.c_str(), p.size() + 1);
  return 1;
}

extern "C" FILE* qsFopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  // The translated string is a temporary that lives until fopen returns.
  return fopen(qsTranslatePath(path).c_str(), mode);
}

extern "C" int qsGetFileInfo(const char* path, QsFileInfo* info) {
  if (path == nullptr || info == nullptr) return -1;
  struct stat st;
  if (stat(qsTranslatePath(path).c_str(), &st) != 0) return -1;
  info->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
  info->size = static_cast<long long>(st.st_size);
  // The status time also moves when a file's modification time is set back, so the later of the
  // two still shows that change.
  info->changed = static_cast<long long>(st.st_mtime > st.st_ctime ? st.st_mtime : st.st_ctime);
  return 0;
}

namespace {

// Shared by the path and descriptor queries, so their records can be compared field by field.
void qsIdentityOfStatus(const struct stat& st, QsFileIdentity* id) {
  id->isRegular = S_ISREG(st.st_mode) ? 1 : 0;
  id->isLink = S_ISLNK(st.st_mode) ? 1 : 0;
  id->device = static_cast<unsigned long long>(st.st_dev);
  id->inode = static_cast<unsigned long long>(st.st_ino);
  id->size = static_cast<long long>(st.st_size);
  id->modifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
  id->modifiedNanoseconds = st.st_mtim.tv_nsec;
}

}  // namespace

extern "C" int qsGetFileIdentity(const char* path, int followLink, QsFileIdentity* id) {
  if (path == nullptr || id == nullptr) return -1;
  struct stat st;
  // Following a link whose target is missing fails with -1, while lstat still describes the link.
  if ((followLink ? stat(path, &st) : lstat(path, &st)) != 0) return -1;
  qsIdentityOfStatus(st, id);
  return 0;
}

extern "C" int qsGetDescriptorIdentity(int fd, QsFileIdentity* id) {
  if (id == nullptr) return -1;
  struct stat st;
  // The descriptor stays with the file it opened, even after the name has been given to another
  // one.
  if (fstat(fd, &st) != 0) return -1;
  qsIdentityOfStatus(st, id);
  return 0;
}

// Tests the text untranslated, so "C:\TMP" gives 0 here.
extern "C" int qsIsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/' ? 1 : 0; }

extern "C" int qsRename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return rename(qsTranslatePath(from).c_str(), qsTranslatePath(to).c_str());
}

extern "C" int qsRemove(const char* path) {
  if (path == nullptr) return -1;
  // The C library's remove also deletes an empty directory on POSIX.
  return remove(qsTranslatePath(path).c_str());
}
