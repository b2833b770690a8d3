/*
** Inside the kernel-object layer: the handle record, the layout of a named
** object's shared memory, and the futex helpers the waits are built on.
**
** The layouts here are read by every copy of this code that meets the same
** handle or the same shared object (the host program and the dlopen'ed
** library each link their own copy), so a change to them must bump
** kQsKobjVersion.
*/
#ifndef QS_PLATFORM_KOBJ_INTERNAL_H
#define QS_PLATFORM_KOBJ_INTERNAL_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "platform/kobj/kobj.h"

#ifdef __cplusplus
extern "C" {
#endif

enum QsKobjKind { QS_KOBJ_MUTEX = 1, QS_KOBJ_EVENT = 2, QS_KOBJ_THREAD = 3 };

/* A mutex: a recursive, robust pthread mutex. Ownership, recursion, release
** by a non-owner (EPERM) and abandonment (EOWNERDEAD) are the pthread ones. */
typedef struct {
  pthread_mutex_t lock;
} QsKobjMutexState;

/* An event: a signalled flag and a sequence word that waiters sleep on with
** futexes, so a waiter that is killed leaves nothing behind. */
typedef struct {
  uint32_t signalled;
  uint32_t sequence;
  uint32_t manualReset;
  uint32_t reserved;
} QsKobjEventState;

/* A thread: done is the futex word that WaitForSingleObject sleeps on. */
typedef struct {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  uint32_t threadId;
  uint32_t idReady;
  uint32_t done;
  uint32_t references; /* the running thread and the handle */
  DWORD exitCode;
} QsKobjThreadState;

#define QS_KOBJ_MAX_OPENERS 64

typedef struct {
  int32_t pid;
  uint32_t handles;
  uint64_t start; /* the process's start time, as creatorStart */
} QsKobjOpener;

/* The contents of a named object's shared-memory object. The fields up to
** creatorStart keep their places in every version, so an object left by
** another version can still be recognised as dead and replaced. */
typedef struct {
  uint32_t magic;
  uint32_t version;
  uint32_t kind;
  uint32_t ready;   /* 1 once initialised; openers wait for it */
  uint32_t removed; /* 1 once found dead and unlinked: openers start again */
  int32_t creatorPid;
  uint64_t creatorStart; /* creator's start time, so a reused pid is not taken for it */
  pthread_mutex_t tableLock; /* robust; guards removed and openers */
  QsKobjOpener openers[QS_KOBJ_MAX_OPENERS];
  union {
    QsKobjMutexState mutex;
    QsKobjEventState event;
  } u;
} QsKobjShared;

/* What a HANDLE points to. */
typedef struct {
  uint32_t magic;
  uint32_t kind;
  void* object;         /* QsKobjMutexState*, QsKobjEventState* or QsKobjThreadState* */
  QsKobjShared* shared; /* the mapping of a named object, else null */
} QsKobjRecord;

#define QS_KOBJ_HANDLE_MAGIC 0x4a424f4bu /* "KOBJ" */
#define QS_KOBJ_SHARED_MAGIC 0x4d48534bu /* "KSHM" */
static const uint32_t kQsKobjVersion = 2;

/* The record behind a handle when it is one of ours of the given kind (0: any). */
QsKobjRecord* qsKobjRecord(HANDLE handle, uint32_t kind);
HANDLE qsKobjNewHandle(uint32_t kind, void* object, QsKobjShared* shared);

/* Initialises the state of a new mutex or event (state points to the
** QsKobjMutexState or QsKobjEventState; processShared for named objects). */
typedef void (*QsKobjInit)(void* state, int processShared, void* context);

/* CreateMutexA/CreateEventA and OpenMutexA/OpenEventA for any kind: an empty
** or null name makes an unnamed object in process memory; a name creates or
** opens the named one (last error ERROR_ALREADY_EXISTS when it existed). */
HANDLE qsKobjCreateHandle(LPCSTR name, uint32_t kind, QsKobjInit init, void* context);
HANDLE qsKobjOpenHandle(LPCSTR name, uint32_t kind);

/* Named objects: create or open the shared object for a name, initialise it
** with init when it is made afresh. Returns null with the last error set.
** *created tells which happened. */
QsKobjShared* qsKobjCreateNamed(LPCSTR name, uint32_t kind, QsKobjInit init, void* context, int* created);
QsKobjShared* qsKobjOpenNamed(LPCSTR name, uint32_t kind);
void qsKobjCloseNamed(QsKobjShared* shared);

void qsKobjMutexInit(QsKobjMutexState* state, int processShared);
void qsKobjEventInit(QsKobjEventState* state, BOOL manualReset, BOOL initialState);
DWORD qsKobjMutexWait(QsKobjMutexState* state, DWORD milliseconds);
DWORD qsKobjEventWait(QsKobjEventState* state, DWORD milliseconds);
DWORD qsKobjThreadWait(QsKobjThreadState* state, DWORD milliseconds);
void qsKobjThreadRelease(QsKobjThreadState* state);

/* Futexes on 32-bit words, shared between processes when the word is. */
struct timespec qsKobjDeadline(DWORD milliseconds); /* CLOCK_MONOTONIC */
int qsKobjPastDeadline(const struct timespec* deadline);
/* Sleeps while *word == expected, until woken or the deadline (null: none).
** Returns 0 when woken or the word changed, ETIMEDOUT at the deadline. */
int qsKobjFutexWait(uint32_t* word, uint32_t expected, const struct timespec* deadline);
void qsKobjFutexWakeAll(uint32_t* word);

DWORD qsKobjErrorFromErrno(int error);

#ifdef __cplusplus
}
#endif

#endif
