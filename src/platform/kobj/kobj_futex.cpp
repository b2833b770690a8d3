// Futex waits with CLOCK_MONOTONIC deadlines, and errno to Windows codes.
#include "platform/kobj/kobj_internal.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" struct timespec qsKobjDeadline(DWORD milliseconds) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  now.tv_sec += static_cast<time_t>(milliseconds / 1000);
  now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (now.tv_nsec >= 1000000000L) {
    now.tv_sec += 1;
    now.tv_nsec -= 1000000000L;
  }
  return now;
}

extern "C" int qsKobjPastDeadline(const struct timespec* deadline) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline->tv_sec || (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec);
}

extern "C" int qsKobjFutexWait(uint32_t* word, uint32_t expected, const struct timespec* deadline) {
  // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC (no
  // FUTEX_CLOCK_REALTIME), and without FUTEX_PRIVATE_FLAG it works on words
  // in memory shared between processes.
  long rc = syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  if (rc == -1 && errno == ETIMEDOUT) return ETIMEDOUT;
  if (deadline != nullptr && qsKobjPastDeadline(deadline)) return ETIMEDOUT;
  return 0;  // woken, value changed (EAGAIN) or interrupted: the caller looks again
}

extern "C" void qsKobjFutexWakeAll(uint32_t* word) {
  syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

extern "C" DWORD qsKobjErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
    case EMFILE:
    case ENFILE:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}
