// The tick counter, sleeps, process and thread ids, and the last error.
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/kobj/kobj.h"

namespace {

// Each thread has its own last error, so a failure on one thread does not overwrite the code
// another thread is about to read.
thread_local DWORD qsLastError = ERROR_SUCCESS;

// The test offset: QS_TICK_OFFSET read on the first tick, until
// qsSetTickOffset replaces it.
uint32_t qsTickOffset = 0;
uint32_t qsTickOffsetState = 0;  // 0 unread, 1 settled

// The whole text must parse as a number: 0x10 gives 16, while 12ms or an empty setting gives 0. A
// value wider than 32 bits keeps its low 32 bits.
DWORD qsReadTickOffset() {
  const char* text = std::getenv("QS_TICK_OFFSET");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0') return 0;
  return static_cast<DWORD>(value);
}

}  // namespace

extern "C" DWORD GetTickCount(void) {
  if (__atomic_load_n(&qsTickOffsetState, __ATOMIC_ACQUIRE) == 0) {
    uint32_t expected = 0;
    DWORD offset = qsReadTickOffset();
    // A concurrent qsSetTickOffset wins over the setting.
    if (__atomic_load_n(&qsTickOffsetState, __ATOMIC_ACQUIRE) == 0) {
      __atomic_store_n(&qsTickOffset, offset, __ATOMIC_RELAXED);
      __atomic_compare_exchange_n(&qsTickOffsetState, &expected, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // The sum is cut to 32 bits, which makes the wrap: 1000 ms with offset 0xFFFFFF00 gives 744.
  return static_cast<DWORD>(ms + __atomic_load_n(&qsTickOffset, __ATOMIC_RELAXED));
}

extern "C" void qsSetTickOffset(DWORD offset) {
  // The offset goes in before the release store of the state, so a thread that sees state 1 also
  // sees this offset.
  __atomic_store_n(&qsTickOffset, offset, __ATOMIC_RELAXED);
  __atomic_store_n(&qsTickOffsetState, 1u, __ATOMIC_RELEASE);
}

extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    // pause returns after each handled signal, hence the loop.
    for (;;) pause();
  }
  struct timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept time back into left, so an interrupted sleep resumes with the
  // remainder instead of starting over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

extern "C" DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

extern "C" DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

extern "C" DWORD GetLastError(void) { return qsLastError; }

extern "C" void SetLastError(DWORD error) { qsLastError = error; }
