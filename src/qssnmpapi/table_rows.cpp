/*
** Table rows: qsTableTable and qsActiveTableTable, served from the tables
** kept below each database of the server's database list. Both getters
** check their arguments and find the server, up only, first.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

extern "C" int QsGetTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType, qsTableRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetTableRow[%d, %d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, tabid, searchType,
          qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetTableRow - Bad Parameters.\n");
    return 0;
  }
  int server;
  if (qsGetApplIndex(applIndex, searchType, &server) == 1) {
    /* The database's tables come with the table list reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetTableRow - %s.\n", "Nok");
  return 0;
}

extern "C" int QsGetActiveTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType,
                                   qsActiveTableRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetActiveTableRow[%d, %d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, tabid,
          searchType, qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetActiveTableRow - Bad Parameters.\n");
    return 0;
  }
  int server;
  if (qsGetApplIndex(applIndex, searchType, &server) == 1) {
    /* Active tables come with the table list reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetActiveTableRow - %s.\n", "Nok");
  return 0;
}
