// The machine's own name on Windows (see host_name.h): its DNS host name.
#include "platform/os/host_name.h"

#include <windows.h>

extern "C" int qsMachineName(char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return -1;
  DWORD size = static_cast<DWORD>(outSize);
  if (!GetComputerNameExA(ComputerNameDnsHostname, out, &size)) return -1;
  out[outSize - 1] = '\0';
  return 0;
}
