/*
** Resolving an SQL hosts group to its members, for the client library's
** connection code.
*/
#include <string.h>

#include "reglib/reglib_internal.h"

// Counts the group's subkeys without checking that each has a server entry, so the result can
// exceed what sqlHostsGroupMembers fills. A failed open or query gives 0, as an empty group does.
extern "C" int sqlHostsGroupSize(HKEY hosts, const char* name) {
  if (!isSqlHostsGroup(hosts, name)) return 0;
  HKEY group = nullptr;
  if (RegOpenKeyExA(hosts, name, 0, KEY_READ, &group) != ERROR_SUCCESS) return 0;
  DWORD members = 0;
  if (RegQueryInfoKeyA(group, nullptr, nullptr, nullptr, &members, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    members = 0;
  }
  RegCloseKey(group);
  return static_cast<int>(members);
}

/* Reads member's server entry into rec; *opened tells whether it exists. */
static LONG readMember(HKEY hosts, const char* member, VltrSqlHostsShortRecord* rec,
                       bool* opened) {
  // Sizes include the NUL: options of 20 or more characters do not fit the short record and fail
  // the member with ERROR_MORE_DATA.
  static const struct {
    UINT id;
    size_t offset;
    DWORD size;
  } kFields[] = {
      {QS_ID_HOST, offsetof(VltrSqlHostsShortRecord, host), 19},
      {QS_ID_SERVICE, offsetof(VltrSqlHostsShortRecord, service), 19},
      {QS_ID_PROTOCOL, offsetof(VltrSqlHostsShortRecord, protocol), 19},
      {QS_ID_OPTIONS, offsetof(VltrSqlHostsShortRecord, options), 20},
  };
  HKEY server = nullptr;
  *opened = RegOpenKeyExA(hosts, member, 0, KEY_READ, &server) == ERROR_SUCCESS;
  // The status is success here too, so the caller must test *opened first; rec is untouched.
  if (!*opened) return ERROR_SUCCESS;
  memset(rec, 0, sizeof *rec);
  memcpy(rec->serverName, member, strnlen(member, sizeof rec->serverName - 1));
  LONG status = ERROR_SUCCESS;
  for (const auto& f : kFields) {
    status = qsRegReadText(server, qsRegValueName(f.id), reinterpret_cast<char*>(rec) + f.offset,
                           f.size);
    if (status != ERROR_SUCCESS) break;
  }
  RegCloseKey(server);
  return status;
}

extern "C" LONG sqlHostsGroupMembers(HKEY hosts, const char* name,
                                     VltrSqlHostsShortRecord* records, int* max) {
  if (max == nullptr) return VLTRREG_MALFORMED;
  // Null records give capacity 0: nothing is read, and the result is VLTRREG_MALFORMED with *max
  // 0.
  int capacity = records != nullptr ? *max : 0;
  *max = 0;
  if (!isSqlHostsGroup(hosts, name)) return VLTRREG_MALFORMED;
  HKEY group = nullptr;
  if (RegOpenKeyExA(hosts, name, 0, KEY_READ, &group) != ERROR_SUCCESS) return VLTRREG_MALFORMED;
  LONG status = VLTRREG_MALFORMED;
  int filled = 0;
  // index moves on for every subkey, filled only for a member read completely. With members a, b
  // and c, no entry for b and *max 2, the records are a and c.
  for (DWORD index = 0; filled < capacity; ++index) {
    char member[QS_REG_NAME_BUFFER];
    DWORD len = sizeof member;
    if (RegEnumKeyExA(group, index, member, &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    bool opened = false;
    LONG read = readMember(hosts, member, &records[filled], &opened);
    if (!opened) continue;
    status = read;
    // The failed member's partial data stays in records[filled], but *max does not count it.
    if (read != ERROR_SUCCESS) break;
    ++filled;
  }
  RegCloseKey(group);
  *max = filled;
  return status;
}
