/*
** Database rows: rdbmsDbTable, rdbmsDbInfoTable, rdbmsRelTable and
** qsDatabaseTable, served from the server's database list, and the
** database-index lookups that turn an rdbmsDbIndex into a list position.
** An rdbmsDbIndex is the server's database base plus the position.
*/
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"

/* Both lookups; requireUp selects the narrower one. */
static int qsFindDatabasePosition(const char* name, int requireUp, int rdbmsDbIndex, int searchType,
                                  int* serverNumber, int* position) {
  qsTrace(LOG_DEBUG, "Enter %s[%d, %d, 0x%lx, 0x%lx].\n", name, rdbmsDbIndex, searchType,
          qsTraceAddress(serverNumber), qsTraceAddress(position));
  int r = rdbmsDbIndex < 1 ? 1 : rdbmsDbIndex;
  const SIB* sib = currentSib;
  if (sib == nullptr) {
    qsTrace(LOG_MAJOR, "Error %s - API QsSnmpInit() not called.\n", name);
    return 0;
  }
  int found = 0;
  if (serverNumber != nullptr && position != nullptr && qsIsSearchType(searchType) && sib->dbCount > 0 &&
      (!requireUp || sib->status == QS_STATUS_UP)) {
    int first = QS_DB_INDEX_BASE(sib->serverNumber) + 1;
    int last = QS_DB_INDEX_BASE(sib->serverNumber) + sib->dbCount;
    found = searchType == SEARCH_NEXT ? r <= last : (first <= r && r <= last);
    if (found) {
      *serverNumber = sib->serverNumber;
      *position = r <= first ? 1 : r % 10000;
    }
  }
  qsTrace(LOG_DEBUG, "Leave %s - %s.\n", name, found ? "Ok" : "Nok");
  return found;
}

extern "C" int qsGetRdbmsDbIndex(int rdbmsDbIndex, int searchType, int* serverNumber, int* position) {
  return qsFindDatabasePosition("qsGetRdbmsDbIndex", 1, rdbmsDbIndex, searchType, serverNumber, position);
}

extern "C" int qsGetAnyRdbmsDbIndex(int rdbmsDbIndex, int searchType, int* serverNumber, int* position) {
  return qsFindDatabasePosition("qsGetAnyRdbmsDbIndex", 0, rdbmsDbIndex, searchType, serverNumber, position);
}

extern "C" int QsGetRdbmsDbRow(int rdbmsDbIndex, int searchType, rdbmsDbRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsDbRow[%d, %d, 0x%lx].\n", rdbmsDbIndex, searchType, qsTraceAddress(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbRow - Null rdbmsDbRow lvalue.\n");
    return 0;
  }
  int server, position;
  if (qsGetAnyRdbmsDbIndex(rdbmsDbIndex, searchType, &server, &position) == 1) {
    /* The database's row comes with the database list reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsDbRow - Nok.\n");
  return 0;
}

extern "C" int QsGetRdbmsDbInfoRow(int rdbmsDbIndex, int searchType, rdbmsDbInfoRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsDbInfoRow[%d, %d, 0x%lx].\n", rdbmsDbIndex, searchType, qsTraceAddress(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbInfoRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbInfoRow - Null rdbmsDbInfoRow lvalue.\n");
    return 0;
  }
  int server, position;
  if (qsGetRdbmsDbIndex(rdbmsDbIndex, searchType, &server, &position) == 1) {
    /* The database's row comes with the database list reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsDbInfoRow - Nok.\n");
  return 0;
}

extern "C" int QsGetRdbmsRelRow(int applIndex, int rdbmsDbIndex, int searchType, rdbmsRelRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsRelRow[%d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, searchType,
          qsTraceAddress(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsRelRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsRelRow - Null rdbmsRelRow lvalue.\n");
    return 0;
  }
  /* One row per database, indexed by (rdbmsDbIndex, applIndex): the server
  ** is looked up exactly, or for a walk from the first application index. */
  int server, position;
  int found = searchType == SEARCH_EXACT ? qsGetAnyApplIndex(applIndex, SEARCH_EXACT, &server)
                                         : qsGetAnyApplIndex(1, SEARCH_NEXT, &server);
  if (found == 1) {
    int r = rdbmsDbIndex;
    if (searchType == SEARCH_NEXT && applIndex > QS_APPL_INDEX(server)) r++;
    if (qsGetAnyRdbmsDbIndex(r, searchType, &server, &position) == 1) {
      /* The database's row comes with the database list reader. */
    }
  }
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsRelRow - Nok.\n");
  return 0;
}

extern "C" int QsGetDatabaseRow(int applIndex, int rdbmsDbIndex, int searchType, qsDatabaseRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetDatabaseRow[%d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, searchType,
          qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetDatabaseRow - Bad Parameters.\n");
    return 0;
  }
  int server, position;
  if (qsGetApplIndex(applIndex, searchType, &server) == 1) {
    int r = applIndex < QS_APPL_INDEX(server) ? 1 : rdbmsDbIndex;
    if (qsGetRdbmsDbIndex(r, searchType, &server, &position) == 1) {
      /* The database's row comes with the database list reader. */
    }
  }
  qsTrace(LOG_DEBUG, "Exit QsGetDatabaseRow %s.\n", "Nok");
  return 0;
}
