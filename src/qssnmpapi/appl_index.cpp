/*
** Application-index lookups: the first step of every row getter. One server
** is monitored, so a lookup compares the given index with that server's
** application index (vendorEnterpriseArc * 10000 + server number) and, for
** the two narrower forms, checks its status. Nothing is found before
** QsSnmpInit has created the server information block.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"

extern "C" int qsGetAnyApplIndex(int applIndex, int searchType, int* serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsGetAnyApplIndex[%d, %d, 0x%lx].\n", applIndex, searchType, qsTraceAddress(serverNumber));
  if (serverNumber == nullptr) {
    qsTrace(LOG_MAJOR, "Error qsGetAnyApplIndex - Null lvalue for appl index.\n");
    return 0;
  }
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error qsGetAnyApplIndex - Illegal search type %d.\n", searchType);
    return 0;
  }
  const SIB* sib = currentSib;
  if (sib == nullptr) {
    qsTrace(LOG_MAJOR, "Error qsGetAnyApplIndex - API QsSnmpInit() not called.\n");
    return 0;
  }
  /* An index is a sub-identifier: compared unsigned, one of 2^31 or more
  ** (negative as an int) lies after the server's, not before it. */
  UINT own = (UINT)QS_APPL_INDEX(sib->serverNumber);
  UINT given = (UINT)applIndex;
  if ((searchType == SEARCH_NEXT && own >= given) || (searchType == SEARCH_EXACT && own == given)) {
    *serverNumber = sib->serverNumber;
    qsTrace(LOG_DEBUG, "Leave qsGetAnyApplIndex - Found %d.\n", sib->serverNumber);
    return 1;
  }
  qsTrace(LOG_DEBUG, "Leave qsGetAnyApplIndex - Nok.\n");
  return 0;
}

/* qsGetAnyApplIndex, then the server's status must be up, or up or halted. */
static int qsGetApplIndexWithStatus(const char* name, int allowHalted, int applIndex, int searchType,
                                    int* serverNumber) {
  qsTrace(LOG_DEBUG, "Enter %s[%d, %d, 0x%lx].\n", name, applIndex, searchType, qsTraceAddress(serverNumber));
  int found = qsGetAnyApplIndex(applIndex, searchType, serverNumber);
  if (found == 1) {
    const SIB* sib = currentSib;
    int status = sib->status;
    if (!(status == QS_STATUS_UP || (allowHalted && status == QS_STATUS_HALTED))) found = 0;
  }
  qsTrace(LOG_DEBUG, "Leave %s - %s.\n", name, found == 1 ? "Ok" : "Nok");
  return found == 1 ? 1 : 0;
}

extern "C" int qsGetApplIndex(int applIndex, int searchType, int* serverNumber) {
  return qsGetApplIndexWithStatus("qsGetApplIndex", 0, applIndex, searchType, serverNumber);
}

extern "C" int qsGetUpqApplIndex(int applIndex, int searchType, int* serverNumber) {
  return qsGetApplIndexWithStatus("qsGetUpqApplIndex", 1, applIndex, searchType, serverNumber);
}
