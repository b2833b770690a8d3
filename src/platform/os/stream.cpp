// Log streams over POSIX descriptors (see stream.h).
#include "platform/os/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" FILE* qsOpenPlainFileForWrite(const char* path) {
  if (path == nullptr) return nullptr;
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) close(fd);
  return file;
}

extern "C" long long qsStreamSize(FILE* stream) {
  if (stream == nullptr) return -1;
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

extern "C" int qsRedirectStandardError(FILE* stream) {
  if (stream == nullptr) return -1;
  return dup2(fileno(stream), STDERR_FILENO) < 0 ? -1 : 0;
}
