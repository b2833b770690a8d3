/*
** A guarded region's frame and its start on Windows (see guard.h). A
** vectored exception handler catches an access violation (or an in-page
** error) inside a region; it does not jump itself but resumes the faulting
** thread at a small routine that does, so the jump runs in the thread's
** ordinary state and not inside the exception dispatcher. The jump buffer
** is the compiler's own (__builtin_setjmp), which restores the region's
** frame without unwinding through the system's handlers.
*/
#ifndef QS_PLATFORM_GUARD_FRAME_H
#define QS_PLATFORM_GUARD_FRAME_H

typedef struct QsGuardFrame {
  void* env[5];
  volatile int armed;     /* a fault now jumps back to env */
  volatile int signal;    /* 0, or the exception code after a fault */
  void* volatile address; /* the faulting address after a fault */
} QsGuardFrame;

/* The region's start: true when it runs first, false after a fault. */
#define QS_GUARD_TRY(frame) (__builtin_setjmp((frame).env) == 0)

#endif
