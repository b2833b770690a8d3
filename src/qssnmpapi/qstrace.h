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
** name; opens nothing. */
void qsTraceInit(const char* fileName, int threshold);

/* Builds the log file name "<logDir>/qssnmp.<serverName>.log" into out (at
** most 255 characters, always terminated). An empty or null logDir means
** "/tmp", an empty or null serverName "unknown". '/', '\\' and runs of dots
** in the server name become '_', so the file always stays in logDir.
** Returns 1, or 0 when out is null or outSize is 0. */
int qsTraceFileName(char* out, size_t outSize, const char* logDir, const char* serverName);

/* The threshold in effect: LOG_WARN until qsTraceInit sets it. Only
** qsTraceInit writes it. */
extern int qsTraceThreshold;

/* Formats and writes one message; callers use qsTrace. */
void qsTraceWrite(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Writes one message when level >= threshold (signed comparison). The
** comparison is made at the call, so a message below the threshold costs one
** load and one comparison, not a call. */
#define qsTrace(level, ...)                                                  \
  do {                                                                       \
    if ((level) >= __atomic_load_n(&qsTraceThreshold, __ATOMIC_RELAXED))     \
      qsTraceWrite((level), __VA_ARGS__);                                    \
  } while (0)

#ifdef __cplusplus
}
#endif

#endif
