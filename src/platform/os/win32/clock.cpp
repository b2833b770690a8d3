// Local time and sleeping on Windows (see clock.h).
#include "platform/os/clock.h"

#include <windows.h>

#include <atomic>

extern "C" int qsLocalTime(time_t t, struct tm* out) {
  if (out == nullptr) return 0;
  struct tm local;
  if (localtime_s(&local, &t) != 0) return 0;
  *out = local;
  return 1;
}

namespace {
std::atomic<bool> zoneRead{false};
}  // namespace

extern "C" void qsReadZone(void) {
  _tzset();
  zoneRead.store(true, std::memory_order_release);
}

extern "C" long qsZoneSecondsWest(void) {
  if (!zoneRead.load(std::memory_order_acquire)) qsReadZone();
  return _timezone;
}

// The system sleeps in whole milliseconds; a wait of less than one still
// gives up the processor.
extern "C" void qsSleepMicroseconds(long long microseconds) {
  if (microseconds <= 0) return;
  long long ms = (microseconds + 999) / 1000;
  while (ms > 0) {
    DWORD step = ms > 0x7fffffffLL ? 0x7fffffffu : static_cast<DWORD>(ms);
    Sleep(step);
    ms -= step;
  }
}
