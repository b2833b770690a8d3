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

/* Which file a native path names and which version of it: two queries of the
** same unchanged file give equal records (qsSameFileVersion), a replaced or
** rewritten file a different one. */
typedef struct QsFileIdentity {
  int isRegular; /* a plain file */
  int isLink;    /* the name itself is a link (only when links are not followed) */
  unsigned long long device;
  unsigned long long inode;
  long long size;
  long long modifiedSeconds;
  long modifiedNanoseconds;
} QsFileIdentity;

/* Fills id for path, used as it is (no translation); followLink 0 looks at
** a link at the name itself. 0, or -1 with errno set. */
int qsGetFileIdentity(const char* path, int followLink, QsFileIdentity* id);

/* The same for the file an open descriptor reads. 0, or -1 with errno. */
int qsGetDescriptorIdentity(int fd, QsFileIdentity* id);

/* 1 when both records name the same file in the same version. */
int qsSameFileVersion(const QsFileIdentity* a, const QsFileIdentity* b);

/* 1 when the native path starts at a root ("/..." here, a drive or a
** share on Windows), 0 when it is relative or empty. */
int qsIsAbsolutePath(const char* path);


#ifdef __cplusplus
}
#endif

#endif
