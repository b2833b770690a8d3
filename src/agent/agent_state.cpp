// Process-wide state of the extension agent and the watcher-ready signal.
#include "agent/agent_state.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

UINT networkServicesView[] = {1, 3, 6, 1, 2, 1, 27};
UINT rdbmsView[] = {1, 3, 6, 1, 2, 1, 39};
UINT privateView[] = {1, 3, 6, 1, 4, 1, QS_VENDOR_ENTERPRISE_ARC, 1, 1};
UINT endOfMibIds[] = {1, 3, 6, 1, 4, 1, QS_VENDOR_ENTERPRISE_ARC, 1, 1};

template <size_t N>
AsnObjectIdentifier viewOf(UINT (&ids)[N]) {
  return AsnObjectIdentifier{static_cast<UINT>(N), ids};
}

// Readiness is a flag under a statically initialised lock and condition:
// it cannot fail to be made, and it can be set before SnmpExtensionInit.
std::mutex readyLock;
std::condition_variable readyCond;
bool watcherReady = false;
int watcherObjects = -1;  // -1 until the watcher reports
// watcherReady once set, readable without the lock: every handler call asks,
// and the flag never goes back.
std::atomic<bool> watcherReadySeen{false};

}  // namespace

extern "C" {

DWORD timeZeroReference = 0;
HANDLE trapEvent = nullptr;
AsnObjectIdentifier supportedViews[SUPPORTED_VIEW_COUNT] = {viewOf(networkServicesView), viewOf(rdbmsView),
                                                            viewOf(privateView)};
DWORD viewCounter = 0;
AsnObjectIdentifier endOfMibOid = viewOf(endOfMibIds);
HANDLE watcherThread = nullptr;
DWORD watcherThreadId = 0;
HINSTANCE qsModuleHandle = nullptr;
LONG timerValue = 10;
LONG timerFlag = 0;

void qsSignalWatcherReady(void) {
  std::lock_guard<std::mutex> hold(readyLock);
  watcherReady = true;
  watcherReadySeen.store(true, std::memory_order_release);
  readyCond.notify_all();
}

void qsReportWatcherObjects(int haveAll) {
  std::lock_guard<std::mutex> hold(readyLock);
  watcherObjects = haveAll ? 1 : 0;
  readyCond.notify_all();
}

int qsWaitWatcherObjects(int ms) {
  std::unique_lock<std::mutex> hold(readyLock);
  readyCond.wait_for(hold, std::chrono::milliseconds(ms), [] { return watcherObjects >= 0; });
  return watcherObjects;
}

void qsWaitWatcherReady(void) {
  if (watcherReadySeen.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> hold(readyLock);
  while (!watcherReady) readyCond.wait(hold);
}

}  // extern "C"
