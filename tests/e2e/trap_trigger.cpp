// Test-only addition to the extension library: raises the down trap on
// request, so the host's trap path can be shown end to end before the agent
// knows any database. When the file named by QS_TRAPTEST_TRIGGER appears,
// its first line "APPL_INDEX DB_INDEX" is read, the file is removed and
// SendQestraDownTrap is called with those indexes.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "agent/trap.h"

namespace {

char triggerPath[4096];

void* watchTrigger(void*) {
  for (;;) {
    usleep(100 * 1000);
    FILE* f = fopen(triggerPath, "r");
    if (f == nullptr) continue;
    int applIndex = 0, dbIndex = 0;
    int fields = fscanf(f, "%d %d", &applIndex, &dbIndex);
    fclose(f);
    // A file still being written reads short: try again on the next round.
    if (fields != 2) continue;
    unlink(triggerPath);
    SendQestraDownTrap(applIndex, dbIndex);
  }
  return nullptr;
}

__attribute__((constructor)) void startTriggerWatch(void) {
  const char* path = getenv("QS_TRAPTEST_TRIGGER");
  if (path == nullptr || *path == '\0' || strlen(path) >= sizeof triggerPath) return;
  strcpy(triggerPath, path);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watchTrigger, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
