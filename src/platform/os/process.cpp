// Process and module queries on POSIX (see process.h).
#include "platform/os/process.h"

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <sys/types.h>

// Asks the kernel about a process id and the dynamic linker about an address.
extern "C" int qsProcessGone(long processId) {
  if (processId <= 0) return 1;
  // Signal 0 runs the existence and permission checks but delivers nothing.
  if (kill(static_cast<pid_t>(processId), 0) == 0) return 0;
  return errno == ESRCH ? 1 : 0;
}

extern "C" void* qsModuleBase(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}
