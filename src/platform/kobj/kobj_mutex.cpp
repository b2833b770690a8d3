// Mutexes with Windows ownership: recursive for the owning thread, released
// only by it, and abandoned (WAIT_ABANDONED to the next owner) when the owner
// thread or its process ends while holding it.
#include <errno.h>

#include "platform/kobj/kobj_internal.h"

namespace {

struct QsMutexCreate {
  BOOL initialOwner;
};

// A new mutex, owned by the creating thread when asked; an existing one
// keeps its owner (initialOwner is then ignored).
void qsInitMutex(void* state, int processShared, void* context) {
  QsKobjMutexState* mutex = static_cast<QsKobjMutexState*>(state);
  qsKobjMutexInit(mutex, processShared);
  if (static_cast<QsMutexCreate*>(context)->initialOwner) pthread_mutex_lock(&mutex->lock);
}

}  // namespace

extern "C" void qsKobjMutexInit(QsKobjMutexState* state, int processShared) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (processShared) pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(&state->lock, &attr);
  pthread_mutexattr_destroy(&attr);
}

extern "C" DWORD qsKobjMutexWait(QsKobjMutexState* state, DWORD milliseconds) {
  int rc;
  if (milliseconds == INFINITE) {
    rc = pthread_mutex_lock(&state->lock);
  } else if (milliseconds == 0) {
    rc = pthread_mutex_trylock(&state->lock);
    if (rc == EBUSY) rc = ETIMEDOUT;
  } else {
    struct timespec deadline = qsKobjDeadline(milliseconds);
    rc = pthread_mutex_clocklock(&state->lock, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return WAIT_OBJECT_0;
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    case EOWNERDEAD:
      // The owner ended while holding it: this thread owns it now, once.
      pthread_mutex_consistent(&state->lock);
      return WAIT_ABANDONED;
    case EAGAIN:  // recursion count exhausted
    default:
      SetLastError(qsKobjErrorFromErrno(rc));
      return WAIT_FAILED;
  }
}

extern "C" HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name) {
  (void)attributes;
  QsMutexCreate context = {initialOwner};
  return qsKobjCreateHandle(name, QS_KOBJ_MUTEX, qsInitMutex, &context);
}

extern "C" HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
  (void)access;
  (void)inherit;
  return qsKobjOpenHandle(name, QS_KOBJ_MUTEX);
}

extern "C" BOOL ReleaseMutex(HANDLE mutex) {
  QsKobjRecord* record = qsKobjRecord(mutex, QS_KOBJ_MUTEX);
  if (record == nullptr) return FALSE;
  int rc = pthread_mutex_unlock(&static_cast<QsKobjMutexState*>(record->object)->lock);
  if (rc != 0) {
    SetLastError(rc == EPERM ? ERROR_NOT_OWNER : qsKobjErrorFromErrno(rc));
    return FALSE;
  }
  return TRUE;
}
