/*
** ShmWatcherThread: the agent's own thread. It takes both request mutexes,
** initialises the monitoring interface (QsSnmpInit) with a growing back-off,
** then waits forever on the server's notification event with the refresh
** tick as time-out: a time-out runs the periodic tick, a notification the
** re-attachment to the server's rebuilt memory. Requests are held off until
** the first tick after a successful start-up is done.
**
** Waits are counted in ticks of 10 ms. The setting QS_WATCHER_TICK_US (read
** once; default 10000) gives the length of one tick in microseconds; tests
** shorten it so that back-off sequences of many minutes pass in a moment.
*/
#ifndef QS_AGENT_WATCHER_H
#define QS_AGENT_WATCHER_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The thread routine; its parameter is not used. Never returns. */
DWORD ShmWatcherThread(LPVOID parameter);

/* The routine InitSubagent starts: ShmWatcherThread. Tests of the start-up
** that must not start the monitoring put a routine of their own here. */
extern DWORD (*qsWatcherStart)(LPVOID parameter);

/* The current wait in ticks (the back-off value during start-up) and the
** failed QsSnmpInit attempts so far. */
extern LONG waitTicks;
extern LONG initRetries;

/* Start-up back-off: the wait after the retries-th failure, given the wait
** before it (retries times the previous wait, at most 90000 ticks). From a
** first wait of 500 the waits are 5, 10, 30, 120, 600 s, then 900 s. */
LONG qsNextInitWait(LONG retries, LONG previousWait);

/* Chooses the wait of one main-loop pass from timerValue and timerFlag (a
** one-shot value falls back to REFRESH_TIME seconds afterwards). A wait
** below one tick, and a REFRESH_TIME below one second, are replaced by the
** default refresh wait, so the thread never spins. */
LONG qsChooseWatcherWait(void);

/* Sleeps for ticks of the watcher clock; the same ticks in milliseconds,
** at least 1, for a timed wait. */
void qsWatcherSleep(LONG ticks);
int qsWatcherTicksToMs(LONG ticks);

#ifdef __cplusplus
}
#endif

#endif
