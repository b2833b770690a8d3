/*
** The backup history (barList of the SIB): every completed backup action of
** sysutils, in (action id, object id) order, read whole on each refresh. The
** databases' last backups are derived from it once it is read. Called by the
** refresh scheduler and when the server comes up, with both request mutexes
** held and only while the server allows catalog queries.
*/
#include <string.h>

#include <new>

#include "qssnmpapi/bar_index.h"
#include "qssnmpapi/catalog_report.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/sib.h"


static void qsFreeBarList(BarEntry* e) {
  while (e != nullptr) {
    BarEntry* next = e->next;
    delete e;
    e = next;
  }
}

extern "C" void qsFreeBarTable(int serverNumber) {
  qsInvalidateBarIndex();
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  qsFreeBarList(sib->barList);
  sib->barList = nullptr;
}

// Reads the backup actions onto barList. -1 when sysutils cannot be opened,
// 0 when memory runs out (what was read stays, the databases keep their
// backup state), 1 after the last action.
static int qsReadBarList(SIB* sib, int serverNumber) {
  if (!esqlOpenBar(sib->serverName)) return -1;
  BarEntry** tail = &sib->barList;
  for (;;) {
    qsBarRow r;
    memset(&r, 0, sizeof r);
    char objectName[QS_ESQL_OBJECT_NAME_SIZE] = "";
    if (!esqlGetBarAction(&r.actionId, &r.objectId, &r.qsBarActionStatus, r.qsBarTimeStamp, objectName,
                          &r.qsBarObjectType, &r.qsBarBackupLevel))
      return 1;
    BarEntry* e = new (std::nothrow) BarEntry;
    if (e == nullptr) {
      esqlCloseBar();
      qsTrace(LOG_MAJOR, "Error qsRefreshBarTable: No Memory.\n");
      return 0;
    }
    r.applIndex = QS_APPL_INDEX(serverNumber);
    memcpy(r.qsBarObjectName, objectName, sizeof objectName);
    r.qsBarObjectName[sizeof objectName - 1] = '\0';
    e->row = r;
    e->next = nullptr;
    *tail = e;
    tail = &e->next;
  }
}

extern "C" void qsRefreshBarTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshBarTable[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) {
    qsTrace(LOG_DEBUG, "Leave qsRefreshBarTable[%d].\n", serverNumber);
    return;
  }
  // Read beside the list of the last refresh: when sysutils cannot be
  // opened (held by a writer past the busy timeout, gone for a moment) the
  // actions read before stay served instead of an empty table for a period.
  BarEntry* previous = sib->barList;
  sib->barList = nullptr;
  qsInvalidateBarIndex();
  qsCatalogReportsBegin(QS_REPORT_BACKUPS);
  int read = qsReadBarList(sib, serverNumber);
  if (read < 0 && previous != nullptr) {
    qsFreeBarList(sib->barList);
    sib->barList = previous;
    previous = nullptr;
    if (qsCatalogReportIsNew("backups kept"))
      qsTrace(LOG_MAJOR, "Error qsRefreshBarTable - The backup history cannot be read; the actions read before are kept.\n");
  }
  qsCatalogReportsEnd(QS_REPORT_BACKUPS);
  qsFreeBarList(previous);
  qsInvalidateBarIndex();
  if (read > 0) qsRefreshDbBackupDate(serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsRefreshBarTable[%d].\n", serverNumber);
}
