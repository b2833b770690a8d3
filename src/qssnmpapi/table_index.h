/*
** Ordered indexes over the database tree of the SIB, for the table,
** active-table and fragment finders: every table, every active table and
** every fragment, keyed by (database position, tabid, fragment number) and
** compared unsigned, as the finders compare. A search takes O(log n)
** instead of a walk of the lists.
**
** The indexes answer exactly as the list walks do only when each database's
** tables come in strictly rising tabid order from 1 and each table's
** fragments in strictly rising number order from 1, which is how the refresh
** builds them from catalogs ordered by tabid (a walk that moves on to the
** next table or database starts again at 1, so a 0 there would be skipped).
** qsTableIndexReady says whether that holds; when it does not, the finders
** walk the lists instead.
**
** Built on first use after qsInvalidateTableIndex (table_list.h) or a change
** of the SIB's list; callers hold both request mutexes.
*/
#ifndef QS_QSSNMPAPI_TABLE_INDEX_H
#define QS_QSSNMPAPI_TABLE_INDEX_H

#include <stdint.h>

#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"

/* The first steps of the tree's finders. SEARCH_EXACT: the server of
** applIndex and the position of rdbmsDbIndex, both exact and of the same
** server; the SIB, or null. */
const SIB* qsExactDatabasePosition(int applIndex, int rdbmsDbIndex, int* server, int* position);
/* SEARCH_NEXT: the server at or after *applIndex and the first position at
** or after *rdbmsDbIndex; an application index below the server's starts
** again from the first row (*rdbmsDbIndex, *tabid and *number, when given,
** become 1). The SIB, or null when the walk has ended. */
const SIB* qsNextDatabasePosition(int* applIndex, int* rdbmsDbIndex, int* tabid, int* number, int* server,
                                  int* position);

/* The database entry at a 1-based position of the SIB's list, found by
** walking it; null when the list is shorter. */
DatabaseEntry* qsWalkToDatabase(const SIB* sib, int position);

/* 1 when the tree of sib is indexed and ordered, so the lookups below hold. */
int qsTableIndexReady(const SIB* sib);

/* Databases in the SIB's list when the index was built, and the entry at a
** 1-based position (null outside 1..count). Valid after qsTableIndexReady. */
int qsTableIndexDatabaseCount(void);
DatabaseEntry* qsTableIndexDatabase(int position);

/* The first table at or after (position, tabid): where a SEARCH_NEXT from
** that key ends. With activeOnly only tables that have an active record
** count. *foundPosition is the position of the table's database. Null when
** there is none. */
TableEntry* qsIndexNextTable(uint32_t position, uint32_t tabid, int activeOnly, uint32_t* foundPosition);

/* The table with exactly that key, or null. */
TableEntry* qsIndexExactTable(uint32_t position, uint32_t tabid);

/* Where a fragment SEARCH_NEXT from (position, tabid, number) ends: the
** table asked for from that number on; a later table or database from its
** first fragment. Null when there is none. */
FragmentEntry* qsIndexNextAfterTable(uint32_t position, uint32_t tabid, uint32_t number, uint32_t* foundPosition);

/* The fragment with exactly that key, or null. */
FragmentEntry* qsIndexExactFragment(uint32_t position, uint32_t tabid, uint32_t number);

#endif
