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

/* Writes one message when level >= threshold (signed comparison). */
void qsTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
