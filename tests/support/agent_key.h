// Writes one value of the agent's own registry key (LOGDIR, DEBUG_LEVEL,
// REFRESH_TIME, LINGER_TIME) into the machine store that QS_REGISTRY names,
// for programs that start the library in-process. The agent reads the key
// once, when SnmpExtensionInit runs.
#ifndef QS_TESTS_SUPPORT_AGENT_KEY_H
#define QS_TESTS_SUPPORT_AGENT_KEY_H

#include <string.h>

#include "platform/registry/registry.h"

inline bool qsWriteAgentValue(const char* name, const char* value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrano\\QsSnmpSubagent\\CurrentVersion\\Environment", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
  }
  return rc == ERROR_SUCCESS;
}

#endif
