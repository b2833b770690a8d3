// The shared object's load-time entry: it only records the library's own
// module (its load address, what a module handle is), which the registry
// library uses for its string lookups. Nothing of the agent starts here (the
// host calls SnmpExtensionInit for that), and nothing is torn down at unload.
#include "agent/agent_state.h"
#include "platform/os/process.h"

namespace {

__attribute__((constructor)) void qsLibraryEntry(void) {
  qsModuleHandle = static_cast<HINSTANCE>(qsModuleBase(reinterpret_cast<const void*>(&qsLibraryEntry)));
}

}  // namespace
