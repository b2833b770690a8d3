// Local time and sleeping on POSIX (see clock.h).
#include "platform/os/clock.h"

#include <errno.h>

#include <atomic>

extern "C" int qsLocalTime(time_t t, struct tm* out) {
  if (out == nullptr) return 0;
  return localtime_r(&t, out) != nullptr ? 1 : 0;
}

namespace {
std::atomic<bool> zoneRead{false};
}  // namespace

extern "C" void qsReadZone(void) {
  tzset();
  zoneRead.store(true, std::memory_order_release);
}

extern "C" long qsZoneSecondsWest(void) {
  // The C library's timezone variable holds the local zone only after tzset has run.
  if (!zoneRead.load(std::memory_order_acquire)) qsReadZone();
  return static_cast<long>(timezone);
}

extern "C" void qsSleepMicroseconds(long long microseconds) {
  if (microseconds <= 0) return;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(microseconds / 1000000);
  // For example, 2500000 gives 2 seconds and 500000000 nanoseconds.
  ts.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
  // When a signal interrupts it, nanosleep stores the time left in ts, so the next round sleeps
  // only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
