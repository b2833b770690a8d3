/*
** The fragments of each fragmented table (a table of type 1 without a
** partition of its own), read from the database's sysfragments in the order
** index fragments first, then table fragments, and numbered from 1. Called
** by the database refresh after the tables were read, with both request
** mutexes held.
*/
#include <stdio.h>
#include <string.h>

#include <new>

#include "qssnmpapi/db_list.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"

/* Reads what is left of the open fragment cursor, which closes it and its
** database. */
static void qsDrainFragments(void) {
  int32_t partn, kind, strategy;
  char dbspace[QS_ESQL_DBSPACE_SIZE], indexName[QS_ESQL_DBSPACE_SIZE], expression[QS_ESQL_EXPRESSION_SIZE];
  while (esqlGetTableFragment(&partn, &kind, &strategy, dbspace, indexName, expression)) {
  }
}

extern "C" void qsRefreshFragmentTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshFragmentTable[%d].\n", serverNumber);
  qsInvalidateTableIndex();
  SIB* sib = qsGetSib(serverNumber);
  for (DatabaseEntry* d = sib != nullptr ? sib->dbList : nullptr; d != nullptr; d = d->next) {
    for (TableEntry* t = d->tables; t != nullptr; t = t->next) {
      if (t->partnum != 0 || t->row.qsTableType != QS_TABLE_TYPE_TABLE) continue;
      int count = 0;
      if (esqlOpenSysfragments(sib->serverName, d->name, t->row.tabid)) {
        FragmentEntry** tail = &t->fragmentList;
        for (;;) {
          FragmentEntry* f = new (std::nothrow) FragmentEntry;
          if (f == nullptr) {
            qsTrace(LOG_FATAL, "qsRefreshFragmentTable: No Memory.\n");
            // The tree keeps what was read; the cursor is not left open.
            t->row.qsTableFragments = count;
            qsDrainFragments();
            qsTrace(LOG_DEBUG, "Leave qsRefreshFragmentTable[%d].\n", serverNumber);
            return;
          }
          memset(f, 0, sizeof *f);
          int32_t partn = 0, kind = 0, strategy = 0;
          qsFragmentRow& r = f->row;
          char dbspace[QS_ESQL_DBSPACE_SIZE] = "", indexName[QS_ESQL_DBSPACE_SIZE] = "";
          if (!esqlGetTableFragment(&partn, &kind, &strategy, dbspace, indexName, r.qsFragmentExpression)) {
            delete f;
            break;
          }
          r.applIndex = t->row.applIndex;
          r.rdbmsDbIndex = t->row.rdbmsDbIndex;
          r.tabid = t->row.tabid;
          r.fragmentNumber = ++count;
          r.qsFragmentType = kind;
          snprintf(r.qsFragmentDbspace, sizeof r.qsFragmentDbspace, "%s", dbspace);
          snprintf(r.qsFragmentIndexName, sizeof r.qsFragmentIndexName, "%s", indexName);
          f->partn = (DWORD)partn;
          // Each fragment overwrites it: the table shows its last fragment's.
          t->row.qsTableFragmentStrategy = strategy;
          if (count == 1)
            snprintf(t->row.qsTableFirstDbspace, sizeof t->row.qsTableFirstDbspace, "%.18s",
                     qsGetDbspaceNameFromNumber(serverNumber, (int)QS_PARTNUM_DBSPACE(partn)));
          *tail = f;
          tail = &f->next;
        }
      }
      t->row.qsTableFragments = count;
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsRefreshFragmentTable[%d].\n", serverNumber);
}
