// The refreshers that read the server's catalogs through SQL, and the SQL
// disconnect. Until the SQL access layer is built they keep their lists
// empty; the status and refresh code already calls them where they belong.
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"

extern "C" void qsRefreshDbTables(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshDbTables[%d].\n", serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsRefreshDbTables[%d].\n", serverNumber);
}

extern "C" void qsRefreshOpenDatabases(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshOpenDatabases[%d].\n", serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsRefreshOpenDatabases[%d].\n", serverNumber);
}

extern "C" void qsRefreshBarTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshBarTable[%d].\n", serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsRefreshBarTable[%d].\n", serverNumber);
}

extern "C" void esqlDisconnectServer(void) {}
