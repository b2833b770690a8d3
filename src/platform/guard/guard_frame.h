/*
** A guarded region's frame and its start (see guard.h): the jump buffer and
** the fault's details, as the POSIX signal handler fills them.
*/
#ifndef QS_PLATFORM_GUARD_FRAME_H
#define QS_PLATFORM_GUARD_FRAME_H

#include <setjmp.h>

typedef struct QsGuardFrame {
  sigjmp_buf env;
  volatile int armed;     /* a fault now jumps back to env */
  volatile int signal;    /* 0, or SIGSEGV / SIGBUS after a fault */
  void* volatile address; /* the faulting address after a fault */
} QsGuardFrame;

/* The region's start: true when it runs first, false after a fault. Use it
** as the whole condition of an if statement. The start saves no signal mask
** (that would be a system call on every guarded read); the fault path puts
** back the mask the thread had when it faulted, so the fault signal is
** unblocked again and a mask the region left alone is as it was. */
#define QS_GUARD_TRY(frame) (sigsetjmp((frame).env, 0) == 0)

#endif
