// Threads: detached pthreads whose handle can be waited on until they end.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/kobj/kobj_internal.h"

namespace {

// Runs on the new thread: publishes the thread id, calls the caller's routine, publishes its
// result, then drops the thread's own reference.
void* qsThreadMain(void* argument) {
  QsKobjThreadState* state = static_cast<QsKobjThreadState*>(argument);
  // The id is stored before idReady is raised, so CreateThread, which sleeps on idReady, cannot
  // read an unset id.
  __atomic_store_n(&state->threadId, GetCurrentThreadId(), __ATOMIC_RELEASE);
  __atomic_store_n(&state->idReady, 1u, __ATOMIC_RELEASE);
  qsKobjFutexWakeAll(&state->idReady);
  DWORD code = state->start(state->parameter);
  // Written before the release store to done: a waiter that sees done as 1 also sees the final
  // exit code.
  state->exitCode = code;
  __atomic_store_n(&state->done, 1u, __ATOMIC_RELEASE);
  qsKobjFutexWakeAll(&state->done);
  // May free the state, so nothing may touch it afterwards.
  qsKobjThreadRelease(state);
  return nullptr;
}

}  // namespace

extern "C" void qsKobjThreadRelease(QsKobjThreadState* state) {
  if (__atomic_sub_fetch(&state->references, 1u, __ATOMIC_ACQ_REL) == 0) std::free(state);
}

extern "C" DWORD qsKobjThreadWait(QsKobjThreadState* state, DWORD milliseconds) {
  // For INFINITE this deadline is a dummy; the wait below then gets a null deadline.
  struct timespec deadline = qsKobjDeadline(milliseconds == INFINITE ? 0 : milliseconds);
  for (;;) {
    if (__atomic_load_n(&state->done, __ATOMIC_ACQUIRE) == 1) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // Any result but a timeout goes round the loop to test done again. After a timeout done is
    // read once more, so a thread ending right at the deadline still counts as ended.
    if (qsKobjFutexWait(&state->done, 0, milliseconds == INFINITE ? nullptr : &deadline) == ETIMEDOUT)
      return __atomic_load_n(&state->done, __ATOMIC_ACQUIRE) == 1 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
}

// Starts the thread at once (creation flags are not supported and ignored).
extern "C" HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, DWORD* threadId) {
  (void)attributes;
  (void)flags;
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QsKobjThreadState* state = static_cast<QsKobjThreadState*>(std::calloc(1, sizeof(QsKobjThreadState)));
  if (state == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  state->start = start;
  state->parameter = parameter;
  // One reference is dropped by qsThreadMain. The other keeps the state valid for the handle, and
  // for the reads below even if the thread has already finished.
  state->references = 2;
  HANDLE handle = qsKobjNewHandle(QS_KOBJ_THREAD, state, nullptr);
  if (handle == nullptr) {
    std::free(state);
    return nullptr;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    // pthread_attr_setstacksize rejects sizes under the minimum, so a smaller request is raised to
    // it.
    size_t least = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stackSize < least ? least : stackSize);
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, qsThreadMain, state);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread started, so no reference will be dropped: state and handle are freed directly.
    std::free(state);
    static_cast<QsKobjRecord*>(handle)->magic = 0;
    std::free(handle);
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : qsKobjErrorFromErrno(rc));
    return nullptr;
  }
  // The id is the kernel's thread id, known once the thread runs.
  while (__atomic_load_n(&state->idReady, __ATOMIC_ACQUIRE) == 0) qsKobjFutexWait(&state->idReady, 0, nullptr);
  if (threadId != nullptr) *threadId = __atomic_load_n(&state->threadId, __ATOMIC_ACQUIRE);
  SetLastError(ERROR_SUCCESS);
  return handle;
}
