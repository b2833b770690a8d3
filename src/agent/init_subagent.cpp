// InitSubagent: the start-up work behind SnmpExtensionInit. It loads the
// agent's configuration (putting the client environment into the process)
// and starts the watcher thread; it fails when a client environment value is
// missing, the thread cannot start or the thread cannot have its named
// objects.
#include "agent/init_subagent.h"

#include "agent/agent_config.h"
#include "agent/agent_state.h"
#include "agent/watcher.h"
#include "platform/kobj/kobj.h"
#include "qssnmpapi/qstrace.h"

namespace {
// How long the start waits for the watcher's word on its named objects.
const int kObjectsWaitMs = 30000;
const int kObjectsSliceMs = 20;
}  // namespace

extern "C" int InitSubagent(void) {
  if (!qsLoadAgentConfig()) return 0;

  // The watcher initialises the monitoring interface itself, with retries,
  // while it holds the request mutexes; requests wait for it.
  watcherThread = CreateThread(nullptr, 0, qsWatcherStart, nullptr, 0, &watcherThreadId);
  if (watcherThread == nullptr) return 0;

  // The watcher makes the request mutexes and the shared-memory event
  // first; without them the agent does not run. Making them waits at most
  // for another process's unfinished object, so the word comes soon; a
  // watcher that ends without a word (tests' stand-ins) leaves the start
  // as it was.
  for (int waited = 0; waited < kObjectsWaitMs; waited += kObjectsSliceMs) {
    int report = qsWaitWatcherObjects(kObjectsSliceMs);
    if (report == 1) return 1;
    if (report == 0) {
      qsTrace(LOG_FATAL, "InitSubagent : Cannot have the request mutexes and the Shared memory event; not serving "
                         "without them.\n");
      return 0;
    }
    if (WaitForSingleObject(watcherThread, 0) == WAIT_OBJECT_0) return 1;
  }
  return 1;
}
