// Handles: heap records that say what they point to, and CloseHandle.
#include <cstdlib>

#include "platform/kobj/kobj_internal.h"

// On failure the object and the mapping stay with the caller, who must release them.
extern "C" HANDLE qsKobjNewHandle(uint32_t kind, void* object, QsKobjShared* shared) {
  QsKobjRecord* record = static_cast<QsKobjRecord*>(std::calloc(1, sizeof(QsKobjRecord)));
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->magic = QS_KOBJ_HANDLE_MAGIC;
  record->kind = kind;
  record->object = object;
  record->shared = shared;
  return record;
}

extern "C" HANDLE qsKobjCreateHandle(LPCSTR name, uint32_t kind, QsKobjInit init, void* context) {
  if (name == nullptr || *name == '\0') {
    // Big enough for any kind, like the shared object's union.
    void* state = std::calloc(1, sizeof(QsKobjShared::u));
    if (state == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // An unnamed object sits in this process's own heap, so it is initialised with processShared
    // 0.
    init(state, 0, context);
    HANDLE h = qsKobjNewHandle(kind, state, nullptr);
    if (h == nullptr) {
      std::free(state);  // a new mutex holds no resources, so plain free suffices
      return nullptr;
    }
    // Clears any older code, so a caller that checks for ERROR_ALREADY_EXISTS after creating does
    // not see a stale one.
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  int created = 0;
  QsKobjShared* shared = qsKobjCreateNamed(name, kind, init, context, &created);
  if (shared == nullptr) return nullptr;
  // On success the last error tells the caller whether the name already existed. It is saved here
  // and put back once the handle is made, so nothing in between can change the answer.
  DWORD error = GetLastError();
  // The object pointer points into the shared mapping, so it is valid only until qsKobjCloseNamed
  // and must not be freed by itself.
  HANDLE h = qsKobjNewHandle(kind, &shared->u, shared);
  if (h == nullptr) {
    qsKobjCloseNamed(shared);
    return nullptr;
  }
  SetLastError(error);
  return h;
}

extern "C" HANDLE qsKobjOpenHandle(LPCSTR name, uint32_t kind) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QsKobjShared* shared = qsKobjOpenNamed(name, kind);
  if (shared == nullptr) return nullptr;
  HANDLE h = qsKobjNewHandle(kind, &shared->u, shared);
  if (h == nullptr) qsKobjCloseNamed(shared);
  return h;
}

// Kind 0 accepts any kind. The magic is read through the pointer, so a handle that is not null
// must point to readable memory.
extern "C" QsKobjRecord* qsKobjRecord(HANDLE handle, uint32_t kind) {
  QsKobjRecord* record = static_cast<QsKobjRecord*>(handle);
  if (record == nullptr || record->magic != QS_KOBJ_HANDLE_MAGIC || (kind != 0 && record->kind != kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return record;
}

extern "C" BOOL CloseHandle(HANDLE object) {
  QsKobjRecord* record = qsKobjRecord(object, 0);
  if (record == nullptr) return FALSE;
  record->magic = 0;  // a second close of the same handle fails instead of freeing twice
  // Named objects are tested first, whatever their kind: their state is part of the mapping, and
  // the frees below are only for heap state.
  if (record->shared != nullptr) {
    qsKobjCloseNamed(record->shared);
  } else if (record->kind == QS_KOBJ_THREAD) {
    // The running thread holds a reference to this state too, so the handle's share is released
    // here instead of freeing the memory outright.
    qsKobjThreadRelease(static_cast<QsKobjThreadState*>(record->object));
  } else {
    // An event is only plain words and needs no teardown before the free.
    if (record->kind == QS_KOBJ_MUTEX)
      pthread_mutex_destroy(&static_cast<QsKobjMutexState*>(record->object)->lock);
    std::free(record->object);
  }
  std::free(record);
  return TRUE;
}

// The wait works directly on the object's memory, so the handle must stay open until the wait
// returns. Only a mutex wait can give WAIT_ABANDONED among mutexes and events.
extern "C" DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  QsKobjRecord* record = qsKobjRecord(object, 0);
  if (record == nullptr) return WAIT_FAILED;
  switch (record->kind) {
    case QS_KOBJ_MUTEX:
      return qsKobjMutexWait(static_cast<QsKobjMutexState*>(record->object), milliseconds);
    case QS_KOBJ_EVENT:
      return qsKobjEventWait(static_cast<QsKobjEventState*>(record->object), milliseconds);
    case QS_KOBJ_THREAD:
      return qsKobjThreadWait(static_cast<QsKobjThreadState*>(record->object), milliseconds);
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
}
