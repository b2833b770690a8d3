/*
** Finding sessions and open partitions in the server's memory, for the
** session and lock rows.
**
** The server chains its sessions from the highest identifier down, while a
** walk asks for the next higher one at every step; the plain chain search
** reads most of the chain for each step. The search here keeps an ordered
** index of (identifier, record) built from one guarded pass of the chain and
** answers from it in O(log n), O(1) for a walk's next step. Every answer is
** checked against the memory it names before it is given (the record still
** has its identifier and its successor, and its predecessor, or the root,
** still points at it); an index that fails a check, that misses, whose
** chain head moved, or that is older than one refresh tick is built again.
** A chain the index cannot stand for (not strictly descending, or read
** differently by two passes while the server changes it) is searched the
** plain way. The answers are those of the plain chain search.
**
** The names of a lock's partition come the same way from a table of the
** first entry of each partition number among the open-partition buckets.
**
** State is one for the process, used only under the agent's request mutexes.
*/
#ifndef QS_QSSNMPAPI_SESSION_INDEX_H
#define QS_QSSNMPAPI_SESSION_INDEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The session record of (application index, session identifier) found with
** SEARCH_EXACT or SEARCH_NEXT in guarded region 18 (entered and left here),
** with *serverNumber and *sessionId set to the server's number and the
** found session's identifier; null when there is none. A fault repeats the
** search, three faults in a call give up. */
char* qsGetSessionIndex(int applIndex, int sessionId, int searchType, int* serverNumber, int* foundId);

/* 1 (the default): searches go through the ordered index; 0: every search
** walks the chain as it is. For comparing the two. */
void qsSetSessionIndexEnabled(int enabled);

/* Forgets the session index and the partition table; both are built again
** when next needed. */
void qsDropSessionIndex(void);

/* How many times the session index has been built since the process began. */
unsigned qsSessionIndexBuilds(void);

/* Writes the database and table names of the first open partition with
** this partition number (at most 27 characters each) into the 28-byte
** buffers, or leaves them untouched and returns 0 when none is open. Reads
** the server's memory: the caller is inside a guarded region, and a fault
** ends the call through the guard. */
int qsPartitionNames(int serverNumber, const char* root, uint32_t partnum, char* database, char* table);

/* Bytes of the terminated text in the server's memory at text (none for
** null), counted up to max, byte by byte inside the caller's guarded
** region. */
size_t qsShmTextLength(const void* text, size_t max);

/* How many bytes of the terminated text in the server's memory at text
** (none for null) fit in max: a longer text is cut at a character boundary
** when it is valid UTF-8 (looking at most three bytes past the cut), at
** the byte otherwise. Reads byte by byte, so a text that runs off the
** memory faults into the guard where a bulk read could pass it by. */
size_t qsShmTextKeep(const void* text, size_t max);

/* Copies the terminated text in the server's memory at text (none for null),
** cut by qsShmTextKeep to at most max bytes, into out (max + 1 bytes);
** returns the length copied. */
size_t qsCopyShmText(const void* text, char* out, size_t max);

/* Asks the processor to start loading bytes of a record (a hint: never
** faults, whatever the address). */
void qsPrefetchShm(const void* record, uint32_t bytes);
/* The same for the lines of a session's SQL state and first thread that its
** row reads (either may be null). */
void qsPrefetchSessionRecords(const void* sqlState, const void* thread);

#ifdef __cplusplus
}
#endif

#endif
