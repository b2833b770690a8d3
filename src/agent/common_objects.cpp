// The request mutexes and the two cross-process events. The kernel-object
// layer puts every name under the installation's IPC prefix.
#include "agent/common_objects.h"

#include "platform/kobj/kobj.h"
#include "qssnmpapi/qstrace.h"

namespace {

const char* const kCommonMutexName = "COMMON_MUTEX";
const char* const kRequestMutexName = "QSSNMP_Mutex";
const char* const kShmEventName = "QSSNMP_EVENT1";
const char* const kServerEventName = "NOTIFY_SNMP_EVENT";

/* Creates or opens a named mutex asking for initial ownership; logs the
** system error with failureFormat when it cannot. Last error stays as the
** creation left it (ERROR_ALREADY_EXISTS when it was opened). */
HANDLE createOwnedMutex(const char* name, const char* failureFormat) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  if (mutex == nullptr) qsTrace(LOG_MAJOR, failureFormat, static_cast<int>(GetLastError()));
  return mutex;
}

DWORD waitTime(int timeoutMs) { return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs); }

}  // namespace

extern "C" {

HANDLE commonMutex = nullptr;
HANDLE qssnmpMutex = nullptr;
HANDLE shmEvent = nullptr;

int CreateCommonMutex(void) {
  commonMutex = createOwnedMutex(kCommonMutexName, "CreateCommonMutex : Cannot Create Serial Mutex, Error %d.\n");
  return commonMutex != nullptr ? 1 : 0;
}

void AcquireCommonMutex(int timeoutMs) {
  WaitForSingleObject(commonMutex, waitTime(timeoutMs));
  qsTrace(LOG_DEBUG, "Leaving AcquireCommonMutex : Error %d.\n", static_cast<int>(GetLastError()));
}

void ReleaseCommonMutex(void) { ReleaseMutex(commonMutex); }

int qsCreateRequestMutex(void) {
  qssnmpMutex = createOwnedMutex(kRequestMutexName, "qsCreateRequestMutex : Cannot Create QSSNMP_Mutex, Error %d.\n");
  if (qssnmpMutex == nullptr) return 0;
  // Someone else made it first: initial ownership was not granted.
  if (GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(qssnmpMutex, INFINITE);
  return 1;
}

void qsAcquireRequestMutex(void) { WaitForSingleObject(qssnmpMutex, INFINITE); }

void qsReleaseRequestMutex(void) { ReleaseMutex(qssnmpMutex); }

int CreateShmEvent(void) {
  shmEvent = CreateEventA(nullptr, TRUE, FALSE, kShmEventName);
  if (shmEvent == nullptr) {
    qsTrace(LOG_MAJOR, "Failed to create Shared memory event. Error : %d.\n", static_cast<int>(GetLastError()));
    return 0;
  }
  return 1;
}

int SignalShmEvent(void) {
  if (shmEvent == nullptr || !SetEvent(shmEvent)) {
    qsTrace(LOG_DEBUG, "Failed to signal the Shared memory event.\n");
    return 0;
  }
  return 1;
}

int ResetShmEvent(void) {
  if (shmEvent == nullptr || !ResetEvent(shmEvent)) {
    qsTrace(LOG_MAJOR, "Failed to reset the Shared memory event.\n");
    return 0;
  }
  return 1;
}

int SignalServerNotifyEvent(void) {
  HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, kServerEventName);
  if (event == nullptr) return 0;
  BOOL set = SetEvent(event);
  CloseHandle(event);
  return set ? 1 : 0;
}

int WaitServerNotifyEvent(int timeoutMs) {
  HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, kServerEventName);
  if (event == nullptr) return -1;
  DWORD result = WaitForSingleObject(event, waitTime(timeoutMs));
  CloseHandle(event);
  return result == WAIT_OBJECT_0 ? 1 : 0;
}

}  // extern "C"
