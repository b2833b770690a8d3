/*
** Kernel objects on Windows: the system's mutexes, events, threads, waits
** and tick counter. Named objects share the session's namespace, so every
** process that uses a name meets the same object.
*/
#ifndef QS_PLATFORM_KOBJ_H
#define QS_PLATFORM_KOBJ_H

#include "platform/base/wintypes.h"

#endif
