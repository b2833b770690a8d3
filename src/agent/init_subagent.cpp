// InitSubagent: the start-up work behind SnmpExtensionInit. It loads the
// agent's configuration (putting the client environment into the process)
// and starts the watcher thread; it fails when a client environment value is
// missing or the thread cannot start.
#include "agent/init_subagent.h"

#include "agent/agent_config.h"
#include "agent/agent_state.h"
#include "agent/watcher.h"
#include "platform/kobj/kobj.h"

extern "C" int InitSubagent(void) {
  if (!qsLoadAgentConfig()) return 0;

  // The watcher initialises the monitoring interface itself, with retries,
  // while it holds the request mutexes; requests wait for it.
  watcherThread = CreateThread(nullptr, 0, qsWatcherStart, nullptr, 0, &watcherThreadId);
  if (watcherThread == nullptr) return 0;

  return 1;
}
