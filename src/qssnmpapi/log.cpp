/*
** The diagnostic log. One file per monitored server, opened by the first
** message that passes the threshold after qsTraceInit, written unbuffered,
** with the process's standard error redirected into it so that whatever the
** libraries inside the process print lands beside our own lines. The file
** is opened without following links and only when it is a regular file
** (see openLogFile); anything else at its name sends the log to standard
** error instead.
**
** A message is four pieces: a time-stamp line when the clock has moved on
** to another second since the last one, "%s%s:  " with that stamp (or "")
** and the level's five-character name, the message, and one newline.
**
** While the threshold is above LOG_DEBUG the file is rotated to one ".old"
** generation once it holds 205,824 bytes (more than 200 KiB in whole KiB);
** a debugging log is never rotated.
**
** Whole qsTrace calls are serialised by one recursive lock: rotation closes
** the stream another thread might be writing to, and the stamp state is
** shared. The lock is recursive because the fallback's "Cannot open" message
** is itself written through qsTrace.
*/
#include "qssnmpapi/qstrace.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/stream.h"

namespace {

const size_t kNameSize = 256;      /* 255 characters and the terminator */
const size_t kOldNameSize = 512;
const long kRotateKiB = 200;       /* rotate when size / 1024 > this */

std::recursive_mutex logLock;
char fileName[kNameSize];
FILE* stream = nullptr;
time_t lastStampTime = 0;
char oldName[kOldNameSize];

const char* const dayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* The first severity bit that is set names the level. */
const char* levelName(int level) {
  static const struct {
    int bit;
    const char* name;
  } names[] = {{LOG_FATAL, "FATAL"}, {LOG_MAJOR, "MAJOR"}, {LOG_WARN, "WARN "},
               {LOG_INFO, "INFO "},  {LOG_DEBUG, "DEBUG"}, {LOG_DUMP, "DUMP "}};
  for (const auto& n : names) {
    if (level & n.bit) return n.name;
  }
  return "ERROR";
}

/* Rotation only ever closes the file we opened: the standard-error fallback
** is not ours to close. */
void rotateIfFull(void) {
  if (__atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED) <= LOG_DEBUG || fileName[0] == '\0' || stream == nullptr || stream == stderr) return;
  long long size = qsStreamSize(stream);
  if (size < 0 || size / 1024 <= kRotateKiB) return;
  fclose(stream);
  stream = nullptr;
  snprintf(oldName, sizeof oldName, "%s.old", fileName);
  qsRemove(oldName);
  qsRename(fileName, oldName);
}

/* Opens the log, truncated, refusing links and anything but a plain file
** at its name: the default directory is shared (see stream.h). */
FILE* openLogFile(const char* name) {
  char path[kOldNameSize];
  if (!qsNativePath(name, path, sizeof path)) return nullptr;
  return qsOpenPlainFileForWrite(path);
}

void openIfClosed(void) {
  if (stream != nullptr) return;
  if (fileName[0] != '\0') {
    stream = openLogFile(fileName);
    if (stream != nullptr) {
      setvbuf(stream, nullptr, _IONBF, 0);
      fflush(stderr);
      qsRedirectStandardError(stream);
      return;
    }
  }
  stream = stderr;
  qsTrace(LOG_INFO, "Cannot open %s", fileName[0] != '\0' ? fileName : "Trace File.");
}

/* The local time as "Www Mmm DD HH:MM:SS YYYY\n", with English names
** whatever the locale; empty when the clock is still in the last stamp's
** second. */
void stampText(char* out, size_t size) {
  out[0] = '\0';
  time_t now = time(nullptr);
  if (now == lastStampTime) return;
  lastStampTime = now;
  struct tm local;
  if (!qsLocalTime(now, &local)) return;
  snprintf(out, size, "%.3s %.3s %02d %02d:%02d:%02d %04d\n", dayNames[local.tm_wday % 7],
           monthNames[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           local.tm_year + 1900);
}

}  // namespace

int qsTraceThreshold = LOG_WARN;

extern "C" void qsTraceInit(const char* name, int newThreshold) {
  logLock.lock();
  __atomic_store_n(&qsTraceThreshold, newThreshold, __ATOMIC_RELAXED);
  snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
  logLock.unlock();
}

extern "C" void qsTraceWrite(int level, const char* format, ...) {
  if (level < __atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED)) return;
  logLock.lock();
  rotateIfFull();
  openIfClosed();
  char stamp[64];
  stampText(stamp, sizeof stamp);
  fprintf(stream, "%s%s:  ", stamp, levelName(level));
  va_list args;
  va_start(args, format);
  vfprintf(stream, format, args);
  va_end(args);
  fputc('\n', stream);
  logLock.unlock();
}

extern "C" int qsTraceFileName(char* out, size_t outSize, const char* logDir, const char* serverName) {
  if (out == nullptr || outSize == 0) return 0;
  const char* dir = (logDir != nullptr && logDir[0] != '\0') ? logDir : "/tmp";
  const char* server = (serverName != nullptr && serverName[0] != '\0') ? serverName : "unknown";
  /* The server name becomes part of a file name inside dir, never a path of
  ** its own: separators and runs of dots are replaced. */
  char safe[kNameSize];
  size_t n = 0;
  for (size_t i = 0; server[i] != '\0' && n + 1 < sizeof safe; ++i) {
    char c = server[i];
    bool dotRun = c == '.' && (server[i + 1] == '.' || (i > 0 && server[i - 1] == '.'));
    safe[n++] = (c == '/' || c == '\\' || dotRun) ? '_' : c;
  }
  safe[n] = '\0';
  size_t limit = outSize < kNameSize ? outSize : kNameSize;
  /* A longer name is cut, as qsTraceInit would cut it. */
  if (snprintf(out, limit, "%s/qssnmp.%s.log", dir, safe) < 0) out[0] = '\0';
  return 1;
}
