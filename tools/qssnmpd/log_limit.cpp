// The token bucket behind qsNetsnmpLineAllowed.
#include "log_limit.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex limitLock;
double tokens = HOST_LOG_LIMIT_BURST;
unsigned long dropped = 0;
std::chrono::steady_clock::time_point lastRefill = std::chrono::steady_clock::now();

}  // namespace

bool qsNetsnmpLineAllowed(unsigned long* heldBack) {
  std::lock_guard<std::mutex> g(limitLock);
  auto now = std::chrono::steady_clock::now();
  double minutes = std::chrono::duration<double>(now - lastRefill).count() / 60.0;
  lastRefill = now;
  // Fractions of a token add up between calls: at 30 a minute, one line is earned every two
  // seconds.
  tokens += minutes * HOST_LOG_LIMIT_PER_MINUTE;
  // A quiet spell never saves up more than one burst.
  if (tokens > HOST_LOG_LIMIT_BURST) tokens = HOST_LOG_LIMIT_BURST;
  if (tokens < 1.0) {
    dropped++;
    return false;
  }
  tokens -= 1.0;
  *heldBack = dropped;
  // Cleared once reported, so each dropped line is counted once.
  dropped = 0;
  return true;
}
