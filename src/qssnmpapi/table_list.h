/*
** The tables of each database (the tables list of a DatabaseEntry) and the
** fragments of each fragmented table, as the catalog refresh builds them:
** tables in tabid order as the database's systables delivers them, fragments
** numbered from 1 in sysfragments order (index fragments first). A table
** found among the server's open partitions carries an active record.
**
** The database refresh frees and rebuilds the whole tree in one run, under
** both request mutexes; the getters read it under the same mutexes. The
** finders keep ordered indexes beside the lists so that a GET-NEXT step costs
** O(log n); every function here that changes or frees a list drops them, and
** the next search rebuilds them.
*/
#ifndef QS_QSSNMPAPI_TABLE_LIST_H
#define QS_QSSNMPAPI_TABLE_LIST_H

#include "platform/base/wintypes.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/rows.h"

#ifdef __cplusplus
extern "C" {
#endif

/* qsTableType codes, from the first letter of systables.tabtype. */
#define QS_TABLE_TYPE_OTHER 0
#define QS_TABLE_TYPE_TABLE 1
#define QS_TABLE_TYPE_VIEW 2
#define QS_TABLE_TYPE_PRIVATE_SYNONYM 3
#define QS_TABLE_TYPE_SYNONYM 4

/* The activity of a table found in the server's partition arrays: the
** qsActiveTableRow itself, sums over the table's open partitions. */
typedef qsActiveTableRow ActiveTableInfo;

typedef struct FragmentEntry {
  qsFragmentRow row;   /* applIndex, dbIndex, tabid, number and the columns */
  DWORD partn;         /* partition number of the fragment */
  struct FragmentEntry* next;
} FragmentEntry;

typedef struct TableEntry {
  qsTableRow row;                /* applIndex, dbIndex, tabid and the columns */
  ActiveTableInfo* active;       /* null when no open partition was found */
  DWORD partnum;                 /* 0 for a fragmented table or one without storage */
  FragmentEntry* fragmentList;   /* in fragment-number order */
  struct TableEntry* next;
} TableEntry;

/* The dbspace number of a partition number; 0 means no storage of its own. */
#define QS_PARTNUM_DBSPACE(partnum) ((((DWORD)(partnum)) >> 20) & 0xFFFu)

/* The refreshers (qsRefreshTableTable, qsRefreshFragmentTable,
** qsRefreshPartitionInfoForTable, qsRefreshActiveTableTable), qsFreeTableList
** and qsTableListInDbspace are declared with the database list in
** db_list.h, whose refresher calls them. */

/* ---- helpers ---- */

/* One static area holding the name (trailing blanks removed) of the first
** dbspace whose number field is dbspaceNumber, or "" when there is none or
** the memory cannot be read. Overwritten by the next call. */
const char* qsGetDbspaceNameFromNumber(int serverNumber, int dbspaceNumber);
/* The first dbspace record whose number field is dbspaceNumber, or null.
** Reads shared memory: call inside a guarded region. */
char* qsGetDbspaceInfoFromNumber(int serverNumber, int dbspaceNumber);
/* Adds the counters of a partition record to the table's active record,
** creating it on the first call; a fragment given gets its own reads and
** writes from the record. Reads shared memory: call inside a guarded
** region. */
void qsAddActiveTableInfo(TableEntry* table, const char* partition, FragmentEntry* fragment);

/* ---- finders: the entry of a row, or null ---- */

TableEntry* qsFindTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType);
/* The table entry (which has an active record) of an active-table row. */
TableEntry* qsFindActiveTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType);
FragmentEntry* qsFindFragmentRow(int applIndex, int rdbmsDbIndex, int tabid, int fragmentNumber, int searchType);

/* Drops the finders' indexes; the next search rebuilds them from the lists. */
void qsInvalidateTableIndex(void);

#ifdef __cplusplus
}
#endif

#endif
