// File calls on Windows (see file.h). Paths are the system's own: a drive
// is a drive and a backslash a separator, so nothing is translated.
#include "platform/os/file.h"

#include <errno.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

// Puts the ANSI file calls of Windows and the C runtime behind null checks and plain results.
// Identities take one route: a path is opened to a handle, a descriptor is turned into its handle,
// and both end in qsIdentityOfHandle, so results from either can be compared field by field. No
// state is kept between calls.
extern "C" int qsNativePath(const char* path, char* out, size_t outSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
  if (path == nullptr || out == nullptr) return 0;
  size_t n = strlen(path);
  // The terminator must fit too: a path of 259 characters needs an outSize of 260. A longer path
  // leaves out empty instead of cut.
  if (n + 1 > outSize) return 0;
  memcpy(out, path, n + 1);
  return 1;
}

extern "C" FILE* qsFopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return fopen(path, mode);
}

extern "C" int qsGetFileInfo(const char* path, QsFileInfo* info) {
  if (path == nullptr || info == nullptr) return -1;
  struct _stat64 st;
  if (_stat64(path, &st) != 0) return -1;
  info->isDirectory = (st.st_mode & _S_IFDIR) != 0 ? 1 : 0;
  info->size = static_cast<long long>(st.st_size);
  // st_ctime is the creation time here; only the last write counts.
  info->changed = static_cast<long long>(st.st_mtime);
  return 0;
}

namespace {

// The volume serial and file index name the file; the last write time
// (100 ns steps since 1601) and the size tell its version.
int qsIdentityOfHandle(HANDLE h, QsFileIdentity* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    errno = EIO;
    return -1;
  }
  id->isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? 1 : 0;
  id->isRegular = !id->isLink && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
  id->device = info.dwVolumeSerialNumber;
  id->inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id->size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  unsigned long long ticks =
      (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  // 25000000 ticks give 2 seconds and 5000000 * 100 = 500000000 ns. The seconds still count from
  // 1601, so they compare with other identities but not with the changed field of qsGetFileInfo.
  id->modifiedSeconds = static_cast<long long>(ticks / 10000000ULL);
  id->modifiedNanoseconds = static_cast<long>((ticks % 10000000ULL) * 100);
  return 0;
}

}  // namespace

extern "C" int qsGetFileIdentity(const char* path, int followLink, QsFileIdentity* id) {
  if (path == nullptr || id == nullptr) return -1;
  // Backup semantics let CreateFileA open directories as well. The reparse flag opens a link
  // itself; without it the link's target is opened.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    errno = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT : e == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
  }
  int rc = qsIdentityOfHandle(h, id);
  CloseHandle(h);
  return rc;
}

extern "C" int qsGetDescriptorIdentity(int fd, QsFileIdentity* id) {
  if (id == nullptr) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // The handle belongs to the descriptor, so it is not closed here as qsGetFileIdentity closes its
  // own.
  return qsIdentityOfHandle(h, id);
}

extern "C" int qsIsAbsolutePath(const char* path) {
  if (path == nullptr) return 0;
  // "C:\x" and "\\host\share" count as absolute. "C:x" depends on the drive's current directory
  // and "\x" on the current drive, so neither does. Each && stops at the terminator, so a short
  // string is not read past its end.
  bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
               (path[2] == '\\' || path[2] == '/');
  bool share = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  return drive || share ? 1 : 0;
}

// Replaces an existing target, as rename does elsewhere.
extern "C" int qsRename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

extern "C" int qsRemove(const char* path) {
  if (path == nullptr) return -1;
  return remove(path);
}
