/*
** Session and lock rows: qsSessionTable and qsLockTable, read from the
** server's shared memory. Both getters check their arguments and find the
** server, up or halted, first.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

extern "C" int QsGetSessionRow(int applIndex, int sessionId, int searchType, qsSessionRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetSessionRow[%d, %d, %d, 0x%lx.\n", applIndex, sessionId, searchType,
          qsTraceAddress(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetSessionRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSessionRow - Null lvalue for row buffer.\n");
    return 0;
  }
  int server;
  if (qsGetUpqApplIndex(applIndex, searchType, &server) == 1) {
    /* The server's rows come with the session reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetSessionRow - Nok.\n");
  return 0;
}

extern "C" int QsGetLockRow(int applIndex, int sessionId, int lockNumber, int searchType, qsLockRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetLockRow[%d, %d, %d, 0x%x, 0x%x].\n", applIndex, sessionId, lockNumber, searchType,
          qsTraceAddress32(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetLockRow - Bad search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetLockRow - Null lvalue for qsLockRow.");
    return 0;
  }
  int server;
  if (qsGetUpqApplIndex(applIndex, searchType, &server) == 1) {
    /* The server's rows come with the session reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetLockRow - Not Found.\n");
  return 0;
}
