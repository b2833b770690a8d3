// qsSnmpTable: the refresh bookkeeping of the 22 served tables, one row per
// table type, read from the snmpTable of the server's SIB.
#include <string.h>

#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/text_copy.h"

#define QS_STR2(x) #x
#define QS_STR(x) QS_STR2(x)

// Last arc of the RDBMS-MIB table of types 2 to 8, under 1.3.6.1.2.1.39.1.
static const int rdbmsTableArcs[] = {1, 2, 5, 6, 7, 8, 9};

/* The table's OID text: its fixed part and the last arc. */
static void qsSnmpTableOid(int tableType, char* out, size_t outSize) {
  const char* prefix;
  int arc;
  if (tableType == QS_TT_APPL) {
    qsCopyText(out, outSize, ".1.3.6.1.2.1.27.1");
    return;
  } else if (tableType <= QS_TT_RDBMS_REL) {
    prefix = ".1.3.6.1.2.1.39.1.";
    arc = rdbmsTableArcs[tableType - QS_TT_RDBMS_DB];
  } else {
    prefix = ".1.3.6.1.4.1." QS_STR(QS_VENDOR_ENTERPRISE_ARC) ".1.1.1.";
    arc = tableType - QS_TT_RDBMS_REL;
  }
  qsCopyText(out, outSize, prefix);
  size_t used = strlen(out);
  if (used + 1 < outSize) qsDecimalText(out + used, outSize - used, arc);
}

static void qsFillSnmpRow(const SIB* sib, int tableType, qsSnmpRow* row) {
  const SnmpTableEntry* e = &sib->snmpTable[tableType];
  memset(row, 0, sizeof *row);
  row->applIndex = QS_APPL_INDEX(sib->serverNumber);
  row->tableType = tableType;
  qsCopyText(row->qsSnmpName, sizeof row->qsSnmpName, e->name ? e->name : "");
  qsSnmpTableOid(tableType, row->qsSnmpOID, sizeof row->qsSnmpOID);
  row->qsSnmpRefreshType = e->period < 0 ? 1 : (e->period == 0 ? 2 : 3);
  row->qsSnmpRefreshInterval = e->period > 0 ? (uint32_t)sib->refreshTime * (uint32_t)e->period : 0;
  row->qsSnmpNextRefresh = (uint32_t)e->countdown * (uint32_t)sib->refreshTime;
  row->qsSnmpRefreshes = e->refreshes;
  row->qsSnmpHoldInterval = (uint32_t)e->hold * (uint32_t)sib->refreshTime;
  row->qsSnmpRows = e->rows;
  row->qsSnmpColumns = e->columns;
  row->qsSnmpRetries = e->retries;
  row->qsSnmpFailures = e->failures;
}

extern "C" int QsGetSnmpRow(int applIndex, int tableType, int searchType, qsSnmpRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetSnmpRow[%d, %d, %d].\n", applIndex, tableType, searchType);
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSnmpRow - Null lvalue for qsSnmpRow.\n");
    return 0;
  }
  if (searchType != SEARCH_EXACT && searchType != SEARCH_NEXT) {
    qsTrace(LOG_MAJOR, "Error QsGetSnmpRow - Bad search type %d.\n", searchType);
    return 0;
  }
  // Indexes are sub-identifiers, compared unsigned: a table type of 2^31 or
  // more (negative as an int) lies after every type, not before the first.
  UINT type = (UINT)tableType;
  if (type < QS_TT_FIRST) type = QS_TT_FIRST;
  int found = 0;
  int serverNumber = -1;
  // With one server the walk ends after it; the loop only moves to the next
  // application index (and table type 1) when the types of this one are used up.
  while (qsGetAnyApplIndex(applIndex, searchType, &serverNumber) == 1) {
    const SIB* sib = qsGetSib(serverNumber);
    if (sib == nullptr || sib->snmpTable == nullptr) break;
    int serverIndex = QS_APPL_INDEX(sib->serverNumber);
    if ((UINT)serverIndex > (UINT)applIndex) type = QS_TT_FIRST;
    if (type <= QS_TT_LAST) {
      qsFillSnmpRow(sib, (int)type, row);
      found = 1;
      break;
    }
    if (searchType == SEARCH_EXACT) break;
    applIndex = serverIndex + 1;
    type = QS_TT_FIRST;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetSnmpRow %s.\n", found ? "Ok" : "Nok");
  return found;
}
