/*
** Fragment rows: qsFragmentTable, served from the fragments kept below each
** fragmented table (table_list.h), indexed by (applIndex, rdbmsDbIndex,
** tabid, fragment number). Rows come in fragment-number order within a
** table, tables in tabid order, databases in list order. The server must be
** up.
*/
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_index.h"
#include "qssnmpapi/table_list.h"

static const char kCountWrong[] = "Assert Error qsFindFragmentRow - Database count wrong.\n";

/* The first table of a database whose tabid is at least tabid (unsigned). */
static TableEntry* qsTableAtOrAfter(const DatabaseEntry* d, int tabid) {
  TableEntry* t = d->tables;
  while (t != nullptr && (uint32_t)t->row.tabid < (uint32_t)tabid) t = t->next;
  return t;
}

/* The first fragment of a table whose number is at least number (unsigned). */
static FragmentEntry* qsFragmentAtOrAfter(const TableEntry* t, int number) {
  FragmentEntry* f = t->fragmentList;
  while (f != nullptr && (uint32_t)f->row.fragmentNumber < (uint32_t)number) f = f->next;
  return f;
}

static FragmentEntry* qsExactFragment(int applIndex, int rdbmsDbIndex, int tabid, int number) {
  int server, position;
  const SIB* sib = qsExactDatabasePosition(applIndex, rdbmsDbIndex, &server, &position);
  if (sib == nullptr) return nullptr;
  if (qsTableIndexReady(sib)) {
    if (position > qsTableIndexDatabaseCount()) {
      qsTrace(LOG_MAJOR, kCountWrong);
      return nullptr;
    }
    return qsIndexExactFragment((uint32_t)position, (uint32_t)tabid, (uint32_t)number);
  }
  const DatabaseEntry* d = qsWalkToDatabase(sib, position);
  if (d == nullptr) {
    qsTrace(LOG_MAJOR, kCountWrong);
    return nullptr;
  }
  const TableEntry* t = qsTableAtOrAfter(d, tabid);
  if (t == nullptr || t->row.tabid != tabid) return nullptr;
  FragmentEntry* f = qsFragmentAtOrAfter(t, number);
  return f != nullptr && f->row.fragmentNumber == number ? f : nullptr;
}

/* SEARCH_NEXT: the first fragment at or after the index, moving on table by
** table and database by database. */
static FragmentEntry* qsNextFragment(int applIndex, int rdbmsDbIndex, int tabid, int number) {
  for (;;) {
    int server, position;
    const SIB* sib = qsNextDatabasePosition(&applIndex, &rdbmsDbIndex, &tabid, &number, &server, &position);
    if (sib == nullptr) return nullptr;
    if (qsTableIndexReady(sib)) {
      // At most three searches cover the walk over every later table and
      // database; it meets a missing database entry only when it finds
      // nothing before.
      int databases = qsTableIndexDatabaseCount();
      if (position > databases) {
        qsTrace(LOG_MAJOR, kCountWrong);
        return nullptr;
      }
      uint32_t at = 0;
      FragmentEntry* f = qsIndexNextAfterTable((uint32_t)position, (uint32_t)tabid, (uint32_t)number, &at);
      if (f != nullptr && at <= (uint32_t)sib->dbCount) return f;
      if (databases < sib->dbCount) qsTrace(LOG_MAJOR, kCountWrong);
      return nullptr;
    }
    const DatabaseEntry* d = qsWalkToDatabase(sib, position);
    if (d == nullptr) {
      qsTrace(LOG_MAJOR, kCountWrong);
      return nullptr;
    }
    applIndex = QS_APPL_INDEX(server);
    const TableEntry* t = qsTableAtOrAfter(d, tabid);
    if (t != nullptr) {
      // A table after the one asked for starts at its first fragment.
      FragmentEntry* f = qsFragmentAtOrAfter(t, t->row.tabid == tabid ? number : 1);
      if (f != nullptr) return f;
    }
    // The next table of this database; after the largest tabid there is
    // none (one past it would wrap to 0 and walk the database again).
    if (t != nullptr && (uint32_t)t->row.tabid != 0xFFFFFFFFu) {
      rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position;
      tabid = (int)((uint32_t)t->row.tabid + 1u);
    } else {
      rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position + 1;
      tabid = 1;
    }
    number = 1;
  }
}

extern "C" FragmentEntry* qsFindFragmentRow(int applIndex, int rdbmsDbIndex, int tabid, int fragmentNumber,
                                            int searchType) {
  qsTrace(LOG_DEBUG, "Enter qsFindFragmentRow[%d, %d, %d, %d, %d].\n", applIndex, rdbmsDbIndex, tabid, fragmentNumber,
          searchType);
  FragmentEntry* f = nullptr;
  if (searchType == SEARCH_EXACT)
    f = qsExactFragment(applIndex, rdbmsDbIndex, tabid, fragmentNumber);
  else if (searchType == SEARCH_NEXT)
    f = qsNextFragment(applIndex, rdbmsDbIndex, tabid, fragmentNumber);
  if (f != nullptr)
    qsTrace(LOG_DEBUG, "Leave qsFindFragmentRow - Found 0x%lx.\n", qsTraceAddress(f));
  else
    qsTrace(LOG_DEBUG, "Leave qsFindFragmentRow - Nok.\n");
  return f;
}

extern "C" int QsGetFragmentRow(int applIndex, int rdbmsDbIndex, int tabid, int fragmentNumber, int searchType,
                                qsFragmentRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetFragmentRow[%d, %d, %d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, tabid,
          fragmentNumber, searchType, qsTraceAddress(row));
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetFragmentRow - Bad Parameters.\n");
    return 0;
  }
  const FragmentEntry* f = qsFindFragmentRow(applIndex, rdbmsDbIndex, tabid, fragmentNumber, searchType);
  if (f != nullptr) *row = f->row;
  qsTrace(LOG_DEBUG, "Leave QsGetFragmentRow - %s.\n", f != nullptr ? "Ok" : "Nok");
  return f != nullptr ? 1 : 0;
}
