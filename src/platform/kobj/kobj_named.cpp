/*
** Named objects in POSIX shared memory.
**
** A name is made by O_EXCL creation, initialised, and then published by its
** ready flag; openers wait briefly for the flag. Every process that holds a
** handle is listed in the object's opener table. An object whose creator has
** died and whose openers are all dead counts as absent: the process that
** finds it so marks it removed and unlinks the name under the object's table
** lock, so two processes never both take it over.
**
** An existing name is taken only when its owner and mode pass the check of
** platform/security/object_owner.h; a refused one fails with
** ERROR_ACCESS_DENIED and the reason in qsObjectRefusal().
*/
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/ipc_name.h"
#include "platform/kobj/kobj_internal.h"
#include "platform/security/object_owner.h"

namespace {

// How long an opener waits for a creator to publish a new object.
constexpr DWORD kQsReadyWaitMs = 2000;
constexpr int kQsCreateAttempts = 8;

// The start time of a process (clock ticks after boot, from /proc), or 0 when
// it cannot be read. With the pid it names one process, even after reuse.
// *zombie is set for a process that has ended but is not yet reaped.
uint64_t qsProcessStart(int32_t pid, bool* zombie) {
  *zombie = false;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  char* p = std::strrchr(buf, ')');
  if (p == nullptr) return 0;
  ++p;
  char state = 0;
  unsigned long long start = 0;
  // Fields 3 (state) to 22 (starttime).
  int got = std::sscanf(p, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                        &state, &start);
  if (got != 2) return 0;
  *zombie = (state == 'Z' || state == 'X');
  return start;
}

bool qsProcessAlive(int32_t pid, uint64_t start) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  bool zombie = false;
  uint64_t actual = qsProcessStart(pid, &zombie);
  if (zombie) return false;
  if (start != 0 && actual != 0 && actual != start) return false;  // the pid was reused
  return true;
}

void qsLockTable(QsKobjShared* shared) {
  if (pthread_mutex_lock(&shared->tableLock) == EOWNERDEAD) pthread_mutex_consistent(&shared->tableLock);
}

void qsUnlockTable(QsKobjShared* shared) { pthread_mutex_unlock(&shared->tableLock); }

// With the table lock held: is anybody left who keeps the object alive?
bool qsSharedAlive(const QsKobjShared* shared) {
  if (qsProcessAlive(shared->creatorPid, shared->creatorStart)) return true;
  for (const QsKobjOpener& o : shared->openers) {
    if (o.pid != 0 && o.handles > 0 && qsProcessAlive(o.pid, o.start)) return true;
  }
  return false;
}

// With the table lock held: counts one more handle of this process.
void qsAddOpener(QsKobjShared* shared) {
  int32_t me = static_cast<int32_t>(getpid());
  QsKobjOpener* freeSlot = nullptr;
  for (QsKobjOpener& o : shared->openers) {
    if (o.pid == me) {
      ++o.handles;
      return;
    }
    if (freeSlot == nullptr && (o.pid == 0 || o.handles == 0 || !qsProcessAlive(o.pid, o.start))) freeSlot = &o;
  }
  // A full table only weakens the liveness test for this process's handles.
  bool zombie = false;
  if (freeSlot != nullptr) *freeSlot = QsKobjOpener{me, 1, qsProcessStart(me, &zombie)};
}

void qsDropOpener(QsKobjShared* shared) {
  int32_t me = static_cast<int32_t>(getpid());
  for (QsKobjOpener& o : shared->openers) {
    if (o.pid == me && o.handles > 0) {
      if (--o.handles == 0) o.pid = 0;
      return;
    }
  }
}

// Waits until the creator has published the object. False when it never does.
bool qsWaitReady(QsKobjShared* shared, const struct timespec* deadline) {
  for (;;) {
    if (__atomic_load_n(&shared->ready, __ATOMIC_ACQUIRE) == 1) return true;
    if (qsKobjFutexWait(&shared->ready, 0, deadline) == ETIMEDOUT)
      return __atomic_load_n(&shared->ready, __ATOMIC_ACQUIRE) == 1;
  }
}

// Waits until a fresh object has its full size (the creator truncates it
// right after making it). Returns the size, or 0 when it never grows.
off_t qsWaitSize(int fd, const struct timespec* deadline) {
  for (;;) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    if (st.st_size >= static_cast<off_t>(sizeof(QsKobjShared))) return st.st_size;
    if (qsKobjPastDeadline(deadline)) return 0;
    struct timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
  }
}

QsKobjShared* qsMap(int fd) {
  void* p = mmap(nullptr, sizeof(QsKobjShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<QsKobjShared*>(p);
}

void qsUnmap(QsKobjShared* shared) { munmap(shared, sizeof(QsKobjShared)); }

QsKobjShared* qsMakeFresh(int fd, uint32_t kind, QsKobjInit init, void* context) {
  if (fchmod(fd, 0660) != 0 || ftruncate(fd, sizeof(QsKobjShared)) != 0) return nullptr;
  QsKobjShared* shared = qsMap(fd);
  if (shared == nullptr) return nullptr;
  bool zombie = false;
  shared->magic = QS_KOBJ_SHARED_MAGIC;
  shared->version = kQsKobjVersion;
  shared->kind = kind;
  shared->creatorPid = static_cast<int32_t>(getpid());
  shared->creatorStart = qsProcessStart(shared->creatorPid, &zombie);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&shared->tableLock, &attr);
  pthread_mutexattr_destroy(&attr);
  shared->openers[0] = QsKobjOpener{shared->creatorPid, 1, shared->creatorStart};
  init(&shared->u, 1, context);
  __atomic_store_n(&shared->ready, 1u, __ATOMIC_RELEASE);
  qsKobjFutexWakeAll(&shared->ready);
  return shared;
}

enum QsFound { QS_FOUND_LIVE, QS_FOUND_ABSENT, QS_FOUND_RETRY, QS_FOUND_ERROR };

// Maps an existing name and decides what it is. On QS_FOUND_LIVE *out holds
// the mapping with this process counted as an opener. A dead object is
// unlinked (QS_FOUND_ABSENT). QS_FOUND_RETRY: the name changed underneath.
QsFound qsAdoptExisting(const char* posixName, uint32_t kind, QsKobjShared** out) {
  *out = nullptr;
  int fd = shm_open(posixName, O_RDWR, 0);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return QS_FOUND_ABSENT;
    qsNoteObjectOpenFailure(posixName, error);
    SetLastError(qsKobjErrorFromErrno(error));
    return QS_FOUND_ERROR;
  }
  // Nothing of an object made by an account we do not trust is read, not
  // even to see whether its maker has died: its lock could be held for ever
  // and its fields say whatever its maker wants.
  if (!qsTrustObject(fd, posixName)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return QS_FOUND_ERROR;
  }
  struct timespec deadline = qsKobjDeadline(kQsReadyWaitMs);
  off_t size = qsWaitSize(fd, &deadline);
  QsKobjShared* shared = size > 0 ? qsMap(fd) : nullptr;
  close(fd);
  if (shared == nullptr || !qsWaitReady(shared, &deadline)) {
    // Never initialised: its creator died while making it, or is stuck.
    bool creatorGone = shared == nullptr || !qsProcessAlive(shared->creatorPid, 0);
    if (shared != nullptr) qsUnmap(shared);
    if (creatorGone) {
      shm_unlink(posixName);
      return QS_FOUND_RETRY;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return QS_FOUND_ERROR;
  }
  if (shared->magic != QS_KOBJ_SHARED_MAGIC || shared->version != kQsKobjVersion) {
    // Not ours to lock: replace it only when the process that made it is gone.
    bool creatorGone = shared->magic == QS_KOBJ_SHARED_MAGIC && !qsProcessAlive(shared->creatorPid, shared->creatorStart);
    qsUnmap(shared);
    if (creatorGone) {
      shm_unlink(posixName);
      return QS_FOUND_RETRY;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return QS_FOUND_ERROR;
  }
  qsLockTable(shared);
  if (shared->removed) {
    qsUnlockTable(shared);
    qsUnmap(shared);
    return QS_FOUND_RETRY;
  }
  if (!qsSharedAlive(shared)) {
    shared->removed = 1;
    shm_unlink(posixName);
    qsUnlockTable(shared);
    qsUnmap(shared);
    return QS_FOUND_ABSENT;
  }
  if (shared->kind != kind) {
    qsUnlockTable(shared);
    qsUnmap(shared);
    SetLastError(ERROR_INVALID_HANDLE);  // the name is taken by another kind of object
    return QS_FOUND_ERROR;
  }
  qsAddOpener(shared);
  qsUnlockTable(shared);
  *out = shared;
  return QS_FOUND_LIVE;
}

bool qsPosixName(LPCSTR name, char* out, size_t size) {
  if (!qsIpcName(name, out, size)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

}  // namespace

extern "C" QsKobjShared* qsKobjCreateNamed(LPCSTR name, uint32_t kind, QsKobjInit init, void* context,
                                           int* created) {
  *created = 0;
  char posixName[256];
  if (!qsPosixName(name, posixName, sizeof(posixName))) return nullptr;
  for (int attempt = 0; attempt < kQsCreateAttempts; ++attempt) {
    int fd = shm_open(posixName, O_RDWR | O_CREAT | O_EXCL, 0660);
    if (fd >= 0) {
      QsKobjShared* shared = qsMakeFresh(fd, kind, init, context);
      int saved = errno;
      close(fd);
      if (shared == nullptr) {
        shm_unlink(posixName);
        SetLastError(qsKobjErrorFromErrno(saved));
        return nullptr;
      }
      *created = 1;
      SetLastError(ERROR_SUCCESS);
      return shared;
    }
    if (errno != EEXIST) {
      SetLastError(qsKobjErrorFromErrno(errno));
      return nullptr;
    }
    QsKobjShared* shared = nullptr;
    switch (qsAdoptExisting(posixName, kind, &shared)) {
      case QS_FOUND_LIVE:
        SetLastError(ERROR_ALREADY_EXISTS);
        return shared;
      case QS_FOUND_ERROR:
        return nullptr;
      case QS_FOUND_ABSENT:
      case QS_FOUND_RETRY:
        break;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

extern "C" QsKobjShared* qsKobjOpenNamed(LPCSTR name, uint32_t kind) {
  char posixName[256];
  if (!qsPosixName(name, posixName, sizeof(posixName))) return nullptr;
  for (int attempt = 0; attempt < kQsCreateAttempts; ++attempt) {
    QsKobjShared* shared = nullptr;
    switch (qsAdoptExisting(posixName, kind, &shared)) {
      case QS_FOUND_LIVE:
        SetLastError(ERROR_SUCCESS);
        return shared;
      case QS_FOUND_ABSENT:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      case QS_FOUND_ERROR:
        return nullptr;
      case QS_FOUND_RETRY:
        break;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

extern "C" void qsKobjCloseNamed(QsKobjShared* shared) {
  qsLockTable(shared);
  qsDropOpener(shared);
  qsUnlockTable(shared);
  qsUnmap(shared);
}

extern "C" BOOL qsRemoveNamedObject(LPCSTR name) {
  char posixName[256];
  if (!qsPosixName(name, posixName, sizeof(posixName))) return FALSE;
  if (shm_unlink(posixName) != 0) {
    SetLastError(qsKobjErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}
