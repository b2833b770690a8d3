// Log streams over Windows file handles (see stream.h).
#include "platform/os/stream.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

extern "C" FILE* qsOpenPlainFileForWrite(const char* path) {
  if (path == nullptr) return nullptr;
  // A reparse point (a link) at the name is opened itself, not followed, and
  // then refused below as not a plain file.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      info.nNumberOfLinks != 1 || !SetEndOfFile(h)) {
    CloseHandle(h);
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "w");
  if (file == nullptr) _close(fd);
  return file;
}

extern "C" long long qsStreamSize(FILE* stream) {
  if (stream == nullptr) return -1;
  long long size = _filelengthi64(_fileno(stream));
  return size < 0 ? -1 : size;
}

extern "C" int qsRedirectStandardError(FILE* stream) {
  if (stream == nullptr) return -1;
  if (_dup2(_fileno(stream), _fileno(stderr)) != 0) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  if (h != INVALID_HANDLE_VALUE) SetStdHandle(STD_ERROR_HANDLE, h);
  return 0;
}
