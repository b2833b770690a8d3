// The data directory's files on Windows (see data_file.h). A file is opened
// without following a reparse point (a link) at its name and checked on the
// handle; the engine then opens it by name while the checked handle stays
// open (shared for reading and writing, so the server can still replace
// it). File ownership is left to the directory's access control.
#include "platform/esql/data_file.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

namespace {

// The checked handle, or INVALID_HANDLE_VALUE with *error set.
HANDLE qsSqlOpenPlain(const std::string& path, int* error) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    *error = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT : e == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info;
  int e = 0;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) e = EINVAL;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) e = ELOOP;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) e = EINVAL;
  if (e != 0) {
    CloseHandle(h);
    *error = e;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

int qsSqlOpenDataFile(const std::string&, const std::string& path, QsSqlDataFile* file) {
  *file = QsSqlDataFile();
  int e = 0;
  HANDLE h = qsSqlOpenPlain(path, &e);
  if (h == INVALID_HANDLE_VALUE) return e;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return EMFILE;
  }
  if (qsGetDescriptorIdentity(fd, &file->version) != 0) {
    e = errno;
    _close(fd);
    *file = QsSqlDataFile();
    return e;
  }
  file->fd = fd;
  return 0;
}

void qsSqlCloseDataFile(QsSqlDataFile* file) {
  if (file->fd >= 0) _close(file->fd);
  *file = QsSqlDataFile();
}

int qsSqlEngineOpen(const QsSqlDataFile&, const std::string& path, sqlite3** db) {
  return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
}

long qsSqlReadListenerPid(const std::string& path) {
  int e = 0;
  HANDLE h = qsSqlOpenPlain(path, &e);
  if (h == INVALID_HANDLE_VALUE) return 0;
  char text[32] = {0};
  DWORD n = 0;
  BOOL ok = ReadFile(h, text, sizeof text - 1, &n, nullptr);
  CloseHandle(h);
  if (!ok || n == 0) return 0;
  text[n] = '\0';
  char* end = nullptr;
  long pid = strtol(text, &end, 10);
  return end == text || pid <= 0 ? 0 : pid;
}
