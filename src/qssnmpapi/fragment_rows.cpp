/*
** Fragment rows: qsFragmentTable, served from the fragments kept below each
** fragmented table. The getter checks its arguments and finds the server,
** up only, first.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

extern "C" int QsGetFragmentRow(int applIndex, int rdbmsDbIndex, int tabid, int fragmentNumber, int searchType,
                                qsFragmentRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetFragmentRow[%d, %d, %d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, tabid,
          fragmentNumber, searchType, qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetFragmentRow - Bad Parameters.\n");
    return 0;
  }
  int server;
  if (qsGetApplIndex(applIndex, searchType, &server) == 1) {
    /* Fragments come with the fragment list reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetFragmentRow - %s.\n", "Nok");
  return 0;
}
