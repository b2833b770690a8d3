/*
** The registry on Windows: the system's Reg* calls, local and remote
** (advapi32), and the read snapshot the library asks for around a long
** enumeration, which the system's registry does not offer: the calls below
** succeed and do nothing, and each read sees the registry as it is then.
** The same holds for the write transaction qsreg's import asks for: on
** Windows an import that fails part-way leaves what it wrote so far.
*/
#ifndef QS_PLATFORM_REGISTRY_H
#define QS_PLATFORM_REGISTRY_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The registry is the system's: there are no store files to name. */
#define QS_REG_STORE_FILES 0

/* The system's limit on a key name's length, in characters. */
#define QS_REG_MAX_KEY_NAME 255

static inline LONG qsRegBeginTransaction(HKEY hKey) { return hKey != NULL ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }
static inline LONG qsRegBeginReadTransaction(HKEY hKey) { return hKey != NULL ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }
static inline LONG qsRegEndTransaction(HKEY hKey, BOOL commit) {
  (void)commit;
  return hKey != NULL ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

#ifdef __cplusplus
}
#endif

#endif
