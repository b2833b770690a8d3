/*
** Attachment of the server's shared memory and the guarded read.
**
** Every read of the server's memory happens inside a guarded region, one
** region per table type (1 to 22, the region is the table being read):
**
**   if (!enable_signal(QS_TT_SERVER)) return 0;       // refused: do not read
**   qsGuardedRead(serverNumber, [&] { ...reads... }); // a fault ends the block
**   disable_signal();                                 // leave the region once
**
** A fault inside the block is caught: "Exception Caught in %d. Retrying.\n",
** then qsRetryRegion re-attaches the memory and counts the retry against the
** table. qsGuardedRead abandons the block and returns 0; the caller carries
** on with what it had filled. A search that repeats its step after a fault
** uses qsGuardedSearch, which runs the block again while qsRetryRegion allows
** (three attempts in all; the region stays entered across them) and returns
** 0 when it gave up. A block meets no root after a failed re-attachment: that
** counts as a fault too, so the reads never see a null root.
**
** The attempts are counted per getter call, not per region: the first
** region of a call gets three, and every region the same call enters again
** (its search, its fill, a second getter the fetch step asks for the same
** row) shares what is left, so a call gives up after its third fault
** wherever they happen. A region entered outside any call (the refresh
** tick, the status check) is a call of its own.
**
** The guard state (active region, attempts left, the open call) is one for
** the process and not locked: callers hold the agent's request mutexes.
*/
#ifndef QS_QSSNMPAPI_SHM_ACCESS_H
#define QS_QSSNMPAPI_SHM_ACCESS_H

#include "qssnmpapi/getter_call.h"
#include "qssnmpapi/monitor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Enters a guarded region (a table type 1..22): 1, or 0 after a LOG_MAJOR
** line when the region is unknown or another region is active (regions do
** not nest). The attempts left become 3 at the first region of a getter
** call (or at every region outside one) and stay as they are otherwise. */
int enable_signal(int region);

/* Leaves the active region. */
void disable_signal(void);
/* After a fault: re-attaches and counts the retry. 1 when the memory is
** attached again and attempts are left, else 0 (a give-up counts a failure). */
int qsRetryRegion(int serverNumber, int region);
/* The active region, 0 for none. */
int qsActiveRegion(void);
/* Leaves any region without a trace: for the watcher after a fault that
** escaped a tick, so the next tick is not refused as nesting. */
void qsResetGuardState(void);

/* Runs body(context) under the fault guard of the active region. 1 when the
** body completed; 0 when it faulted (the fault was logged and qsRetryRegion
** ran; *retryResult, when given, is its result). */
int qsGuardedCall(int serverNumber, void (*body)(void* context), void* context, int* retryResult);

/* The root record of an attached, valid memory, null while detached. */
char* qsShmRoot(int serverNumber);

/* Reads the checkpoint flag and the block word of the root in the given
** region (entered and left here): 1 when both are 0 (catalog queries are
** allowed), 0 otherwise, on a fault or when detached. */
int qsCatalogQueriesOpen(int serverNumber, int region);

/* Runs body(context) under the fault guard, outside any region: 1 when it
** completed, 0 when a fault ended it. Nothing is logged or retried. Used
** where a fault must be survived but belongs to no table (the attach's own
** header check, the watcher's tick and re-attachment). */
int qsCatchFaults(void (*body)(void* context), void* context);

#ifdef __cplusplus
}

#include <type_traits>

template <typename Body>
static void qsGuardedTrampoline(void* context) {
  (*static_cast<Body*>(context))();
}

/* One guarded attempt of body; 1 completed, 0 faulted. */
template <typename Body>
inline int qsGuardedRead(int serverNumber, Body&& body) {
  return qsGuardedCall(serverNumber, qsGuardedTrampoline<typename std::remove_reference<Body>::type>,
                       static_cast<void*>(&body), nullptr);
}

/* Runs body again after each fault while qsRetryRegion allows; 1 when an
** attempt completed, 0 when the search gave up. */
template <typename Body>
inline int qsGuardedSearch(int serverNumber, Body&& body) {
  for (;;) {
    int retry = 0;
    if (qsGuardedCall(serverNumber, qsGuardedTrampoline<typename std::remove_reference<Body>::type>,
                      static_cast<void*>(&body), &retry))
      return 1;
    if (retry != 1) return 0;
  }
}
#endif

#endif
