/*
** Process-wide state of the extension agent: one instance in static
** storage, living until the process ends (nothing is ever torn down).
**
** Readiness: SnmpExtensionInit returns before the watcher thread has made
** and taken COMMON_MUTEX and QSSNMP_Mutex, yet no request may be served
** before it holds them (otherwise a request could slip in ahead of the
** monitoring interface's start-up). The watcher calls qsSignalWatcherReady
** once it owns both mutexes; ProcessPDURequest waits, without limit, for
** that before it takes the mutexes itself. The signal is a manual-reset
** event and stays set for the life of the process. Tests that run without a
** watcher call qsSignalWatcherReady themselves.
*/
#ifndef QS_AGENT_AGENT_STATE_H
#define QS_AGENT_AGENT_STATE_H

#include "platform/snmp/snmp_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SUPPORTED_VIEW_COUNT 3

extern DWORD timeZeroReference;      /* the host's time-zero reference (ms ticks) */
extern HANDLE trapEvent;             /* unnamed, auto reset; handed to the host */
extern AsnObjectIdentifier supportedViews[SUPPORTED_VIEW_COUNT];
extern DWORD viewCounter;            /* index of the next view to hand out */
extern AsnObjectIdentifier endOfMibOid; /* copy of the third view's value */
extern HANDLE watcherThread;         /* set by InitSubagent */
extern DWORD watcherThreadId;
extern HINSTANCE qsModuleHandle;     /* the library's own module, from the entry routine */

/* The watcher's wait, in ticks of 10 ms, and its mode (0: keep using
** timerValue; 1: use it once, then REFRESH_TIME). Written through qsSetTimer
** and by InitSubagent, read by the watcher thread. */
extern LONG timerValue;
extern LONG timerFlag;

/* The watcher's word on its named objects, before it waits for any of
** them: 1 it has both request mutexes and the shared-memory event, 0 it
** cannot have one of them (it then ends, and the start fails). */
void qsReportWatcherObjects(int haveAll);
/* Waits up to ms for that word: 1 or 0 as reported, -1 none yet. */
int qsWaitWatcherObjects(int ms);

/* Marks the watcher ready (it owns both request mutexes). Idempotent. */
void qsSignalWatcherReady(void);
/* Blocks until qsSignalWatcherReady has been called. */
void qsWaitWatcherReady(void);

#ifdef __cplusplus
}
#endif

#endif
