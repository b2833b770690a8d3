// qssnmpd's log lines on standard error.
//
// The library points the process's standard error at its own diagnostic log
// once it has set that up, so the host keeps a private copy of the original
// descriptor and writes its lines there: they stay where the operator (or the
// service manager) sees them.
//
// Under systemd, standard error is a journal stream (JOURNAL_STREAM names its
// device and inode); each line then starts with its syslog priority ("<3>"),
// so the journal files errors as errors and warnings as warnings.
#include "host_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {
HostLogLevel threshold = HOST_LOG_INFO;
FILE* out = nullptr;
bool journal = false;
const char* const levelNames[] = {"debug", "info", "warning", "error"};
const char* const journalPrefixes[] = {"<7>", "<6>", "<4>", "<3>"};

// True when descriptor fd is the journal stream the service manager gave us:
// JOURNAL_STREAM is "DEVICE:INODE" of that stream.
bool isJournalStream(int fd) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr || *stream == '\0') return false;
  unsigned long long dev = 0, ino = 0;
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == dev && static_cast<unsigned long long>(st.st_ino) == ino;
}
}  // namespace

void qsHostLogInit(void) {
  const char* debug = std::getenv("QSSNMPD_DEBUG");
  if (debug != nullptr && std::strcmp(debug, "1") == 0) threshold = HOST_LOG_DEBUG;
  if (out != nullptr) return;
  journal = isJournalStream(STDERR_FILENO);
  int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd >= 0) out = fdopen(fd, "w");
  if (out != nullptr) setvbuf(out, nullptr, _IOLBF, 0);
}

void qsHostLog(HostLogLevel level, const char* format, ...) {
  if (level < threshold) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  size_t n = std::strlen(message);
  while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r')) message[--n] = '\0';
  char stamp[32];
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // One fprintf per line: stdio locks the stream, so threads never interleave.
  std::fprintf(out != nullptr ? out : stderr, "%s%s qssnmpd[%d] %s: %s\n", journal ? journalPrefixes[level] : "",
               stamp, static_cast<int>(getpid()), levelNames[level], message);
}
