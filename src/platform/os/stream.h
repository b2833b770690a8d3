/*
** Streams the diagnostic log needs beyond what stdio offers: a write-only
** open that refuses anything but a plain file at the name, the size of an
** open stream, and standard error sent into an open stream; and, for the
** tools, whether a stream is a terminal.
*/
#ifndef QS_PLATFORM_OS_STREAM_H
#define QS_PLATFORM_OS_STREAM_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens path (already in native form) for writing, truncated, without
** following a link at its name: the directory may be shared, and whoever
** plants a symbolic or hard link there must not get another file
** overwritten. Only a regular file with one link is taken; a new one is
** created 0640. The open does not block on a FIFO planted at the name, and
** nothing is truncated before the checks. An existing file is taken only
** when it belongs to the process's own account. Null when the file is
** refused or cannot be opened; *why (may be null) then receives a short
** reason in static storage. */
FILE* qsOpenPlainFileForWrite(const char* path, const char** why);

/* The size in bytes of the file under an open stream, -1 when unknown. */
long long qsStreamSize(FILE* stream);

/* Makes the process's standard error write where stream writes (standard
** error itself keeps working as a stream). Returns 0, or -1 on failure. */
int qsRedirectStandardError(FILE* stream);

/* 1 when stream reads from or writes to an interactive terminal (a
** console on Windows, where the null device also counts as a character
** device and so is no proof), 0 otherwise. */
int qsStreamIsTerminal(FILE* stream);

#ifdef __cplusplus
}
#endif

#endif
