/*
** Named file mappings with Windows semantics on POSIX.
**
** A named mapping is a POSIX shared-memory object called
** "/<QS_IPC_PREFIX>.<name>" (platform/base/ipc_name.h), created with mode
** 0660. Only mappings backed by the paging file are offered (the file handle
** must be INVALID_HANDLE_VALUE). A view is mapped at a given address with
** MAP_FIXED_NOREPLACE: a range that is occupied fails, nothing already
** mapped is ever replaced.
**
** Unlike Windows, a POSIX object outlives its last handle, so the handle
** that created a name removes it when it is closed; views and handles of
** other processes stay valid until they go. A process that dies leaves its
** objects behind, as a crashed server leaves its memory.
**
** An existing mapping is opened only when its owner and mode pass the check
** of platform/security/object_owner.h; a refused one fails with
** ERROR_ACCESS_DENIED and the reason in qsObjectRefusal().
**
** Errors are Windows error codes, read with FileMappingLastError() (per
** thread): ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
** ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER, ERROR_ALREADY_EXISTS
** (CreateFileMappingA on an existing name: the handle opens that mapping),
** ERROR_INVALID_ADDRESS (the view's range is occupied or unusable).
*/
#ifndef QS_PLATFORM_FMAP_FMAP_H
#define QS_PLATFORM_FMAP_FMAP_H

#include <stdint.h>

#include "platform/base/wintypes.h"
#include "platform/kobj/kobj.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u

#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_ADDRESS 487L

/* Creates the named mapping of sizeLow bytes (sizeHigh must be 0), or opens
** it when it exists (last error ERROR_ALREADY_EXISTS, the size is then the
** existing one's). attributes may be null; bInheritHandle keeps the handle
** across exec. Null on failure. */
HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCSTR name);

/* Opens an existing named mapping: FILE_MAP_READ for reading, FILE_MAP_WRITE
** or FILE_MAP_ALL_ACCESS for writing too. Null on failure
** (ERROR_FILE_NOT_FOUND when there is no such mapping). */
HANDLE OpenFileMappingA(DWORD access, BOOL inheritHandle, LPCSTR name);

/* Maps bytes of the mapping from the offset (bytes 0: to its end) at base,
** or anywhere when base is null. The view is read-only unless access asks
** for writing and the handle allows it. Null on failure. */
LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes,
                       LPVOID base);

/* Unmaps a view returned by MapViewOfFileEx; FALSE (ERROR_INVALID_ADDRESS)
** for an address that is not the start of one. */
BOOL UnmapViewOfFile(LPCVOID base);

/* Closes a mapping handle; the handle that created its name also removes
** the name. Views stay valid. (Mapping handles have their own close, since
** the kernel-object layer's CloseHandle knows only its own objects.) A
** handle that is not open (closed already, say) gives FALSE with
** ERROR_INVALID_HANDLE, here and in every call that takes one. */
BOOL CloseFileMapping(HANDLE mapping);

/* Size in bytes of the mapping, 0 for a bad handle. */
DWORD FileMappingSize(HANDLE mapping);

/* Removes a named mapping left behind (by a process that died, say); views
** and handles that exist stay valid. FALSE when there was none. */
BOOL RemoveFileMappingA(LPCSTR name);

/* The error of the last failed call on this thread. */
DWORD FileMappingLastError(void);

#ifdef __cplusplus
}
#endif

#endif
