// The data directory's files on POSIX (see data_file.h): descriptors opened
// with O_NOFOLLOW | O_NONBLOCK, checked with fstat, and read by the engine
// through /proc/self/fd.
#include "platform/esql/data_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The engine reads a checked file through the name /proc/self/fd/N of its
// descriptor. The default file layer resolves the links of a name before it
// opens it, which would look the catalog's path up again, and opens without
// following links, which refuses the descriptor's name. The layer used here
// is the default one with names of that form taken as they are and opened
// as the descriptor's own file; every other name is handled as before.
const char kFdPrefix[] = "/proc/self/fd/";
sqlite3_vfs* qsSqlBaseVfs = nullptr;
sqlite3_vfs qsSqlDescriptorVfs;
sqlite3_syscall_ptr qsSqlBaseOpen = nullptr;

int qsSqlDescriptorOpen(const char* name, int flags, int mode) {
  if (strncmp(name, kFdPrefix, sizeof kFdPrefix - 1) == 0) flags &= ~O_NOFOLLOW;
  return reinterpret_cast<int (*)(const char*, int, int)>(qsSqlBaseOpen)(name, flags, mode);
}

int qsSqlDescriptorFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  if (strncmp(name, kFdPrefix, sizeof kFdPrefix - 1) == 0) {
    if (static_cast<int>(strlen(name)) >= size) return SQLITE_CANTOPEN;
    snprintf(out, static_cast<size_t>(size), "%s", name);
    return SQLITE_OK;
  }
  return qsSqlBaseVfs->xFullPathname(qsSqlBaseVfs, name, size, out);
}

const char* qsSqlVfsName() {
  static const char* name = [] {
    qsSqlBaseVfs = sqlite3_vfs_find(nullptr);
    if (qsSqlBaseVfs == nullptr) return static_cast<const char*>(nullptr);
    qsSqlBaseOpen = qsSqlBaseVfs->xGetSystemCall(qsSqlBaseVfs, "open");
    if (qsSqlBaseOpen == nullptr ||
        qsSqlBaseVfs->xSetSystemCall(qsSqlBaseVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(qsSqlDescriptorOpen)) !=
            SQLITE_OK)
      return static_cast<const char*>(nullptr);
    qsSqlDescriptorVfs = *qsSqlBaseVfs;
    qsSqlDescriptorVfs.zName = "qs-descriptor";
    qsSqlDescriptorVfs.pNext = nullptr;
    qsSqlDescriptorVfs.xFullPathname = qsSqlDescriptorFullPathname;
    return sqlite3_vfs_register(&qsSqlDescriptorVfs, 0) == SQLITE_OK ? qsSqlDescriptorVfs.zName : nullptr;
  }();
  return name;
}

}  // namespace

int qsSqlOpenDataFile(const std::string& dataDir, const std::string& path, QsSqlDataFile* file) {
  *file = QsSqlDataFile();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int e = 0;
  struct stat st;
  struct stat dir;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else if (!S_ISREG(st.st_mode)) {
    e = EINVAL;
  } else if (st.st_uid != geteuid() && st.st_uid != 0 &&
             (stat(dataDir.c_str(), &dir) != 0 || dir.st_uid != st.st_uid)) {
    e = EPERM;
  } else if (qsGetDescriptorIdentity(fd, &file->version) != 0) {
    e = errno;
  }
  if (e != 0) {
    close(fd);
    *file = QsSqlDataFile();
    return e;
  }
  file->fd = fd;
  return 0;
}

void qsSqlCloseDataFile(QsSqlDataFile* file) {
  if (file->fd >= 0) close(file->fd);
  *file = QsSqlDataFile();
}

int qsSqlEngineOpen(const QsSqlDataFile& file, const std::string&, sqlite3** db) {
  std::string through = kFdPrefix + std::to_string(file.fd);
  const char* vfs = qsSqlVfsName();
  if (vfs == nullptr) return SQLITE_ERROR;
  return sqlite3_open_v2(through.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, vfs);
}

long qsSqlReadListenerPid(const std::string& path) {
  struct stat st;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;
  // Only a plain file: a FIFO at the name must not hold the connect.
  char text[32] = {0};
  ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, text, sizeof text - 1) : -1;
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  char* end = nullptr;
  long pid = strtol(text, &end, 10);
  return end == text || pid <= 0 ? 0 : pid;
}
