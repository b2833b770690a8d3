// Log streams over POSIX descriptors (see stream.h).
#include "platform/os/stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a log file, checks what was opened through the descriptor itself, and wraps the descriptor
// in a stdio stream. The remaining functions go back from a stream to its descriptor with fileno.
extern "C" FILE* qsOpenPlainFileForWrite(const char* path, const char** why) {
  const char* dummy = nullptr;
  if (why == nullptr) why = &dummy;
  if (path == nullptr) {
    *why = "no name";
    return nullptr;
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
  if (fd < 0) {
    *why = errno == ELOOP ? "a symbolic link is at its name" : strerror(errno);
    return nullptr;
  }
  struct stat st;
  const char* refusal = nullptr;
  // These checks ask the open descriptor, not the path, so renaming or replacing the name
  // meanwhile cannot alter the answer. The last branch, reached once the others pass, makes the
  // descriptor blocking again and empties the file.
  if (fstat(fd, &st) != 0) refusal = "its status cannot be read";
  else if (!S_ISREG(st.st_mode)) refusal = "it is not a regular file";
  else if (st.st_nlink != 1) refusal = "it has other links";
  else if (st.st_uid != geteuid()) refusal = "it belongs to another account";
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0)
    refusal = strerror(errno);
  if (refusal != nullptr) {
    *why = refusal;
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "w");
  // Without a stream the descriptor still belongs to this function; otherwise fclose will close
  // it.
  if (file == nullptr) {
    *why = strerror(errno);
    close(fd);
  }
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

extern "C" int qsStreamIsTerminal(FILE* stream) { return stream != nullptr && isatty(fileno(stream)) ? 1 : 0; }
