/*
** The registry: a hierarchy of keys holding named, typed values, with the
** Windows calling conventions and status codes the library is written in.
**
** Each root is kept in a SQLite store file:
**   HKEY_LOCAL_MACHINE  the machine's store, QS_REGISTRY
**                       (default /var/lib/qssnmp/machine.db)
**   HKEY_CURRENT_USER   the user's store, QS_USER_REGISTRY
**                       (default ~/.qssnmp/user.db, created with mode 0600)
** RegConnectRegistryA opens another machine's HKEY_LOCAL_MACHINE from
** QS_REGISTRY_MACHINES/<machine>.db (default /var/lib/qssnmp/machines).
** The settings are read each time a store is opened.
**
** Key and value names compare without regard to ASCII case and keep the case
** they were created with. Subkeys enumerate in case-insensitive name order,
** values in the order they were first created. Every change is one
** transaction; several processes may use one store at once.
**
** Statuses: 0 success, 2 no such key or value (or no store file), 5 access
** denied (key opened without the right, or store not writable), 6 invalid
** handle, 87 invalid argument, 234 buffer too small, 259 no more items, 1010
** the key behind a handle was deleted or the store is unusable, 1722 no such
** machine. Every function may be called from any thread.
*/
#ifndef QS_PLATFORM_REGISTRY_H
#define QS_PLATFORM_REGISTRY_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#ifndef QS_FILETIME_DEFINED
#define QS_FILETIME_DEFINED
/* 100-nanosecond intervals since 1601-01-01 UTC. */
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME;
#endif

/* Predefined roots. */
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

/* Access rights. */
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003Fu

/* Value types. */
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

/* Key creation. */
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

/* Statuses beyond the common ones of wintypes.h. */
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010L
#endif
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif

/* The registry is kept in store files of our own (the settings above). */
#define QS_REG_STORE_FILES 1

/* Longest key name component and value name, in characters. */
#define QS_REG_MAX_KEY_NAME 255
#define QS_REG_MAX_VALUE_NAME 16383

/* Opens subKey below hKey (null or "" opens hKey itself again). The new
** handle carries the rights asked for; asking for write rights on a store
** that cannot be written gives 5. A missing key gives 2. */
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);

/* Opens subKey below hKey, creating it and any missing keys on its path in
** one transaction. lpClass (may be null) is kept for new keys only.
** lpdwDisposition (may be null) receives REG_CREATED_NEW_KEY or
** REG_OPENED_EXISTING_KEY. */
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                     DWORD dwOptions, REGSAM samDesired,
                     const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

/* Releases a handle; the predefined roots may be "closed" at no cost. */
LONG RegCloseKey(HKEY hKey);

/* Reads a value (null or "" name: the key's default value). With a null
** lpData, *lpcbData receives the size in bytes; with a buffer too small the
** result is 234 and *lpcbData the size needed. REG_SZ data come back exactly
** as stored, their terminating NUL included. */
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);

/* Creates or replaces a value; a replaced value keeps its place in the
** enumeration order. Writers of REG_SZ pass the NUL in cbData. */
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

/* Deletes subKey with its values; a key that still has subkeys gives 5. */
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

/* Deletes subKey with everything below it, in one transaction. */
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);

/* The index'th subkey in name order. *lpcchName: buffer size in characters
** on entry, name length without the NUL on return; a name that does not fit
** gives 234. Past the last subkey: 259. */
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                   LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                   PFILETIME lpftLastWriteTime);

/* The index'th value in creation order, with RegQueryValueExA's rules for
** the data. Past the last value: 259. */
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

/* Counts and longest lengths (names in characters without the NUL, data in
** bytes). Every output may be null. */
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

/* A root of another machine. A null or empty name, the local host name (also
** in its short form, optionally after "\\") mean this machine. Another machine
** is reached through its store file; a machine without one gives 1722. Only
** HKEY_LOCAL_MACHINE is served remotely (HKEY_CURRENT_USER gives 87). */
LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult);

/* Groups the changes of several calls into one transaction of the store that
** hKey (an open handle, not a predefined root) belongs to: every change made
** through handles of that store until qsRegEndTransaction joins it, and is
** kept only if that commits. One at a time per store; the transaction belongs
** to the store's connection, not to a thread. Changes through a predefined
** root open the store afresh and are not part of it. */
LONG qsRegBeginTransaction(HKEY hKey);

/* A transaction of several reads on hKey's store (an open handle): they see
** one state of the store and take its read lock once, instead of once per
** statement. Also on a store that cannot be written; ended (and released)
** with qsRegEndTransaction. A change made meanwhile may fail while another
** connection writes. */
LONG qsRegBeginReadTransaction(HKEY hKey);

/* Commits (commit TRUE) or rolls back the transaction of hKey's store. */
LONG qsRegEndTransaction(HKEY hKey, BOOL commit);

#ifdef __cplusplus
}
#endif

#endif
