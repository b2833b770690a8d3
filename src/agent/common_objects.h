/*
** The named kernel objects that tie the agent to other processes and to its
** own request handling:
**   COMMON_MUTEX      serialises monitoring work with other processes that
**                     use the name, and with the agent's requests (taken first)
**   QSSNMP_Mutex      serialises requests against the watcher thread (taken
**                     second, released first)
**   QSSNMP_EVENT1     manual reset; set while the agent is attached to the
**                     server's current shared memory
**   NOTIFY_SNMP_EVENT the database server's; set when its memory changes.
** Names go through qsIpcName, so every installation and test has its own.
** An existing object of an account the agent does not trust is refused by
** the kernel-object layer; the reason (the object, its owner and mode) is
** written at LOG_MAJOR before the failure's own line.
*/
#ifndef QS_AGENT_COMMON_OBJECTS_H
#define QS_AGENT_COMMON_OBJECTS_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handles kept for the life of the process (null until created). */
extern HANDLE commonMutex;  /* COMMON_MUTEX */
extern HANDLE qssnmpMutex;  /* QSSNMP_Mutex */
extern HANDLE shmEvent;     /* QSSNMP_EVENT1 */

/* Creates or opens COMMON_MUTEX asking for initial ownership (the caller
** owns it only when it created it). 1, or 0 after a LOG_MAJOR line. */
int CreateCommonMutex(void);

/* Waits for COMMON_MUTEX; a negative time-out (ms) waits without limit.
** Always writes the last error code at LOG_DEBUG afterwards. */
void AcquireCommonMutex(int timeoutMs);
void ReleaseCommonMutex(void);

/* Creates or opens QSSNMP_Mutex without taking it: 1, or 0 after a
** LOG_MAJOR line when it cannot be made. */
int qsOpenRequestMutex(void);
/* qsOpenRequestMutex, then waits for it without limit: on 1 the caller owns
** it. */
int qsCreateRequestMutex(void);
/* Waits without limit for / releases QSSNMP_Mutex. */
void qsAcquireRequestMutex(void);
void qsReleaseRequestMutex(void);

/* QSSNMP_EVENT1: create (manual reset, not signalled), set, reset. 1 or 0. */
int CreateShmEvent(void);
int SignalShmEvent(void);
int ResetShmEvent(void);

/* Opens NOTIFY_SNMP_EVENT, sets it and closes it: 1, or 0 when it does not
** exist. */
int SignalServerNotifyEvent(void);

/* Opens NOTIFY_SNMP_EVENT, waits on it (negative time-out: no limit) and
** closes it: 1 signalled, 0 time-out or failed wait, -1 it does not exist
** (the server is not running). */
int WaitServerNotifyEvent(int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
