/*
** Kernel objects with Windows semantics on POSIX.
**
** A named object lives in a POSIX shared-memory object called
** "/<QS_IPC_PREFIX>.<name>" (see platform/base/ipc_name.h) and is shared by
** every process that opens the same name. A mutex is a process-shared,
** robust, recursive pthread mutex that remembers its owning thread; a holder
** that dies leaves it abandoned, and the next waiter gets WAIT_ABANDONED and
** owns it. An event is a process-shared mutex, condition and state (manual or
** auto reset). A named object whose creating process has died and that no
** live process holds counts as absent: Create makes it afresh, Open fails.
**
** A HANDLE is a pointer to a self-describing object, so a handle made by one
** copy of this code (say inside the dlopen'ed library) works with another copy
** (say in the host program) in the same process.
*/
#ifndef QS_PLATFORM_KOBJ_H
#define QS_PLATFORM_KOBJ_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define MUTEX_ALL_ACCESS 0x001F0001u
#define SYNCHRONIZE 0x00100000u
#define EVENT_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x0002u

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

/* Mutexes. CreateMutexA on an existing name opens it and sets last error
** ERROR_ALREADY_EXISTS (initialOwner is then ignored). */
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex); /* FALSE (ERROR_NOT_OWNER) when the caller does not own it */

/* Events. */
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

/* Waits on a mutex or an event; milliseconds INFINITE waits for ever. */
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

/* Releases this process's handle (a named object stays while others use it;
** the last close by the creator does not remove it, as with Windows objects
** being kept alive by other openers). */
BOOL CloseHandle(HANDLE object);

/* Threads. */
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
DWORD GetCurrentThreadId(void);
DWORD GetCurrentProcessId(void);
void Sleep(DWORD milliseconds);

/* Milliseconds since an arbitrary start, 32 bits, wrapping after 49.7 days.
** The setting QS_TICK_OFFSET (a decimal or 0x number, read once) and
** qsSetTickOffset add an offset, so tests can put the counter near the wrap. */
DWORD GetTickCount(void);
void qsSetTickOffset(DWORD offset);

DWORD GetLastError(void);
void SetLastError(DWORD error);

/* Removes a named object's name, so that the next Create makes it afresh
** (processes that have it open keep using the old one). For tests and for the
** simulated server's clean-up; TRUE when the name existed. */
BOOL qsRemoveNamedObject(LPCSTR name);

#define ERROR_INVALID_NAME 123L
#define ERROR_NOT_OWNER 288L
#define ERROR_TIMEOUT 1460L

#ifdef __cplusplus
}
#endif

#endif
