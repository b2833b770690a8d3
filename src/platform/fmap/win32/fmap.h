/*
** Named file mappings on Windows: the system's CreateFileMappingA,
** OpenFileMappingA, MapViewOfFileEx and UnmapViewOfFile, and the few names
** the library uses beside them (a mapping handle is closed with
** CloseHandle, its errors are the thread's last error).
*/
#ifndef QS_PLATFORM_FMAP_FMAP_H
#define QS_PLATFORM_FMAP_FMAP_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Closes a mapping handle. */
BOOL CloseFileMapping(HANDLE mapping);

/* Size in bytes of the mapping (whole pages), 0 for a bad handle. */
DWORD FileMappingSize(HANDLE mapping);

/* The error of the last failed call on this thread. */
DWORD FileMappingLastError(void);

#ifdef __cplusplus
}
#endif

#endif
