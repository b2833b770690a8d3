// Stands in for the agent's start-up work, so the entry points can be
// driven without a configuration or a watcher thread.
#include "agent/init_subagent.h"

int fakeInitSubagentResult = 1;
int fakeInitSubagentCalls = 0;

extern "C" int InitSubagent(void) {
  ++fakeInitSubagentCalls;
  return fakeInitSubagentResult;
}
