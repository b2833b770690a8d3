/*
** qssnmpd's own log: one line per event on standard error, with a time
** stamp, the process id and a level, so that a service manager's journal
** and a terminal read the same. net-snmp's messages are routed here too.
*/
#ifndef QS_QSSNMPD_HOST_LOG_H
#define QS_QSSNMPD_HOST_LOG_H

enum HostLogLevel { HOST_LOG_DEBUG, HOST_LOG_INFO, HOST_LOG_WARN, HOST_LOG_ERROR };

/* Lines below the threshold are dropped. QSSNMPD_DEBUG=1 in the environment
** lowers it to HOST_LOG_DEBUG. */
void qsHostLogInit(void);
void qsHostLog(HostLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#endif
