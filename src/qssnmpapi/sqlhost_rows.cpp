// qsSqlHostTable: the SQL hosts entries of the registry, copied into the
// SIB's list on set-up, when the server comes up and on the periodic refresh.
// Beside the list each server keeps an index of its entries by position,
// rebuilt with the list, so that a row is found in one step however long the
// list is.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "qssnmpapi/catalog_report.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/sqlhost_list.h"
#include "reglib/sql_hosts_read.h"
#include "reglib/vltrreg.h"

template <size_t N, size_t M>
static void qsCopyRegText(char (&out)[N], const char (&in)[M]) {
  size_t n = strnlen(in, M);
  if (n >= N) n = N - 1;
  memcpy(out, in, n);
  out[n] = '\0';
}

namespace {

/* sqlHostList of one server by position: entries[number - 1]. */
struct SqlHostIndex {
  const SqlHostEntry** entries;
  size_t size;
};

/* One index per server number. Callers hold both request mutexes, as for
** the list itself. */
SqlHostIndex sqlHostIndexes[QS_MAX_SERVERS];

SqlHostIndex* serverIndex(int serverNumber) {
  if (serverNumber < 0 || serverNumber >= QS_MAX_SERVERS) return nullptr;
  return &sqlHostIndexes[serverNumber];
}

void qsReportLongSqlHost(const char* name, void*) {
  std::string key = std::string("long name ") + name;
  if (qsCatalogReportIsNew(key.c_str()))
    qsTrace(LOG_MAJOR, "qsRefreshSqlHosts - The SQL hosts entry %s is passed over: its name is longer than %d characters.\n",
            name, (int)sizeof(((VltrSqlHostsRecord*)nullptr)->serverName) - 1);
}

// The same names again, already reported by the size query.
void qsPassLongSqlHost(const char*, void*) {}

}  // namespace

extern "C" void qsFreeSqlHostTable(int serverNumber) {
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  if (SqlHostIndex* index = serverIndex(serverNumber)) {
    free(index->entries);
    index->entries = nullptr;
    index->size = 0;
  }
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
  // A server name longer than the records' 18 characters is passed over with
  // one line (once while it stays); the other entries are listed.
  qsCatalogReportsBegin(QS_REPORT_SQLHOSTS);
  LONG sized = qsRegListSqlHosts(machine, VLTRREG_KEY_SQLHOSTS, nullptr, &size, &count, qsReportLongSqlHost, nullptr);
  if ((sized == VLTRREG_OK || sized == ERROR_MORE_DATA) && size > 0) {
    names = static_cast<char*>(calloc(size + 1, 1));
    if (names == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsRefreshSqlHosts: No Memory.\n");
      count = 0;
    } else {
      DWORD filled = size;
      if (qsRegListSqlHosts(machine, VLTRREG_KEY_SQLHOSTS, names, &filled, &count, qsPassLongSqlHost, nullptr) !=
          VLTRREG_OK)
        count = 0;
    }
  } else {
    count = 0;
  }
  qsCatalogReportsEnd(QS_REPORT_SQLHOSTS);

  /* The index has room for every name; without it the table stays empty, as
  ** without the name list. */
  SqlHostIndex* index = serverIndex(serverNumber);
  if (count > 0 && index != nullptr) {
    index->entries = static_cast<const SqlHostEntry**>(calloc(count, sizeof(SqlHostEntry*)));
    if (index->entries == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsRefreshSqlHosts: No Memory.\n");
      count = 0;
    }
  }
  /* Every entry in one pass over the registry (one opening of the hosts
  ** key); each entry's own status is not looked at, as a failed read leaves
  ** empty fields. */
  VltrSqlHostsRecord* records = nullptr;
  if (count > 0) {
    records = static_cast<VltrSqlHostsRecord*>(calloc(count, sizeof(VltrSqlHostsRecord)));
    if (records == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsRefreshSqlHosts: No Memory.\n");
      count = 0;
    }
  }
  DWORD listed = 0;
  for (const char* name = names; listed < count && name != nullptr && *name != '\0'; name += strlen(name) + 1) {
    snprintf(records[listed++].serverName, sizeof records->serverName, "%s", name);
  }
  count = listed;
  if (count > 0) qsRegReadSqlHosts(machine, VLTRREG_KEY_SQLHOSTS, count, records, nullptr);

  SqlHostEntry** tail = &sib->sqlHostList;
  for (DWORD i = 0; i < count; i++) {
    const VltrSqlHostsRecord& record = records[i];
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
    if (index != nullptr) index->entries[index->size++] = entry;
    *tail = entry;
    tail = &entry->next;
  }
  if (sib->snmpTable != nullptr) sib->snmpTable[QS_TT_SQL_HOST].refreshes++;
  free(records);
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
  const SqlHostIndex* index = serverIndex(serverNumber);
  const SqlHostEntry* e = nullptr;
  if (wanted >= 1 && sib != nullptr && index != nullptr && static_cast<size_t>(wanted) <= index->size) {
    e = index->entries[wanted - 1];
  }
  if (e == nullptr) {
    qsTrace(LOG_DEBUG, "Leave QsGetSqlHostRow - No Row.\n");
    return 0;
  }
  *row = e->row;
  qsTrace(LOG_DEBUG, "Leave QsGetSqlHostRow: Found [%d, %d].\n", e->row.applIndex, e->row.number);
  return 1;
}
