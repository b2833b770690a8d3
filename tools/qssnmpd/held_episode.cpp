// The log lines of an episode of held requests.
#include "held_episode.h"

#include <chrono>

#include "host_log.h"

namespace {

// Condenses a run of held requests into two log lines, a warning when it begins and a summary when
// the library answers again. Both functions share one static record, which takes no lock, so their
// calls must not overlap.
struct HeldEpisode {
  bool open;
  unsigned long long answered;
  std::chrono::steady_clock::time_point since;
};
HeldEpisode episode = {false, 0, {}};

}  // namespace

void qsNoteHeldRequests(unsigned count, int timeoutSeconds, bool waitingForMutexes) {
  if (count == 0) return;
  if (!episode.open) {
    episode.open = true;
    episode.answered = 0;
    episode.since = std::chrono::steady_clock::now();
    qsHostLog(HOST_LOG_WARN,
              "the library has held a request for %d s%s: answering genErr to what it holds longer, until it "
              "answers again",
              timeoutSeconds,
              waitingForMutexes ? " (waiting for the request mutexes COMMON_MUTEX and QSSNMP_Mutex, held elsewhere)"
                                : "");
  }
  // The opening call counts as well: calls with 3 and then 2 make the summary say 5.
  episode.answered += count;
}

void qsNoteLibraryAnswer(void) {
  // Answers outside an episode log nothing.
  if (!episode.open) return;
  episode.open = false;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - episode.since).count();
  qsHostLog(HOST_LOG_INFO, "the library answers again after %.1f s; %llu request(s) were answered genErr meanwhile",
            seconds, episode.answered);
}
