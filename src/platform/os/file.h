/*
** File access for paths written the Windows way. Some of the library's paths
** are built with backslashes and a drive ("%s\etc\%s", "C:\TMP"); those texts
** stay as they are (they show in log lines) and are translated only here, at
** the moment a file is opened, queried, renamed or deleted:
**   - every '\' becomes '/';
**   - a leading "C:" or "c:" is replaced by the directory of the QS_DRIVE_C
**     setting (default "/"), so "C:\TMP" is "/TMP" by default and
**     "<QS_DRIVE_C>/TMP" otherwise.
** Paths without a drive are otherwise unchanged. errno is left as the
** underlying call set it.
*/
#ifndef QS_PLATFORM_OS_FILE_H
#define QS_PLATFORM_OS_FILE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the translated form of path into out. Returns 1 on success, 0 when
** path is null or the result does not fit in outSize bytes (out then holds
** an empty string when outSize > 0). */
int qsNativePath(const char* path, char* out, size_t outSize);

/* What the library asks of a file's status. */
typedef struct QsFileInfo {
  int isDirectory;
  long long size;
  /* Seconds since 1970 of the last change to the file: the later of its
  ** content's and its status's change where the system keeps both. */
  long long changed;
} QsFileInfo;

/* fopen, stat, rename and remove over translated paths. qsGetFileInfo
** returns 0, or -1 with errno set when the file cannot be queried. */
FILE* qsFopen(const char* path, const char* mode);
int qsGetFileInfo(const char* path, QsFileInfo* info);
int qsRename(const char* from, const char* to);
int qsRemove(const char* path);

#ifdef __cplusplus
}
#endif

#endif
