/*
** Backup history rows: qsBarTable, indexed by (applIndex, action id, object
** id), served from the server's backup history list (bar_list.h) in list
** order, which is index order. The server must be up.
**
** The getter searches a sorted array of the list's entries, rebuilt on the
** first search after the list changed; a list that is not in rising index
** order (never so when read from the catalog) is walked instead, so the
** answers are always those of the walk.
*/
#include <algorithm>
#include <vector>

#include "qssnmpapi/bar_index.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"

namespace {

struct QsBarIndex {
  bool built = false;
  bool ordered = false;
  const SIB* sib = nullptr;
  const BarEntry* head = nullptr;
  std::vector<BarEntry*> entries;
};

// Allocated once and never freed: the watcher thread may still search while
// the process's static destructors run.
QsBarIndex& qsBarIndex() {
  static QsBarIndex* index = new QsBarIndex;
  return *index;
}

bool qsBarKeyBefore(const BarEntry* e, uint32_t actionId, uint32_t objectId) {
  uint32_t a = (uint32_t)e->row.actionId, o = (uint32_t)e->row.objectId;
  return a < actionId || (a == actionId && o < objectId);
}

/* 1 when the index of sib's list is current and ordered. */
bool qsBarIndexReady(const SIB* sib) {
  QsBarIndex& x = qsBarIndex();
  if (!x.built || x.sib != sib || x.head != sib->barList) {
    x.entries.clear();
    x.ordered = true;
    for (BarEntry* e = sib->barList; e != nullptr; e = e->next) {
      if (!x.entries.empty() && qsBarKeyBefore(e, (uint32_t)x.entries.back()->row.actionId,
                                               (uint32_t)x.entries.back()->row.objectId))
        x.ordered = false;
      x.entries.push_back(e);
    }
    x.sib = sib;
    x.head = sib->barList;
    x.built = true;
  }
  return x.ordered;
}

/* The first entry whose (actionId, objectId) is at or after the key. */
const BarEntry* qsBarAtOrAfter(const SIB* sib, uint32_t actionId, uint32_t objectId) {
  if (qsBarIndexReady(sib)) {
    const std::vector<BarEntry*>& v = qsBarIndex().entries;
    auto it = std::lower_bound(v.begin(), v.end(), actionId, [&](const BarEntry* e, uint32_t aid) {
      return qsBarKeyBefore(e, aid, objectId);
    });
    return it == v.end() ? nullptr : *it;
  }
  const BarEntry* e = sib->barList;
  while (e != nullptr && (uint32_t)e->row.actionId < actionId) e = e->next;
  while (e != nullptr && (uint32_t)e->row.actionId == actionId && (uint32_t)e->row.objectId < objectId) e = e->next;
  return e;
}

}  // namespace

extern "C" void qsInvalidateBarIndex(void) { qsBarIndex().built = false; }

extern "C" int QsGetBarRow(int applIndex, int actionId, int objectId, int searchType, qsBarRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetBarRow[%d, %d, %d, %d, 0x%x].\n", applIndex, actionId, objectId, searchType,
          qsTraceAddress32(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetBarRow[%d, %d, %d, 0x%x, 0x%x] - Bad Parameters.\n", applIndex, actionId,
            objectId, (unsigned int)searchType, qsTraceAddress32(row));
    return 0;
  }
  int server;
  const SIB* sib = qsGetApplIndex(applIndex, searchType, &server) == 1 ? qsGetSib(server) : nullptr;
  const BarEntry* e = nullptr;
  if (sib != nullptr) {
    if (applIndex < QS_APPL_INDEX(server)) {
      actionId = 1;
      objectId = 1;
    }
    e = qsBarAtOrAfter(sib, (uint32_t)actionId, (uint32_t)objectId);
    // Past the last entry the walk goes on with the next server, and only
    // one is served.
    if (e != nullptr && searchType == SEARCH_EXACT && (e->row.actionId != actionId || e->row.objectId != objectId))
      e = nullptr;
  }
  if (e == nullptr) {
    qsTrace(LOG_DEBUG, "Leave QsGetBarRow - No Such Row.\n");
    return 0;
  }
  *row = e->row;
  qsTrace(LOG_DEBUG, "Leave QsGetBarRow: Found [%d, %d, %d].\n", server, e->row.actionId, e->row.objectId);
  return 1;
}
