// Log streams over Windows file handles (see stream.h).
#include "platform/os/stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <io.h>
#include <windows.h>

#include <aclapi.h>

namespace {

// Whether the file's owner is the process's account (or, for an account in
// the Administrators group, that group, which owns what its members create).
// A file whose owner cannot be read is taken: the file system keeps none.
bool qsOwnedByProcess(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return true;
  bool own = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    BYTE buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
      own = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
    CloseHandle(token);
  }
  if (!own) {
    BOOL member = FALSE;
    own = IsWellKnownSid(owner, WinBuiltinAdministratorsSid) && CheckTokenMembership(nullptr, owner, &member) && member;
  }
  LocalFree(descriptor);
  return own;
}

// Why CreateFile failed, in the C library's words where the system's error
// has a counterpart there, so that a log that cannot be opened gives the
// same reason on every platform.
const char* openFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return "access is denied";
    default:
      return "it cannot be opened";
  }
}

}  // namespace

extern "C" FILE* qsOpenPlainFileForWrite(const char* path, const char** why) {
  const char* dummy = nullptr;
  if (why == nullptr) why = &dummy;
  if (path == nullptr) {
    *why = "no name";
    return nullptr;
  }
  // A reparse point (a link) at the name is opened itself, not followed, and
  // then refused below as not a plain file.
  HANDLE h = CreateFileA(path, GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = openFailure(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const char* refusal = nullptr;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) refusal = "its status cannot be read";
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) refusal = "a link is at its name";
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) refusal = "it is not a regular file";
  else if (info.nNumberOfLinks != 1) refusal = "it has other links";
  else if (!qsOwnedByProcess(h)) refusal = "it belongs to another account";
  else if (!SetEndOfFile(h)) refusal = "it cannot be truncated";
  if (refusal != nullptr) {
    *why = refusal;
    CloseHandle(h);
    return nullptr;
  }
  // Binary: the log holds the same bytes as on every platform (lines end in
  // "\n"), so its size and rotation point are the same too.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    *why = "no descriptor is free";
    CloseHandle(h);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "w");
  if (file == nullptr) {
    *why = "no stream is free";
    _close(fd);
  }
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

extern "C" int qsStreamIsTerminal(FILE* stream) {
  if (stream == nullptr) return 0;
  // _isatty is true for every character device, NUL among them.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? 1 : 0;
}
