// InitSubagent: the start-up work behind SnmpExtensionInit. It reads the
// agent's configuration and puts the client environment into the process;
// only a missing client environment value makes it fail, everything else
// falls back to its default.
#include "agent/init_subagent.h"

#include <string.h>

#include "agent/agent_config.h"
#include "agent/agent_state.h"
#include "agent/watcher.h"
#include "platform/kobj/kobj.h"
#include "qssnmpapi/qstrace.h"

extern "C" int InitSubagent(void) {
  timerValue = 10;
  timerFlag = 0;

  if (!ReadAgentRegistry()) {
    strcpy(agentConfig.logDir, AGENT_DEFAULT_LOGDIR);
    agentConfig.lingerTime = AGENT_DEFAULT_LINGER_TIME;
  }

  if (!ReadServerEnvironment()) return 0;

  // A path that does not fit is treated as an unreadable configuration file.
  char configPath[AGENT_TEXT_SIZE];
  int configRead = 0;
  if (qsBuildConfigPath(configPath)) {
    configRead = ReadServerConfigValues(configPath);
  } else {
    qsTrace(LOG_MAJOR, "Error ReadQsConfig - QsConfig file path longer than %d characters.\n", AGENT_TEXT_SIZE - 1);
  }
  if (!configRead) {
    agentConfig.serverNum = 0;
    agentConfig.shmBase = AGENT_DEFAULT_SHMBASE;
  }

  serverNumber = agentConfig.serverNum;

  ReadServerVersion();

  PutServerEnvironment();

  // The watcher initialises the monitoring interface itself, with retries,
  // while it holds the request mutexes; requests wait for it.
  watcherThread = CreateThread(nullptr, 0, qsWatcherStart, nullptr, 0, &watcherThreadId);
  if (watcherThread == nullptr) return 0;

  return 1;
}
