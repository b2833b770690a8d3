// The shared-memory watcher thread: start-up of the monitoring interface
// with back-off, then the refresh and re-attachment loop.
#include "agent/watcher.h"

#include <stdlib.h>

#include "agent/agent_config.h"
#include "agent/agent_state.h"
#include "agent/common_objects.h"
#include "platform/kobj/kobj.h"
#include "platform/os/clock.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"

#define QS_INIT_FIRST_WAIT 500
#define QS_INIT_MAX_WAIT 90000
// Used when REFRESH_TIME or a requested wait is below one tick: the
// agent's built-in refresh of 10 seconds.
#define QS_DEFAULT_REFRESH_SECONDS 10

extern "C" {
DWORD (*qsWatcherStart)(LPVOID) = ShmWatcherThread;
LONG waitTicks = QS_INIT_FIRST_WAIT;
LONG initRetries = 0;
}

namespace {

long qsWatcherTickMicroseconds() {
  static long tickUs = [] {
    const char* text = getenv("QS_WATCHER_TICK_US");
    if (text == nullptr || *text == '\0') return 10000L;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    return (end != nullptr && *end == '\0' && v >= 1 && v <= 10000000L) ? v : 10000L;
  }();
  return tickUs;
}

LONG qsRefreshWaitTicks() {
  long seconds = agentConfig.refreshTime;
  if (seconds < 1 || seconds > 86400L * 365) seconds = QS_DEFAULT_REFRESH_SECONDS;
  return (LONG)(seconds * 100);
}

void qsRunTick(void*) { qsRefreshTick(); }

struct Reattach {
  int result;
};
void qsRunReattach(void* context) { static_cast<Reattach*>(context)->result = QsSnmpSHMTimeout(); }

// One periodic tick. A fault that no guarded region caught ends the tick;
// the region it may have left active is dropped so the next tick can enter.
void qsGuardedTick() {
  if (!qsCatchFaults(qsRunTick, nullptr)) {
    qsResetGuardState();
    qsTrace(LOG_FATAL, "Exception in qsRefreshTick.\n");
  }
}

void qsTakeRequestMutexes() {
  AcquireCommonMutex(-1);
  qsAcquireRequestMutex();
}

void qsReleaseRequestMutexes() {
  qsReleaseRequestMutex();
  ReleaseCommonMutex();
}

// False when a named object cannot be had: the start then fails, since
// requests without the mutexes would run unserialised against the refresh,
// and an object refused as another account's is not to be used at all.
bool qsStartMonitoring() {
  // Every object is made (or opened) before any is waited for, so that
  // InitSubagent learns at once whether the agent can run. COMMON_MUTEX is
  // ours when we made it; when another process made it first we wait for
  // it, then for QSSNMP_Mutex, so that both are held, in their order,
  // before anything else happens.
  // The first that cannot be had ends the start: nothing more is made.
  int common = CreateCommonMutex();
  bool commonExisted = common && GetLastError() == ERROR_ALREADY_EXISTS;
  int request = common && qsOpenRequestMutex();
  int event = request && CreateShmEvent();
  if (request && !event) qsTrace(LOG_MAJOR, "Fatal Error in creating the Shared memory event.\n");
  qsReportWatcherObjects(common && request && event);
  if (!common || !request || !event) {
    if (common && !commonExisted) ReleaseCommonMutex();
    return false;
  }
  if (commonExisted) AcquireCommonMutex(-1);
  qsAcquireRequestMutex();
  qsSignalWatcherReady();

  char* noArgs[1] = {nullptr};
  waitTicks = QS_INIT_FIRST_WAIT;
  while (!QsSnmpInit(10, noArgs)) {
    initRetries++;
    waitTicks = qsNextInitWait(initRetries, waitTicks);
    qsWatcherSleep(waitTicks);
  }
  qsGuardedTick();
  qsReleaseRequestMutexes();
  return true;
}

void qsReattachPass() {
  ResetShmEvent();
  qsTakeRequestMutexes();
  qsTrace(LOG_INFO, "Shared memory change called by server.\n");
  qsTrace(LOG_DEBUG, "Entering Reattach function.\n");
  Reattach reattach = {0};
  if (!qsCatchFaults(qsRunReattach, &reattach)) {
    qsResetGuardState();
    qsTrace(LOG_FATAL, "Exception in QsSnmpSHMTimeout.\n");
    SignalServerNotifyEvent();
  } else if (reattach.result == 1) {
    qsTrace(LOG_INFO, "Reattach completed successfully.\n");
    SignalShmEvent();
  } else {
    qsTrace(LOG_DEBUG, "Reattach failed. Retrying.\n");
    SignalServerNotifyEvent();
  }
  ReleaseCommonMutex();
  // Requests stay held during the pause, so none reads the memory while the
  // server may still be settling it.
  qsWatcherSleep(waitTicks);
  qsReleaseRequestMutex();
}

}  // namespace

extern "C" LONG qsNextInitWait(LONG retries, LONG previousWait) {
  long long next = (long long)retries * (long long)previousWait;
  if (next >= QS_INIT_MAX_WAIT) next = QS_INIT_MAX_WAIT;
  if (next < 1) next = QS_INIT_FIRST_WAIT;
  return (LONG)next;
}

extern "C" LONG qsChooseWatcherWait(void) {
  LONG wait = timerValue;
  if (timerFlag == 1) {
    timerFlag = 0;
    timerValue = qsRefreshWaitTicks();
  }
  if (wait < 1) wait = qsRefreshWaitTicks();
  return wait;
}

extern "C" void qsWatcherSleep(LONG ticks) {
  if (ticks < 1) return;
  qsSleepMicroseconds((long long)ticks * qsWatcherTickMicroseconds());
}

extern "C" int qsWatcherTicksToMs(LONG ticks) {
  long long ms = (long long)ticks * qsWatcherTickMicroseconds() / 1000;
  if (ms < 1) ms = 1;
  if (ms > 0x7fffffff) ms = 0x7fffffff;
  return (int)ms;
}

extern "C" DWORD ShmWatcherThread(LPVOID) {
  if (!qsStartMonitoring()) return 1;
  for (;;) {
    waitTicks = qsChooseWatcherWait();
    int event = WaitServerNotifyEvent(qsWatcherTicksToMs(waitTicks));
    if (event == -1) {
      qsWatcherSleep(waitTicks);
      event = 0;
    }
    if (event == 1) {
      qsReattachPass();
    } else {
      qsTakeRequestMutexes();
      qsGuardedTick();
      qsReleaseRequestMutexes();
    }
  }
  return 0;
}
