/*
** Table rows: qsTableTable and qsActiveTableTable, served from the tables
** kept below each database of the server's database list (table_list.h).
** Both tables are indexed by (applIndex, rdbmsDbIndex, tabid); rows come in
** tabid order within a database and databases in list order. The server
** must be up.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_index.h"
#include "qssnmpapi/table_list.h"

// Turns the two indexes into a database list and a position in it, then finds the table through
// the index when that is ready for this list, or by walking the list when it is not. With
// activeOnly set, a table that has no active record counts as a miss; the search does not move on
// to a neighbour.
static TableEntry* qsExactTable(int activeOnly, int applIndex, int rdbmsDbIndex, int tabid) {
  int server, position;
  const SIB* sib = qsExactDatabasePosition(applIndex, rdbmsDbIndex, &server, &position);
  if (sib == nullptr) return nullptr;
  TableEntry* t = nullptr;
  if (qsTableIndexReady(sib)) {
    t = qsIndexExactTable((uint32_t)position, (uint32_t)tabid);
  } else {
    DatabaseEntry* d = qsWalkToDatabase(sib, position);
    for (t = d != nullptr ? d->tables : nullptr; t != nullptr && t->row.tabid != tabid; t = t->next) {
    }
  }
  return t != nullptr && (!activeOnly || t->active != nullptr) ? t : nullptr;
}

/* SEARCH_NEXT: the first table (with an active record when activeOnly) at or
** after the index, moving on database by database. */
static TableEntry* qsNextTable(int activeOnly, int applIndex, int rdbmsDbIndex, int tabid) {
  // Without a ready index, a pass looks at one database. The loop ends when a table matches or no
  // further database position is found.
  for (;;) {
    int server, position;
    // The three index values go in by address, so the code below must use them as this call leaves
    // them, not as the caller passed them.
    const SIB* sib = qsNextDatabasePosition(&applIndex, &rdbmsDbIndex, &tabid, nullptr, &server, &position);
    if (sib == nullptr) return nullptr;
    if (qsTableIndexReady(sib)) {
      // One search covers the walk over this and every later database.
      uint32_t at = 0;
      TableEntry* t = qsIndexNextTable((uint32_t)position, (uint32_t)tabid, activeOnly, &at);
      // A match whose reported position lies past dbCount is treated as the end of the rows.
      return t != nullptr && at <= (uint32_t)sib->dbCount ? t : nullptr;
    }
    DatabaseEntry* d = qsWalkToDatabase(sib, position);
    // The ids are compared unsigned, so a tabid of -1 counts as 4294967295 and lies after the
    // ordinary ids. The first hit is the right answer only because the list is in tabid order.
    for (TableEntry* t = d != nullptr ? d->tables : nullptr; t != nullptr; t = t->next)
      if ((uint32_t)t->row.tabid >= (uint32_t)tabid && (!activeOnly || t->active != nullptr)) return t;
    // Nothing fits in this database, so the search restarts at the next one with the lowest tabid:
    // after position 2 it asks for base + 3, tabid 1.
    applIndex = QS_APPL_INDEX(server);
    rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position + 1;
    tabid = 1;
  }
}

// Any searchType other than the two tested leaves the result null and is traced as Nok. The name
// serves the trace only.
static TableEntry* qsFindTable(const char* name, int activeOnly, int applIndex, int rdbmsDbIndex, int tabid,
                               int searchType) {
  qsTrace(LOG_DEBUG, "Enter %s[%d, %d, %d, %d].\n", name, applIndex, rdbmsDbIndex, tabid, searchType);
  TableEntry* t = nullptr;
  if (searchType == SEARCH_EXACT)
    t = qsExactTable(activeOnly, applIndex, rdbmsDbIndex, tabid);
  else if (searchType == SEARCH_NEXT)
    t = qsNextTable(activeOnly, applIndex, rdbmsDbIndex, tabid);
  if (t != nullptr)
    qsTrace(LOG_DEBUG, "Leave %s - Found 0x%lx.\n", name, qsTraceAddress(t));
  else
    qsTrace(LOG_DEBUG, "Leave %s - Nok.\n", name);
  return t;
}

// The result points into the live tree, not at a copy, and qsFreeTableList deletes it, so it must
// not be kept across a refresh.
extern "C" TableEntry* qsFindTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType) {
  return qsFindTable("qsFindTableRow", 0, applIndex, rdbmsDbIndex, tabid, searchType);
}

extern "C" TableEntry* qsFindActiveTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType) {
  return qsFindTable("qsFindActiveTableRow", 1, applIndex, rdbmsDbIndex, tabid, searchType);
}

// Copies the row out, so the caller holds nothing of the tree. Returns 1 when found; on 0 the row
// is left untouched.
extern "C" int QsGetTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType, qsTableRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetTableRow[%d, %d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, tabid, searchType,
          qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetTableRow - Bad Parameters.\n");
    return 0;
  }
  const TableEntry* t = qsFindTableRow(applIndex, rdbmsDbIndex, tabid, searchType);
  if (t != nullptr) *row = t->row;
  qsTrace(LOG_DEBUG, "Leave QsGetTableRow - %s.\n", t != nullptr ? "Ok" : "Nok");
  return t != nullptr ? 1 : 0;
}

extern "C" int QsGetActiveTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType,
                                   qsActiveTableRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetActiveTableRow[%d, %d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, tabid,
          searchType, qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetActiveTableRow - Bad Parameters.\n");
    return 0;
  }
  const TableEntry* t = qsFindActiveTableRow(applIndex, rdbmsDbIndex, tabid, searchType);
  // No null test is needed on active here, because the finder was asked for active tables only.
  if (t != nullptr) *row = *t->active;
  qsTrace(LOG_DEBUG, "Leave QsGetActiveTableRow - %s.\n", t != nullptr ? "Ok" : "Nok");
  return t != nullptr ? 1 : 0;
}
