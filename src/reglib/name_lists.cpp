/*
** Name lists: the servers of a hosts key, the groups among them, and the
** hosts that have network logins. A list is NUL-terminated names followed by
** one more NUL; the caller learns the size it needs from a first call with
** a null buffer.
*/
#include <string.h>

#include "reglib/reglib_internal.h"
#include "reglib/sql_hosts_read.h"

// Walks the subkeys by index and adds up the size of each name taken, even once the buffer is
// full, so one pass both fills the buffer and reports the size and count needed. The loop leaves
// only with walk different from ERROR_SUCCESS; ERROR_NO_MORE_ITEMS is the one value that means a
// complete list.
LONG qsRegListSubkeys(HKEY key, QsRegNameFilter filter, char* buffer, DWORD* size,
                      DWORD* count, QsRegPassedName passed, void* context) {
  if (buffer == nullptr) *size = 0;
  DWORD capacity = *size;
  DWORD total = 0;
  DWORD names = 0;
  LONG walk = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    char name[QS_REG_NAME_BUFFER];
    DWORD len = sizeof name;
    walk = RegEnumKeyExA(key, index, name, &len, nullptr, nullptr, nullptr, nullptr);
    // The name has more than 18 characters. The same index is read again with room for 255
    // characters, the longest key name the registry allows; if that read fails, passed gets an
    // empty string.
    if (walk == ERROR_MORE_DATA && passed != nullptr) {
      char whole[256];
      DWORD wholeLen = sizeof whole;
      if (RegEnumKeyExA(key, index, whole, &wholeLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        whole[0] = '\0';
      passed(whole, context);
      continue;
    }
    if (walk != ERROR_SUCCESS) break;
    int take = 1;
    // A failing filter leaves its status in walk, so the check after the loop returns it.
    if (filter != nullptr && (walk = filter(key, name, &take)) != ERROR_SUCCESS) break;
    if (!take) continue;
    total += len + 1;
    ++names;
    // total never shrinks, so after the first name that does not fit no later one is copied, and
    // the buffer holds an unbroken run from the start of the list.
    if (buffer != nullptr && total <= capacity) memcpy(buffer + total - len - 1, name, len + 1);
  }
  // One more byte for the closing NUL, so an empty list needs 1. "ab" and "cde" need 3 + 4 + 1 =
  // 8; with 7 bytes both names are copied, yet the result is ERROR_MORE_DATA.
  DWORD needed = total + 1;
  *size = needed;
  if (count != nullptr) *count = names;
  /* A walk that failed says so even to a size query, so that the caller
  ** does not take the failure for a buffer too small. */
  if (walk != ERROR_NO_MORE_ITEMS) {
    if (buffer != nullptr && needed <= capacity) buffer[total] = '\0';
    return walk;
  }
  // A null buffer has capacity 0 and needed is at least 1, so a size query returns here and never
  // reaches the write below.
  if (capacity < needed) return buffer != nullptr ? ERROR_MORE_DATA : ERROR_SUCCESS;
  buffer[total] = '\0';
  return ERROR_SUCCESS;
}

/* Reads the PROTOCOL of a server entry, which must be there. */
static LONG readProtocol(HKEY hosts, const char* name, char* protocol, DWORD size) {
  HKEY server = nullptr;
  LONG status = RegOpenKeyExA(hosts, name, 0, KEY_READ, &server);
  if (status != ERROR_SUCCESS) return status;
  // Registry data may lack its NUL, so one byte is held back to add it. A missing value is an
  // error here, unlike in qsRegReadText.
  DWORD got = size - 1;
  status = RegQueryValueExA(server, qsRegValueName(QS_ID_PROTOCOL), nullptr, nullptr,
                            reinterpret_cast<LPBYTE>(protocol), &got);
  RegCloseKey(server);
  protocol[status == ERROR_SUCCESS ? got : 0] = '\0';
  return status;
}

LONG qsRegGroupFilter(HKEY hosts, const char* name, int* take) {
  char protocol[QS_REG_NAME_BUFFER + 1];
  LONG status = readProtocol(hosts, name, protocol, sizeof protocol);
  *take = status == ERROR_SUCCESS && strcmp(protocol, QS_REG_GROUP_PROTOCOL) == 0;
  return status;
}

extern "C" BOOL isSqlHostsGroup(HKEY hosts, const char* name) {
  // An empty name would open the hosts key itself.
  if (name == nullptr || name[0] == '\0') return FALSE;
  int take = 0;
  return qsRegGroupFilter(hosts, name, &take) == ERROR_SUCCESS && take ? TRUE : FALSE;
}

/* Lists the subkeys of a machine's hosts key that filter takes. */
static LONG listHostsKey(const char* machine, int keyCode, QsRegNameFilter filter, char* buffer,
                         DWORD* size, DWORD* count, QsRegPassedName passed = nullptr,
                         void* context = nullptr) {
  // Repeated from the walk because *size must be 0 for a size query even when the hosts key cannot
  // be opened.
  if (buffer == nullptr) *size = 0;
  HKEY hosts = nullptr;
  if (qsRegOpenHostsKey(machine, keyCode, QS_REG_OPEN_READ, &hosts) != VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  LONG status = qsRegListSubkeys(hosts, filter, buffer, size, count, passed, context);
  RegCloseKey(hosts);
  return status;
}

extern "C" LONG qsRegListSqlHosts(const char* machine, int keyCode, char* buffer, DWORD* size,
                                  DWORD* count, QsRegPassedName passed, void* context) {
  if ((keyCode != VLTRREG_KEY_SQLHOSTS && keyCode != VLTRREG_KEY_OSAHOSTS) || size == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  return listHostsKey(machine, keyCode, nullptr, buffer, size, count, passed, context);
}

extern "C" LONG VltrRegSqlHostsEnum(const char* machine, int keyCode, char* buffer, DWORD* size,
                                    DWORD* count) {
  if ((keyCode != VLTRREG_KEY_SQLHOSTS && keyCode != VLTRREG_KEY_OSAHOSTS) || size == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  // Without a passed callback, a name over 18 characters ends the list with ERROR_MORE_DATA.
  return listHostsKey(machine, keyCode, nullptr, buffer, size, count);
}

extern "C" LONG VltrRegGroupsEnum(const char* machine, char* buffer, DWORD* size, DWORD* count) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  return listHostsKey(machine, VLTRREG_KEY_SQLHOSTS, qsRegGroupFilter, buffer, size, count);
}

extern "C" LONG VltrRegNoGroups(const char* machine, DWORD* count) {
  if (count == nullptr) return ERROR_INVALID_PARAMETER;
  *count = 0;
  DWORD size = 0;
  // A size query: the null buffer makes the walk count the groups, and the size is dropped.
  return listHostsKey(machine, VLTRREG_KEY_SQLHOSTS, qsRegGroupFilter, nullptr, &size, count);
}

extern "C" LONG VltrRegNetrcEnum(char* buffer, DWORD* size, DWORD* count) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  if (buffer == nullptr) *size = 0;
  HKEY netrc = nullptr;
  if (qsRegOpenLibraryKey(HKEY_CURRENT_USER, VLTRREG_KEY_NETRC, QS_REG_OPEN_READ, &netrc) !=
      VLTRREG_OK) {
    return VLTRREG_NO_KEY;
  }
  LONG status = qsRegListSubkeys(netrc, nullptr, buffer, size, count);
  RegCloseKey(netrc);
  return status;
}
