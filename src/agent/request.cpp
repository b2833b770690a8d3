// Request processing: one variable binding at a time, against the ordered
// table of served columns. A GET-NEXT walks on from column to column (and so
// from table to table and view to view) until a handler answers or the table
// ends.
#include "agent/request.h"

#include <atomic>

#include "agent/agent_state.h"
#include "agent/common_objects.h"
#include "agent/mib_table.h"
#include "qssnmpapi/qstrace.h"

namespace {

/* Holds both request mutexes for one handler call: COMMON_MUTEX first,
** QSSNMP_Mutex second, released in reverse order on every way out. */
struct RequestLock {
  RequestLock() {
    AcquireCommonMutex(-1);
    qsAcquireRequestMutex();
  }
  ~RequestLock() {
    qsReleaseRequestMutex();
    ReleaseCommonMutex();
  }
  RequestLock(const RequestLock&) = delete;
  RequestLock& operator=(const RequestLock&) = delete;
};

/* Replaces the binding's name by a copy of oid. On failure the old name is
** kept. */
bool replaceName(RFC1157VarBind* binding, const AsnObjectIdentifier* oid) {
  AsnObjectIdentifier copy = {0, nullptr};
  if (!SnmpUtilOidCpy(&copy, oid)) return false;
  SnmpUtilOidFree(&binding->name);
  binding->name = copy;
  return true;
}

/* Moves the handler's answer into the request's binding: the request's name
** and value are released and the answer's name and value become the
** binding's as they are (no copy). The answer's structure is left empty. */
void takeAnswer(RFC1157VarBind* binding, RFC1157VarBind* answer) {
  SnmpUtilVarBindFree(binding);
  *binding = *answer;
  answer->name.ids = nullptr;
  answer->name.idLength = 0;
  answer->value.asnType = ASN_NULL;
}

/* The entry qsFindColumn found a name in last. */
std::atomic<UINT> lastFoundColumn{0};

/* SnmpUtilOidNCmp(name, column, the column's length) for a column OID of the
** table (never empty, its sub-identifiers always there), starting at
** sub-identifier *same, which the caller knows to be equal before it; *same
** becomes the number of leading sub-identifiers the two share. */
inline int compareWithColumn(const UINT* ids, UINT length, const AsnObjectIdentifier& column, UINT* same) {
  UINT n = column.idLength;
  UINT common = length < n ? length : n;
  for (UINT i = *same; i < common; ++i) {
    if (ids[i] != column.ids[i]) {
      *same = i;
      return ids[i] < column.ids[i] ? -1 : 1;
    }
  }
  *same = common;
  return length >= n ? 0 : -1;
}

}  // namespace

/* The first entry from start on whose column OID the name does not sort
** after (compared over the column OID's length), or MIB_VARIABLE_COUNT; *order
** gets that comparison (0: the name lies in the column, negative: before it).
** The columns ascend and none is a prefix of another, so "sorts after" holds
** for a leading run of the table and a binary search finds the same entry as
** a scan from start would, in O(log n) comparisons.
**
** The column OIDs share long prefixes (1.3.6.1.4.1.V.1.1.1.T.1 within a
** table), which a plain comparison would read again at every step. Every
** entry between two that both share a prefix with the name shares it too
** (the entries are sorted), so each step compares from the shorter of the
** prefixes the name shares with the bounds of the range left. */
UINT qsFindColumn(const AsnObjectIdentifier* name, UINT start, int* order) {
  const UINT* ids = name->ids;
  UINT length = ids != nullptr ? name->idLength : 0;
  // A walk asks column after column, row after row: the column found last
  // usually holds the next name too. A name that lies in a column is that
  // column's entry, whatever the search would compare on the way, so the
  // hint is only ever a guess to check; threads that share it at most miss.
  UINT hint = lastFoundColumn.load(std::memory_order_relaxed);
  UINT same = 0;
  if (hint >= start && hint < MIB_VARIABLE_COUNT &&
      compareWithColumn(ids, length, mibVariableTable[hint].oid, &same) == 0) {
    *order = 0;
    return hint;
  }
  UINT low = start;
  UINT high = MIB_VARIABLE_COUNT;
  UINT lowSame = 0;  /* shared with the entry before low (none: 0) */
  UINT highSame = 0; /* shared with the entry at high */
  int highOrder = 1; /* the comparison with the entry at high */
  while (low < high) {
    UINT mid = low + (high - low) / 2;
    same = lowSame < highSame ? lowSame : highSame;
    int c = compareWithColumn(ids, length, mibVariableTable[mid].oid, &same);
    if (c > 0) {
      low = mid + 1;
      lowSame = same;
    } else {
      high = mid;
      highSame = same;
      highOrder = c;
    }
  }
  *order = low < MIB_VARIABLE_COUNT ? highOrder : 1;
  if (*order == 0) lastFoundColumn.store(low, std::memory_order_relaxed);
  return low;
}

extern "C" int ProcessPDURequest(RFC1157VarBind* binding, int requestType) {
  qsTrace(LOG_DEBUG, "Enter ProcessPDURequest. [Action : %d].\n", requestType);
  UINT start = 0;
  int result = SNMP_ERRORSTATUS_NOSUCHNAME;
  bool atColumnStart = false; /* the name is entry start's column OID itself */
  for (;;) {
    int order = 1;
    // After a column without a further instance the name is the next
    // column's OID, which the search would find at start with order 0.
    UINT i = start;
    if (atColumnStart) {
      order = 0;
      lastFoundColumn.store(i, std::memory_order_relaxed);
    } else {
      i = qsFindColumn(&binding->name, start, &order);
    }
    if (i >= MIB_VARIABLE_COUNT) {
      qsTrace(LOG_DEBUG, "SNMP Error : NO_SUCH_NAME for PDU Request %d.\n", requestType);
      return SNMP_ERRORSTATUS_NOSUCHNAME;
    }
    const MibVariable* entry = &mibVariableTable[i];
    if (order < 0) {
      if (requestType != SNMP_PDU_GETNEXT) {
        qsTrace(LOG_DEBUG, "SNMP Error : NO_SUCH_NAME for PDU Request %d.\n", requestType);
        return SNMP_ERRORSTATUS_NOSUCHNAME;
      }
      if (!replaceName(binding, &entry->oid)) {
        qsTrace(LOG_MAJOR, "ProcessPDURequest : CopyVarBind failed (MS)\n");
        result = SNMP_ERRORSTATUS_GENERR;
        break;
      }
    }
    if (requestType != SNMP_PDU_GET && requestType != SNMP_PDU_GETNEXT) {
      qsTrace(LOG_DEBUG, "SNMP : PDU Request %d (GN)\n", requestType);
      return SNMP_ERRORSTATUS_GENERR;
    }

    /* Nothing is served before the watcher owns both mutexes. */
    qsWaitWatcherReady();
    RFC1157VarBind* answer;
    {
      RequestLock lock;
      answer = entry->handler(&binding->name, entry, requestType);
    }

    if (answer != nullptr) {
      takeAnswer(binding, answer);
      result = SNMP_ERRORSTATUS_NOERROR;
      SnmpUtilMemFree(answer);
      break;
    }
    if (requestType == SNMP_PDU_GET) {
      qsTrace(LOG_DEBUG, "ProcessPDURequest: No Data Found.\n");
      result = SNMP_ERRORSTATUS_NOSUCHNAME;
      break;
    }
    if (i + 1 == MIB_VARIABLE_COUNT) {
      qsTrace(LOG_DEBUG, "Process_PDU_Action: No Such Name for NEXT.\n");
      result = SNMP_ERRORSTATUS_NOSUCHNAME;
      break;
    }
    if (!replaceName(binding, &mibVariableTable[i + 1].oid)) {
      qsTrace(LOG_MAJOR, "ProcessPDURequest : CopyVarBind failed (MS)\n");
      result = SNMP_ERRORSTATUS_GENERR;
      break;
    }
    start = i + 1;
    atColumnStart = true;
  }
  qsTrace(LOG_DEBUG, "Leaving ProcessPDURequest [Action : %d].\n", requestType);
  return result;
}
