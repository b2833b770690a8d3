// Holds both request mutexes for a scope, as the agent holds them around a
// request: the monitoring state is touched only under them.
#ifndef QS_TESTS_SUPPORT_MONITOR_LOCK_H
#define QS_TESTS_SUPPORT_MONITOR_LOCK_H

#include "agent/common_objects.h"

struct MonitorLock {
  MonitorLock() {
    AcquireCommonMutex(-1);
    qsAcquireRequestMutex();
  }
  ~MonitorLock() {
    qsReleaseRequestMutex();
    ReleaseCommonMutex();
  }
};

#endif
