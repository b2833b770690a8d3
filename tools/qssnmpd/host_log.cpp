// qssnmpd's log lines on standard error.
#include "host_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {
HostLogLevel threshold = HOST_LOG_INFO;
const char* const levelNames[] = {"debug", "info", "warning", "error"};
}  // namespace

void qsHostLogInit(void) {
  const char* debug = std::getenv("QSSNMPD_DEBUG");
  if (debug != nullptr && std::strcmp(debug, "1") == 0) threshold = HOST_LOG_DEBUG;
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
  std::fprintf(stderr, "%s qssnmpd[%d] %s: %s\n", stamp, static_cast<int>(getpid()), levelNames[level], message);
}
