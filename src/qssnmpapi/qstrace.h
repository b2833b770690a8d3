/*
** The diagnostic log. Every module writes through qsTrace; the log belongs to
** the one monitored server and is set up once by QsSnmpInit with qsTraceInit.
** Messages below the threshold cost one comparison.
*/
#ifndef QS_QSSNMPAPI_QSTRACE_H
#define QS_QSSNMPAPI_QSTRACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LOG_FATAL 0x100
#define LOG_MAJOR 0x80
#define LOG_WARN 0x40
#define LOG_INFO 0x20
#define LOG_DEBUG 0x10
#define LOG_DUMP 0x08

/* Stores the threshold and a copy of at most 255 characters of the file
** name. Opens nothing, unless lines written before it wait for the log:
** the log is then opened and they are written first, each with its own
** time. */
void qsTraceInit(const char* fileName, int threshold);

/* For the host, around its own start-up. A second agent started for the
** same server must not truncate the running agent's log when it then fails
** (its port taken, its master unreachable), so the host holds the open
** until it is sure to run:
**   QS_TRACE_HOLD       before SnmpExtensionInit: the log file is not opened
**                       and the lines wait in memory (bounded), also after
**                       qsTraceInit;
**   QS_TRACE_OPEN       the host runs: the log opens (once qsTraceInit named
**                       it) and the waiting lines go first;
**   QS_TRACE_TO_STDERR  the host gives up: the waiting lines go to standard
**                       error and the log file is never touched.
** A host that never calls it gets the log as before. Exported. */
#define QS_TRACE_OPEN 0
#define QS_TRACE_HOLD 1
#define QS_TRACE_TO_STDERR 2
void qsTraceHoldOpen(int mode);

/* For a start-up that fails before the log is set up: the lines that wait
** for the log go to standard error now (which becomes the log stream), so
** the reason of the failure is seen. Nothing when no line waits or the log
** is already open. */
void qsTraceReleaseHeld(void);

/* Builds the log file name "<logDir>/qssnmp.<serverName>.log" into out (at
** most 255 characters, always terminated). An empty or null logDir means
** "/tmp", an empty or null serverName "unknown". '/', '\\' and runs of dots
** in the server name become '_', so the file always stays in logDir.
** Returns 1, or 0 when out is null or outSize is 0. */
int qsTraceFileName(char* out, size_t outSize, const char* logDir, const char* serverName);

/* The threshold in effect: LOG_WARN until qsTraceInit sets it. Only
** qsTraceInit writes it. */
extern int qsTraceThreshold;

/* Formats and writes one message; callers use qsTrace. Every %s and %c
** argument is written with its control characters escaped ("\n", "\x1b"),
** so a name from outside never starts a line of its own; the format itself
** is written as it is. */
void qsTraceWrite(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Writes one message when level >= threshold (signed comparison). The
** comparison is made at the call, so a message below the threshold costs one
** load and one comparison, not a call. */
#define qsTrace(level, ...)                                                  \
  do {                                                                       \
    if ((level) >= __atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED))     \
      qsTraceWrite((level), __VA_ARGS__);                                    \
  } while (0)

/* Writes a whole text as one message, without formatting: for message
** texts kept as data (the table handlers' lines, the server's message
** catalogue). Control characters are escaped as in every text argument,
** except one newline that ends the text. */
void qsTraceLineWrite(int level, const char* line);

#define qsTraceLine(level, line)                                             \
  do {                                                                       \
    if ((level) >= __atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED))     \
      qsTraceLineWrite((level), (line));                                     \
  } while (0)

#ifdef __cplusplus
}
#endif

#endif
