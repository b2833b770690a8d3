// qsSqlHostTable: the SQL hosts entries of the registry, copied into the
// SIB's list on set-up, when the server comes up and on the periodic refresh.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/sqlhost_list.h"
#include "reglib/vltrreg.h"

template <size_t N, size_t M>
static void qsCopyRegText(char (&out)[N], const char (&in)[M]) {
  size_t n = strnlen(in, M);
  if (n >= N) n = N - 1;
  memcpy(out, in, n);
  out[n] = '\0';
}

extern "C" void qsFreeSqlHostTable(int serverNumber) {
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  SqlHostEntry* e = sib->sqlHostList;
  while (e != nullptr) {
    SqlHostEntry* next = e->next;
    delete e;
    e = next;
  }
  sib->sqlHostList = nullptr;
}

extern "C" void qsRefreshSqlHosts(int serverNumber) {
  qsTrace(LOG_DEBUG, "Entering qsRefreshSqlHosts.\n");
  qsFreeSqlHostTable(serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) {
    qsTrace(LOG_DEBUG, "Leaving qsRefareshSqlHost.\n");
    return;
  }
  char machine[256];
  snprintf(machine, sizeof machine, "%s", sib->sqlhostsPath);

  char* names = nullptr;
  DWORD count = 0;
  DWORD size = 0;
  LONG sized = VltrRegSqlHostsEnum(machine, VLTRREG_KEY_SQLHOSTS, nullptr, &size, &count);
  if ((sized == VLTRREG_OK || sized == ERROR_MORE_DATA) && size > 0) {
    names = static_cast<char*>(calloc(size + 1, 1));
    if (names == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsRefreshSqlHosts: No Memory.\n");
      count = 0;
    } else {
      DWORD filled = size;
      if (VltrRegSqlHostsEnum(machine, VLTRREG_KEY_SQLHOSTS, names, &filled, &count) != VLTRREG_OK) count = 0;
    }
  } else {
    count = 0;
  }

  SqlHostEntry** tail = &sib->sqlHostList;
  const char* name = names;
  for (DWORD i = 0; i < count && name != nullptr && *name != '\0'; i++, name += strlen(name) + 1) {
    VltrSqlHostsRecord record;
    memset(&record, 0, sizeof record);
    snprintf(record.serverName, sizeof record.serverName, "%s", name);
    VltrRegSqlHostsEx(machine, VLTRREG_READ, VLTRREG_KEY_SQLHOSTS, 1, &record);
    SqlHostEntry* entry = new (std::nothrow) SqlHostEntry;
    if (entry == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsRefreshSqlHosts - No Memory.\n");
      break;
    }
    memset(entry, 0, sizeof *entry);
    entry->row.applIndex = QS_APPL_INDEX(sib->serverNumber);
    entry->row.number = (int32_t)i + 1;
    qsCopyRegText(entry->row.qsSqlHostName, record.host);
    qsCopyRegText(entry->row.qsSqlHostNetType, record.protocol);
    qsCopyRegText(entry->row.qsSqlHostServerName, record.serverName);
    qsCopyRegText(entry->row.qsSqlHostServiceName, record.service);
    *tail = entry;
    tail = &entry->next;
  }
  if (sib->snmpTable != nullptr) sib->snmpTable[QS_TT_SQL_HOST].refreshes++;
  free(names);
  qsTrace(LOG_DEBUG, "Leaving qsRefareshSqlHost.\n");
}

extern "C" int QsGetSqlHostRow(int applIndex, int number, int searchType, qsSqlHostRow* row) {
  if (row == nullptr || (searchType != SEARCH_EXACT && searchType != SEARCH_NEXT)) {
    qsTrace(LOG_MAJOR, "Leave QsGetSqlHostRow - Bad Parameters.\n");
    return 0;
  }
  int serverNumber = -1;
  int found = qsGetUpqApplIndex(applIndex, searchType, &serverNumber);
  if (found != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetSqlHostRow - No Row.\n");
    return found;
  }
  const SIB* sib = qsGetSib(serverNumber);
  int wanted = number;
  if (searchType == SEARCH_NEXT) {
    if (applIndex < QS_APPL_INDEX(serverNumber)) wanted = 1;
    if (wanted < 1) wanted = 1;
  }
  const SqlHostEntry* e = wanted >= 1 && sib != nullptr ? sib->sqlHostList : nullptr;
  for (int position = 1; e != nullptr && position < wanted; position++) e = e->next;
  if (e == nullptr) {
    qsTrace(LOG_DEBUG, "Leave QsGetSqlHostRow - No Row.\n");
    return 0;
  }
  *row = e->row;
  qsTrace(LOG_DEBUG, "Leave QsGetSqlHostRow: Found [%d, %d].\n", e->row.applIndex, e->row.number);
  return 1;
}
