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
** and the line's own time ("YYYY-MM-DD HH:MM:SS ") before the level's
** five-character name, the message, and one newline. The line's own time
** keeps a line datable in a rotated file that begins in mid-burst.
**
** Text arguments are written with their control characters escaped
** (log_text.h): a name from outside never starts a line of its own.
**
** Lines written before qsTraceInit wait in memory (bounded) and go to the
** log when it opens; standard error is only the fallback of a log that
** cannot be opened, or of a start-up that fails before the log is set up.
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
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/stream.h"
#include "qssnmpapi/log_text.h"

namespace {

const size_t kNameSize = 256;      /* 255 characters and the terminator */
const size_t kOldNameSize = 512;
const long kRotateKiB = 200;       /* rotate when size / 1024 > this */

std::recursive_mutex logLock;
char fileName[kNameSize];
FILE* stream = nullptr;
time_t lastStampTime = 0;
char oldName[kOldNameSize];
bool initialised = false;  /* qsTraceInit has run */
bool openHeld = false;     /* the host has not yet said that it will run */

/* Lines written before the log is set up, with their own time. */
struct HeldLine {
  time_t when;
  int level;
  std::string text;
};
/* Room for a whole start-up at the DEBUG level, while the host holds the
** open until it runs. */
const size_t kHeldBytes = 1024 * 1024;
const size_t kHeldLines = 16384;
std::vector<HeldLine> held;
size_t heldBytes = 0;
unsigned long heldLost = 0;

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
FILE* openLogFile(const char* name, const char** why) {
  char path[kOldNameSize];
  if (!qsNativePath(name, path, sizeof path)) {
    *why = "the name is too long";
    return nullptr;
  }
  return qsOpenPlainFileForWrite(path, why);
}

void writeEntry(time_t when, int level, const std::string& text);

/* Writes the lines that waited for the log to the log stream, in order,
** then a count of those that did not fit. */
void writeHeld(void) {
  std::vector<HeldLine> lines;
  lines.swap(held);
  heldBytes = 0;
  for (const HeldLine& line : lines) writeEntry(line.when, line.level, line.text);
  if (heldLost > 0) {
    std::string text = std::to_string(heldLost) + " line(s) written before the log opened were not kept.\n";
    heldLost = 0;
    writeEntry(time(nullptr), LOG_WARN, text);
  }
}

/* A log that cannot be opened says why on standard error, its fallback. */
void openIfClosed(void) {
  if (stream != nullptr) return;
  const char* why = nullptr;
  if (fileName[0] != '\0') {
    stream = openLogFile(fileName, &why);
    if (stream != nullptr) {
      setvbuf(stream, nullptr, _IONBF, 0);
      fflush(stderr);
      qsRedirectStandardError(stream);
      writeHeld();
      return;
    }
  }
  stream = stderr;
  qsTrace(LOG_INFO, "Cannot open %s", fileName[0] != '\0' ? fileName : "Trace File.");
  if (why != nullptr)
    qsTrace(LOG_MAJOR, "Error qsTrace - Cannot open %s: %s; the log goes to standard error.\n", fileName, why);
  writeHeld();
}

/* The header of a burst, the local time as "Www Mmm DD HH:MM:SS YYYY\n"
** with English names whatever the locale, when `when` is in another second
** than the last header (else nothing), then the line's own stamp
** "YYYY-MM-DD HH:MM:SS ". */
void stampText(time_t when, char* out, size_t size) {
  out[0] = '\0';
  struct tm local;
  if (!qsLocalTime(when, &local)) return;
  int n = 0;
  if (when != lastStampTime) {
    lastStampTime = when;
    n = snprintf(out, size, "%.3s %.3s %02d %02d:%02d:%02d %04d\n", dayNames[local.tm_wday % 7],
                 monthNames[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 local.tm_year + 1900);
    if (n < 0 || static_cast<size_t>(n) >= size) n = 0;
  }
  snprintf(out + n, size - n, "%04d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

/* One entry in one stream operation, so that nothing another thread writes
** to standard error lands inside it. */
void writeEntry(time_t when, int level, const std::string& text) {
  char stamp[96];
  stampText(when, stamp, sizeof stamp);
  std::string line(stamp);
  line += levelName(level);
  line += ":  ";
  line += text;
  line += '\n';
  fwrite(line.data(), 1, line.size(), stream);
}

}  // namespace

int qsTraceThreshold = LOG_WARN;

extern "C" void qsTraceInit(const char* name, int newThreshold) {
  logLock.lock();
  __atomic_store_n(&qsTraceThreshold, newThreshold, __ATOMIC_RELAXED);
  snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
  initialised = true;
  /* Lines are waiting: they go to the log now rather than with whatever
  ** message passes the threshold next. */
  if (!openHeld && (!held.empty() || heldLost > 0)) openIfClosed();
  logLock.unlock();
}

extern "C" void qsTraceHoldOpen(int mode) {
  logLock.lock();
  openHeld = mode == QS_TRACE_HOLD;
  if (mode == QS_TRACE_OPEN && initialised && (!held.empty() || heldLost > 0)) openIfClosed();
  logLock.unlock();
  if (mode == QS_TRACE_TO_STDERR) qsTraceReleaseHeld();
}

extern "C" void qsTraceReleaseHeld(void) {
  logLock.lock();
  if (stream == nullptr && (!held.empty() || heldLost > 0)) {
    stream = stderr;
    writeHeld();
  }
  logLock.unlock();
}

namespace {

/* Writes one formatted entry: held while the log is not set up, else to
** the log after the rotation and open checks. */
void traceText(int level, std::string text) {
  time_t now = time(nullptr);
  logLock.lock();
  if ((!initialised || openHeld) && stream == nullptr) {
    /* Not set up yet: the line waits for the log. */
    if (held.size() < kHeldLines && heldBytes + text.size() <= kHeldBytes) {
      heldBytes += text.size();
      held.push_back(HeldLine{now, level, std::move(text)});
    } else {
      ++heldLost;
    }
    logLock.unlock();
    return;
  }
  rotateIfFull();
  openIfClosed();
  writeEntry(now, level, text);
  logLock.unlock();
}

}  // namespace

extern "C" void qsTraceWrite(int level, const char* format, ...) {
  if (level < __atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED)) return;
  std::string text;
  va_list args;
  va_start(args, format);
  qsFormatEscaped(&text, format, args);
  va_end(args);
  traceText(level, std::move(text));
}

extern "C" void qsTraceLineWrite(int level, const char* line) {
  if (level < __atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED)) return;
  std::string text;
  size_t n = line != nullptr ? strlen(line) : 0;
  bool endsLine = n > 0 && line[n - 1] == '\n';
  qsAppendEscaped(&text, line, endsLine ? n - 1 : n);
  if (endsLine) text += '\n';
  traceText(level, std::move(text));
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
