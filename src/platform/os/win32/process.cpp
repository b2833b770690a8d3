// Process and module queries on Windows (see process.h).
#include "platform/os/process.h"

#include <windows.h>

extern "C" int qsProcessGone(long processId) {
  if (processId <= 0) return 1;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER ? 1 : 0;
  DWORD code = 0;
  // A process that has ended but whose handle others still hold is gone.
  int gone = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE ? 1 : 0;
  CloseHandle(h);
  return gone;
}

extern "C" void* qsModuleBase(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr ||
      !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return nullptr;
  return reinterpret_cast<void*>(module);
}
