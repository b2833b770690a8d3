// The local host name, with the QS_HOSTNAME setting in front (see host_name.h).
#include "platform/os/host_name.h"

#include <stdlib.h>
#include <string.h>

extern "C" int qsGetHostName(char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  const char* fixed = getenv("QS_HOSTNAME");
  char name[256];
  if (fixed != nullptr && fixed[0] != '\0') {
    strncpy(name, fixed, sizeof name - 1);
    name[sizeof name - 1] = '\0';
  } else if (qsMachineName(name, sizeof name) != 0) {
    return -1;
  }
  name[sizeof name - 1] = '\0';
  strncpy(out, name, outSize - 1);
  out[outSize - 1] = '\0';
  return 0;
}
