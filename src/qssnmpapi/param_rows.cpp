/*
** Server parameter rows: rdbmsSrvParamTable, one row per configuration
** parameter value, and rdbmsSrvLimitedResourceTable, one row per limited
** resource, both indexed by the server's application index and a name.
** Both getters check their arguments and find the server, up only, first.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"

/* Name text as the trace lines print it, also when it is missing. */
static const char* qsTraceName(const char* name) { return name != nullptr ? name : "(null)"; }

extern "C" int QsGetRdbmsSrvParamRow(int applIndex, const char* name, int subIndex, int searchType,
                                     rdbmsSrvParamRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsSrvParamRow[%d, %s, %d, %d,0x%lx.\n", applIndex, qsTraceName(name), subIndex,
          searchType, qsTraceAddress(row));
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsSrvParamRow - Null lvalue for rdbmsSrvParamRow.\n");
    return 0;
  }
  if (name == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsSrvParamRow - Null lvalue for param name.\n");
    return 0;
  }
  int server;
  int found = qsGetApplIndex(applIndex, searchType, &server);
  if (found != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvParamRow - Nok.\n");
    return found;
  }
  /* Rows come with the parameter catalogue. */
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvParamRow - Nok.\n");
  return 0;
}

extern "C" int QsGetSrvLimitedResourceRow(int applIndex, const char* name, int searchType,
                                          rdbmsSrvLimitedResourceRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetSrvLimitedResourceRow[%d, %s, %d, 0x%lx.\n", applIndex, qsTraceName(name),
          searchType, qsTraceAddress(row));
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSrvLimitedResourceRow - Null lvalue for row.\n");
    return 0;
  }
  if (name == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSrvLimitedResourceRow - Null lvalue for param name.\n");
    return 0;
  }
  int server;
  int found = qsGetApplIndex(applIndex, searchType, &server);
  if (found != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetSrvLimitedResourceRow - Nok.\n");
    return found;
  }
  /* Rows come with the limited-resource catalogue. */
  qsTrace(LOG_DEBUG, "Leave QsGetSrvLimitedResourceRow - %s.\n", "Nok");
  return 0;
}
