// The request mutexes and the two cross-process events. The kernel-object
// layer puts every name under the installation's IPC prefix.
#include "agent/common_objects.h"

#include <cstdio>
#include <cstring>

#include "platform/kobj/kobj.h"
#include "platform/security/object_owner.h"
#include "qssnmpapi/qstrace.h"

namespace {

const char* const kCommonMutexName = "COMMON_MUTEX";
const char* const kRequestMutexName = "QSSNMP_Mutex";
const char* const kShmEventName = "QSSNMP_EVENT1";
const char* const kServerEventName = "NOTIFY_SNMP_EVENT";

/* Writes why the kernel-object layer refused a name or could not open it
** (whose object it is, its mode), when it said. */
void logRefusal(const char* function) {
  const char* why = qsObjectRefusal();
  if (*why != '\0') qsTrace(LOG_MAJOR, "Error %s - %s.\n", function, why);
  qsClearObjectRefusal();
}

/* Creates or opens a named mutex, asking for initial ownership when
** initialOwner; logs the reason and the system error with failureFormat
** when it cannot. Last error stays as the creation left it
** (ERROR_ALREADY_EXISTS when it was opened). */
HANDLE createMutex(const char* name, BOOL initialOwner, const char* function, const char* failureFormat) {
  qsClearObjectRefusal();
  HANDLE mutex = CreateMutexA(nullptr, initialOwner, name);
  if (mutex == nullptr) {
    DWORD error = GetLastError();
    logRefusal(function);
    qsTrace(LOG_MAJOR, failureFormat, static_cast<int>(error));
    SetLastError(error);
  }
  return mutex;
}

/* Opens NOTIFY_SNMP_EVENT. A name the layer refuses counts as no event (the
** agent waits on no object of an account it does not trust) and its reason
** is written once, until the reason changes or the event opens. */
HANDLE openServerEvent(void) {
  static thread_local char lastRefusal[512] = "";
  qsClearObjectRefusal();
  HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, kServerEventName);
  const char* why = qsObjectRefusal();
  if (event == nullptr && *why != '\0') {
    if (std::strcmp(why, lastRefusal) != 0) {
      std::snprintf(lastRefusal, sizeof lastRefusal, "%s", why);
      qsTrace(LOG_MAJOR, "Error WaitServerNotifyEvent - %s.\n", why);
    }
  } else {
    lastRefusal[0] = '\0';
  }
  qsClearObjectRefusal();
  return event;
}

DWORD waitTime(int timeoutMs) { return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs); }

}  // namespace

extern "C" {

HANDLE commonMutex = nullptr;
HANDLE qssnmpMutex = nullptr;
HANDLE shmEvent = nullptr;

int CreateCommonMutex(void) {
  commonMutex = createMutex(kCommonMutexName, TRUE, "CreateCommonMutex",
                            "CreateCommonMutex : Cannot Create Serial Mutex, Error %d.\n");
  return commonMutex != nullptr ? 1 : 0;
}

void AcquireCommonMutex(int timeoutMs) {
  WaitForSingleObject(commonMutex, waitTime(timeoutMs));
  qsTrace(LOG_DEBUG, "Leaving AcquireCommonMutex : Error %d.\n", static_cast<int>(GetLastError()));
}

void ReleaseCommonMutex(void) { ReleaseMutex(commonMutex); }

int qsOpenRequestMutex(void) {
  qssnmpMutex = createMutex(kRequestMutexName, FALSE, "qsCreateRequestMutex",
                            "qsCreateRequestMutex : Cannot Create QSSNMP_Mutex, Error %d.\n");
  return qssnmpMutex != nullptr ? 1 : 0;
}

int qsCreateRequestMutex(void) {
  if (!qsOpenRequestMutex()) return 0;
  WaitForSingleObject(qssnmpMutex, INFINITE);
  return 1;
}

void qsAcquireRequestMutex(void) { WaitForSingleObject(qssnmpMutex, INFINITE); }

void qsReleaseRequestMutex(void) { ReleaseMutex(qssnmpMutex); }

int CreateShmEvent(void) {
  qsClearObjectRefusal();
  shmEvent = CreateEventA(nullptr, TRUE, FALSE, kShmEventName);
  if (shmEvent == nullptr) {
    DWORD error = GetLastError();
    logRefusal("CreateShmEvent");
    qsTrace(LOG_MAJOR, "Failed to create Shared memory event. Error : %d.\n", static_cast<int>(error));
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
  HANDLE event = openServerEvent();
  if (event == nullptr) return 0;
  BOOL set = SetEvent(event);
  CloseHandle(event);
  return set ? 1 : 0;
}

int WaitServerNotifyEvent(int timeoutMs) {
  HANDLE event = openServerEvent();
  if (event == nullptr) return -1;
  DWORD result = WaitForSingleObject(event, waitTime(timeoutMs));
  CloseHandle(event);
  return result == WAIT_OBJECT_0 ? 1 : 0;
}

}  // extern "C"
