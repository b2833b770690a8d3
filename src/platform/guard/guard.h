/*
** The fault guard: turns an invalid memory access (SIGSEGV or SIGBUS) inside
** a guarded region into a jump back to the region's start, so that a reader
** of another process's shared memory survives that memory going away.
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

#include <setjmp.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QsGuardFrame {
  sigjmp_buf env;
  volatile int armed;     /* a fault now jumps back to env */
  volatile int signal;    /* 0, or SIGSEGV / SIGBUS after a fault */
  void* volatile address; /* the faulting address after a fault */
} QsGuardFrame;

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

/* The region's start: true when it runs first, false after a fault. Use it
** as the whole condition of an if statement. The start saves no signal mask
** (that would be a system call on every guarded read); the fault path puts
** back the mask the thread had when it faulted, so the fault signal is
** unblocked again and a mask the region left alone is as it was. */
#define QS_GUARD_TRY(frame) (sigsetjmp((frame).env, 0) == 0)

#ifdef __cplusplus
}
#endif

#endif
