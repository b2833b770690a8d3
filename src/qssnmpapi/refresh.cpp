// Refresh scheduling: on every timer tick, a status check and, while the
// server is up, the countdown of every periodically refreshed table, whose
// refresher runs when its countdown expires.
#include "platform/os/clock.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

namespace {

// What a periodic table does when its countdown expires. A refresher that
// counts its own refreshes (it may skip an unchanged source) leaves
// countsRefresh off; a table whose data come with another type's refresh has
// no refresher and only counts.
struct RefreshAction {
  int tableType;
  bool needsCatalog;  // done only while the server allows catalog queries
  void (*refresh)(int serverNumber);
  bool countsRefresh;
};

const RefreshAction refreshActions[] = {
    {QS_TT_APPL, false, qsRefreshApplTable, true},
    {QS_TT_RDBMS_DB, true, nullptr, true},
    {QS_TT_RDBMS_DB_INFO, true, nullptr, true},
    {QS_TT_RDBMS_SRV_PARAM, false, qsReadConfig, false},
    {QS_TT_RDBMS_REL, false, qsRefreshOpenDatabases, true},
    {QS_TT_DATABASE, true, qsRefreshDbTables, true},
    {QS_TT_TABLE, true, nullptr, true},
    {QS_TT_ACTIVE_TABLE, true, nullptr, true},
    {QS_TT_FRAGMENT, true, nullptr, true},
    {QS_TT_BAR, true, qsRefreshBarTable, true},
    {QS_TT_SQL_HOST, false, qsRefreshSqlHosts, false},
};

const RefreshAction* qsFindRefreshAction(int tableType) {
  for (const RefreshAction& a : refreshActions)
    if (a.tableType == tableType) return &a;
  return nullptr;
}

void qsRunRefreshAction(int serverNumber, int tableType) {
  const RefreshAction* action = qsFindRefreshAction(tableType);
  if (action == nullptr) {
    qsTrace(LOG_MAJOR, "qsPeriodicServerRefresh - Unknown table type %d.\n", tableType);
    return;
  }
  if (action->needsCatalog && !qsCatalogQueriesOpen(serverNumber, tableType)) return;
  if (action->refresh != nullptr) action->refresh(serverNumber);
  // The refresher may not touch the SIB's table address, but look it up
  // afresh all the same: it is cheap and keeps this independent of them.
  SIB* sib = qsGetSib(serverNumber);
  if (action->countsRefresh && sib != nullptr && sib->snmpTable != nullptr)
    sib->snmpTable[tableType].refreshes++;
}

}  // namespace

extern "C" void qsPeriodicServerRefresh(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsPeriodicServerRefresh[%d].\n", serverNumber);
  if (qsCheckServerStatus(serverNumber) == 1) {
    for (int type = QS_TT_FIRST; type <= QS_TT_LAST; type++) {
      SIB* sib = qsGetSib(serverNumber);
      if (sib == nullptr || sib->snmpTable == nullptr) break;
      SnmpTableEntry* e = &sib->snmpTable[type];
      if (e->period <= 0) continue;
      if (--e->countdown > 0) continue;
      qsRunRefreshAction(serverNumber, type);
      e->countdown = e->period;
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsPeriodicServerRefresh[%d].\n", serverNumber);
}

extern "C" void qsRefreshTick(void) {
  // The zone the DateAndTime values are converted in, read once a tick.
  qsReadZone();
  SIB* sib = currentSib;
  if (sib == nullptr) return;
  if (--sib->tickCountdown > 0) return;
  sib->tickCountdown = sib->tickPeriod;
  qsPeriodicServerRefresh(sib->serverNumber);
}
