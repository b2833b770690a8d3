/*
** Kernel objects on Windows: the system's mutexes, events, threads, waits
** and tick counter. Named objects share the session's namespace, so every
** process that uses a name meets the same object, and a name goes away with
** the last handle to its object.
*/
#ifndef QS_PLATFORM_KOBJ_H
#define QS_PLATFORM_KOBJ_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The system's tick counter cannot be moved: this has no effect (tests that
** put the counter near its wrap run on POSIX only). */
void qsSetTickOffset(DWORD offset);

/* A name is removed with the last handle to its object; nothing to do while
** handles are open. FALSE. */
BOOL qsRemoveNamedObject(LPCSTR name);

#ifdef __cplusplus
}
#endif

#endif
