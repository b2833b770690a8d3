/*
** The server's dbspace table and chunk chains as the storage rows search
** them, and an index of both so that a GET-NEXT step costs O(log n) instead
** of a scan of the table or a walk of the chain.
**
** The searches are defined by the plain scan and walk below: the first
** dbspace record in slot order whose number equals (SEARCH_EXACT) or is at
** least (SEARCH_NEXT) the one asked for; in a chain, the first chunk whose
** number equals the one asked for, or the smallest at least it. The index
** answers the same questions from what one complete scan or walk saw, and
** only when it has no doubt: it was built on the memory attached now, no
** guarded read of the server faulted and the server's status did not change
** since, and the record it answers with still sits in its table slot with
** the number (and, for a chunk, the chain link and dbspace count) it had.
** Otherwise the lookup says so and the caller runs the plain search, then
** lets the index be built again.
**
** Everything here reads the server's memory: call it inside a guarded
** region. A build reads under a fault catch of its own that logs and
** counts nothing (a fault leaves the index unusable until the next build);
** the plain searches do not catch, so their faults take the region's
** path. One index for the process, as one server is monitored; callers hold
** the agent's request mutexes.
*/
#ifndef QS_QSSNMPAPI_STORAGE_INDEX_H
#define QS_QSSNMPAPI_STORAGE_INDEX_H

#include "oslib/shm_layout.h"

/* Results of an index lookup. */
#define QS_INDEX_DOUBT (-1) /* the index cannot answer: run the plain search */
#define QS_INDEX_NONE 0     /* no such row */
#define QS_INDEX_FOUND 1

/* The record in slot n of a root table of addresses (chunk, mirror or
** dbspace table), null for an empty slot or an n outside 0..slots-1. */
const char* qsShmTableRecord(const char* root, uint32_t table, uint32_t slots, int n);

/* Calls visit(number, record) for each chunk of the dbspace record dbspace,
** in chain order, until visit returns false. The chain ends at 0, at a
** number outside 1..2047 or an empty table slot, and after 2047 chunks (a
** chain that loops is cut there). */
template <typename Visit>
inline void qsWalkChunkChain(const char* root, const char* dbspace, Visit&& visit) {
  int number = qsShmI16(dbspace, DBSP_FIRST_CHUNK);
  for (uint32_t steps = 0; steps < SHM_MAX_CHUNKS - 1 && number != 0; steps++) {
    const char* chunk = qsShmTableRecord(root, ROOT_CHUNK_TABLE, SHM_MAX_CHUNKS, number);
    if (chunk == nullptr || number < 1) return;
    if (!visit(number, chunk)) return;
    number = qsShmI16(chunk, CHUNK_NEXT);
  }
}

/* The plain searches. */
const char* qsScanDbspaces(const char* root, int highest, int number, int searchType);
const char* qsSearchChunkChain(const char* root, const char* dbspace, int chunk, int searchType, int* found);

/* Index lookups: QS_INDEX_FOUND with the record (and the chunk's number),
** QS_INDEX_NONE, or QS_INDEX_DOUBT. */
int qsDbspaceIndexFind(int serverNumber, const char* root, int highest, int number, int searchType,
                       const char** record);
int qsChunkIndexFind(int serverNumber, const char* root, const char* dbspace, int chunk, int searchType,
                     const char** record, int* found);
/* (Re)builds the index of the dbspace table, or of one dbspace's chain. */
void qsDbspaceIndexBuild(int serverNumber, const char* root, int highest);
void qsChunkIndexBuild(int serverNumber, const char* root, const char* dbspace);

#ifdef __cplusplus
extern "C" {
#endif
/* Turns the index off (0) or on (1, the default); with it off every search
** is the plain one. For benchmarks and tests that compare the two. */
void qsStorageIndexUse(int on);
#ifdef __cplusplus
}
#endif

#endif
