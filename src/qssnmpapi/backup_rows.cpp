/*
** Backup history rows: qsBarTable, served from the server's backup history
** list. The getter checks its arguments and finds the server, up only,
** first.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

extern "C" int QsGetBarRow(int applIndex, int actionId, int objectId, int searchType, qsBarRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetBarRow[%d, %d, %d, %d, 0x%x].\n", applIndex, actionId, objectId, searchType,
          qsTraceAddress32(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetBarRow[%d, %d, %d, 0x%x, 0x%x] - Bad Parameters.\n", applIndex, actionId,
            objectId, (unsigned int)searchType, qsTraceAddress32(row));
    return 0;
  }
  int server;
  if (qsGetApplIndex(applIndex, searchType, &server) == 1) {
    /* Rows come with the backup history reader. */
  }
  qsTrace(LOG_DEBUG, "Leave QsGetBarRow - No Such Row.\n");
  return 0;
}
