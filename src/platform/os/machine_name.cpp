// The machine's own name on POSIX (see host_name.h).
#include "platform/os/host_name.h"

#include <unistd.h>

extern "C" int qsMachineName(char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return -1;
  if (gethostname(out, outSize) != 0) return -1;
  out[outSize - 1] = '\0';
  return 0;
}
