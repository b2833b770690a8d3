// InitSubagent: the start-up work behind SnmpExtensionInit. It reads the
// agent's configuration and puts the client environment into the process;
// only a missing client environment value makes it fail, everything else
// falls back to its default.
#include "agent/init_subagent.h"

#include <string.h>

#include "agent/agent_config.h"
#include "agent/agent_state.h"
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

  return 1;
}
