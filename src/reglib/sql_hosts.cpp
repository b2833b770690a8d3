/*
** SQL hosts and OSA hosts entries: one subkey per server below the hosts key
** of a machine's HKEY_LOCAL_MACHINE, holding HOST, SERVICE, PROTOCOL and
** OPTIONS. A machine that cannot be reached, or whose hosts key cannot be
** opened, is replaced by this machine.
*/
#include <string.h>

#include <string>

#include "reglib/reglib_internal.h"
#include "reglib/sql_hosts_read.h"

namespace {

struct HostField {
  UINT id;
  size_t offset;
  DWORD size;
};

const HostField kHostFields[] = {
    {QS_ID_HOST, offsetof(VltrSqlHostsRecord, host), 19},
    {QS_ID_SERVICE, offsetof(VltrSqlHostsRecord, service), 19},
    {QS_ID_PROTOCOL, offsetof(VltrSqlHostsRecord, protocol), 19},
    {QS_ID_OPTIONS, offsetof(VltrSqlHostsRecord, options), 256},
};

/* One record of mode 1, 2 or 4 on the open hosts key. */
LONG transferEntry(HKEY hosts, int mode, VltrSqlHostsRecord* rec) {
  std::string server(rec->serverName, strnlen(rec->serverName, sizeof rec->serverName - 1));
  if (mode == VLTRREG_DELETE) {
    /* A group goes with its member list. */
    if (!server.empty() && server.find('\\') == std::string::npos) RegDeleteTreeA(hosts, server.c_str());
    return ERROR_SUCCESS;
  }
  /* A server is one subkey: an empty name or a path would read or write
  ** the hosts key itself or keys below another entry. */
  if (server.empty() || server.find('\\') != std::string::npos) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LONG status = qsRegOpenPath(hosts, server.c_str(),
                              mode == VLTRREG_READ ? QS_REG_OPEN_READ : QS_REG_CREATE, &key);
  if (status != ERROR_SUCCESS) return status;
  char* base = reinterpret_cast<char*>(rec);
  for (const HostField& f : kHostFields) {
    const char* name = qsRegValueName(f.id);
    status = mode == VLTRREG_READ ? qsRegReadText(key, name, base + f.offset, f.size)
                                  : qsRegWriteField(key, name, base + f.offset, f.size);
    if (status != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  return status;
}

}  // namespace

LONG qsRegOpenHostsKey(const char* machine, int keyCode, QsRegAccess access, HKEY* hosts) {
  *hosts = nullptr;
  HKEY remote = nullptr;
  if (machine != nullptr && machine[0] != '\0') {
    LONG status = RegConnectRegistryA(machine, HKEY_LOCAL_MACHINE, &remote);
    if (status != ERROR_SUCCESS && status != RPC_S_SERVER_UNAVAILABLE) return VLTRREG_NO_KEY;
  }
  if (remote != nullptr) {
    LONG status = qsRegOpenLibraryKey(remote, keyCode, access, hosts);
    RegCloseKey(remote);
    if (status == VLTRREG_OK) return VLTRREG_OK;
  }
  return qsRegOpenLibraryKey(HKEY_LOCAL_MACHINE, keyCode, access, hosts);
}

extern "C" LONG VltrRegSqlHostsEx(const char* machine, int mode, int keyCode, DWORD count,
                                  VltrSqlHostsRecord* records) {
  if ((mode != VLTRREG_READ && mode != VLTRREG_WRITE && mode != VLTRREG_DELETE) ||
      (keyCode != VLTRREG_KEY_SQLHOSTS && keyCode != VLTRREG_KEY_OSAHOSTS) || count == 0 ||
      records == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  QsRegAccess access = mode == VLTRREG_READ    ? QS_REG_OPEN_READ
                       : mode == VLTRREG_WRITE ? QS_REG_CREATE
                                               : QS_REG_OPEN_ALL;
  HKEY hosts = nullptr;
  if (qsRegOpenHostsKey(machine, keyCode, access, &hosts) != VLTRREG_OK) return VLTRREG_NO_KEY;
  LONG status = ERROR_SUCCESS;
  for (DWORD i = 0; i < count && status == ERROR_SUCCESS; ++i) {
    status = transferEntry(hosts, mode, &records[i]);
  }
  RegCloseKey(hosts);
  return status;
}

extern "C" LONG VltrRegSqlHosts(const char* machine, int mode, int keyCode, DWORD count,
                                VltrSqlHostsShortRecord* record) {
  if (count == 0 || record == nullptr) return ERROR_INVALID_PARAMETER;
  VltrSqlHostsRecord full;
  memset(&full, 0, sizeof full);
  memcpy(&full, record, sizeof *record);
  /* Only the one record given is converted, whatever the count says. */
  LONG status = VltrRegSqlHostsEx(machine, mode, keyCode, 1, &full);
  if (status == ERROR_SUCCESS) {
    memcpy(record, &full, sizeof *record);
    record->options[sizeof record->options - 1] = '\0';
  }
  return status;
}

extern "C" LONG qsRegReadSqlHosts(const char* machine, int keyCode, DWORD count, VltrSqlHostsRecord* records,
                                  LONG* statuses) {
  if ((keyCode != VLTRREG_KEY_SQLHOSTS && keyCode != VLTRREG_KEY_OSAHOSTS) || count == 0 || records == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  HKEY hosts = nullptr;
  if (qsRegOpenHostsKey(machine, keyCode, QS_REG_OPEN_READ, &hosts) != VLTRREG_OK) return VLTRREG_NO_KEY;
  /* One snapshot for all of them; without it each read takes the store's
  ** lock on its own. */
  bool snapshot = qsRegBeginReadTransaction(hosts) == ERROR_SUCCESS;
  for (DWORD i = 0; i < count; ++i) {
    LONG status = transferEntry(hosts, VLTRREG_READ, &records[i]);
    if (statuses != nullptr) statuses[i] = status;
  }
  if (snapshot) qsRegEndTransaction(hosts, FALSE);
  RegCloseKey(hosts);
  return ERROR_SUCCESS;
}
