/*
** Names of objects that other processes open (shared memory, mappings,
** mutexes, events). Every such object is named "/" + prefix + "." + its
** Windows name; the prefix comes from the QS_IPC_PREFIX setting (default
** "qs"), so parallel test runs and several installations never meet.
*/
#ifndef QS_PLATFORM_IPC_NAME_H
#define QS_PLATFORM_IPC_NAME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The prefix in effect: QS_IPC_PREFIX when set to a usable value (letters,
** digits, '_', '-', '.', at most 64 characters), otherwise "qs". Read afresh
** on every call, so a test may change it between objects. */
const char* qsIpcPrefix(void);

/* Writes "/<prefix>.<name>" into out. Returns 1 on success, 0 when name is
** null or empty, holds '/', or the result does not fit in outSize bytes. */
int qsIpcName(const char* name, char* out, size_t outSize);

#ifdef __cplusplus
}
#endif

#endif
