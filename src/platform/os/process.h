/*
** Processes and loaded modules as the library looks at them: whether a
** process id still names a live process, and which module holds an address.
*/
#ifndef QS_PLATFORM_OS_PROCESS_H
#define QS_PLATFORM_OS_PROCESS_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when no process has the id (ids below 1 name none), 0 when one has (a process we may not look
** at or signal still exists) or the question cannot be answered. */
int qsProcessGone(long processId);

/* The load address of the module (executable or shared library) that holds
** address, which is what a module handle is; null when unknown. */
void* qsModuleBase(const void* address);

#ifdef __cplusplus
}
#endif

#endif
