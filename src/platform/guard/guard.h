/*
** The fault guard: turns an invalid memory access (SIGSEGV or SIGBUS; an
** access violation on Windows) inside a guarded region into a jump back to
** the region's start, so that a reader of another process's shared memory
** survives that memory going away. guard_frame.h holds the platform's frame.
**
** A region belongs to the thread that enters it; a thread has at most one
** (qsGuardEnter refuses a second, so callers can refuse nesting). A fault on
** a thread outside its region keeps its normal effect: the previous handler
** runs, or the default action ends the process, so crashes still crash.
**
** Use, in this order, in one function (the jump returns into its frame):
**
**   QsGuardFrame frame;
**   if (!qsGuardEnter(&frame)) return 0;   // already in a region: refused
**   if (QS_GUARD_TRY(frame)) {
**     ... reads that may fault ...
**   } else {
**     ... a fault: frame.signal and frame.address say which and where ...
**   }
**   qsGuardLeave(&frame);                  // on both paths, before returning
**
** Local variables changed inside the region and read after a fault must be
** volatile. After a fault the region no longer catches (a fault in the
** recovery code ends the process); leave it and enter again to retry.
*/
#ifndef QS_PLATFORM_GUARD_H
#define QS_PLATFORM_GUARD_H

#include "platform/guard/guard_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the process's handler for SIGSEGV and SIGBUS (once; later calls do
** nothing). qsGuardEnter calls it; 1 on success, 0 when sigaction failed. */
int qsGuardInstall(void);

/* Makes frame the calling thread's region and arms it. Returns 0 without
** touching the thread's state when the thread is already in a region or the
** handler cannot be installed. Gives the thread an alternate signal stack the
** first time, so a fault is handled even when the thread's stack is spent. */
int qsGuardEnter(QsGuardFrame* frame);

/* qsGuardEnter never touches frame->env, so a caller may leave a region
** for a while and enter the same frame again while the function that ran its
** QS_GUARD_TRY is still running: a fault then returns to that start. */

/* Ends the calling thread's region (frame must be the one entered). */
void qsGuardLeave(QsGuardFrame* frame);

/* 1 while the calling thread is inside a region. */
int qsGuardActive(void);

#ifdef __cplusplus
}
#endif

#endif
