// Events, manual or auto reset. Setting one wakes every waiter; for an auto
// reset event exactly one of them takes the signal and clears it, the rest
// sleep again.
#include <errno.h>

#include "platform/kobj/kobj_internal.h"

namespace {

// Carries CreateEventA's arguments through the untyped context pointer to qsInitEvent. It lives on
// CreateEventA's stack, so nothing may keep the pointer after that call.
struct QsEventCreate {
  BOOL manualReset;
  BOOL initialState;
};

void qsInitEvent(void* state, int processShared, void* context) {
  (void)processShared;
  QsEventCreate* c = static_cast<QsEventCreate*>(context);
  qsKobjEventInit(static_cast<QsKobjEventState*>(state), c->manualReset, c->initialState);
}

// Takes the signal if it is there: a manual reset event stays set.
bool qsEventTake(QsKobjEventState* state) {
  if (__atomic_load_n(&state->manualReset, __ATOMIC_RELAXED))
    return __atomic_load_n(&state->signalled, __ATOMIC_SEQ_CST) == 1;
  uint32_t expected = 1;
  // Testing and clearing are one atomic step: when several waiters wake together, one changes 1 to
  // 0 and the others fail here.
  return __atomic_compare_exchange_n(&state->signalled, &expected, 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Null, with ERROR_INVALID_HANDLE set, when the handle is null or of another kind.
QsKobjEventState* qsEventOf(HANDLE event) {
  QsKobjRecord* record = qsKobjRecord(event, QS_KOBJ_EVENT);
  return record == nullptr ? nullptr : static_cast<QsKobjEventState*>(record->object);
}

}  // namespace

extern "C" void qsKobjEventInit(QsKobjEventState* state, BOOL manualReset, BOOL initialState) {
  state->manualReset = manualReset ? 1 : 0;
  state->signalled = initialState ? 1 : 0;
  state->sequence = 0;
}

extern "C" DWORD qsKobjEventWait(QsKobjEventState* state, DWORD milliseconds) {
  // Computed once, so wakes that yield no signal do not lengthen the wait. For INFINITE the value
  // is not used.
  struct timespec deadline = qsKobjDeadline(milliseconds == INFINITE ? 0 : milliseconds);
  for (;;) {
    // The sequence must be read before the flag. If SetEvent runs after the failed take, the
    // sequence no longer equals seen and the futex call returns at once; read the other way round,
    // that wake could be missed.
    uint32_t seen = __atomic_load_n(&state->sequence, __ATOMIC_SEQ_CST);
    if (qsEventTake(state)) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // One last take at the deadline, so a signal that arrived just then is not reported as a
    // timeout.
    if (qsKobjFutexWait(&state->sequence, seen, milliseconds == INFINITE ? nullptr : &deadline) == ETIMEDOUT)
      return qsEventTake(state) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
}

extern "C" HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  (void)attributes;
  QsEventCreate context = {manualReset, initialState};
  return qsKobjCreateHandle(name, QS_KOBJ_EVENT, qsInitEvent, &context);
}

extern "C" HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name) {
  (void)access;
  (void)inherit;
  return qsKobjOpenHandle(name, QS_KOBJ_EVENT);
}

extern "C" BOOL SetEvent(HANDLE event) {
  QsKobjEventState* state = qsEventOf(event);
  if (state == nullptr) return FALSE;
  // Flag first, then sequence: a waiter that sees the new sequence must also find the signal.
  // Signals do not add up, so setting an auto reset event twice before a wait lets one wait
  // through.
  __atomic_store_n(&state->signalled, 1u, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&state->sequence, 1u, __ATOMIC_SEQ_CST);
  qsKobjFutexWakeAll(&state->sequence);
  return TRUE;
}

extern "C" BOOL ResetEvent(HANDLE event) {
  QsKobjEventState* state = qsEventOf(event);
  if (state == nullptr) return FALSE;
  // The sequence stays as it is, because sleeping waiters have nothing to take from a reset.
  __atomic_store_n(&state->signalled, 0u, __ATOMIC_SEQ_CST);
  return TRUE;
}
