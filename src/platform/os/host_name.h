/*
** The local host name as the network layer reports it. The QS_HOSTNAME
** setting, when set and not empty, stands in for the machine's name, so that
** an installation (or a test) can fix the name the server is known by.
*/
#ifndef QS_PLATFORM_OS_HOST_NAME_H
#define QS_PLATFORM_OS_HOST_NAME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the host name, cut to outSize - 1 characters, into out. Returns 0,
** or -1 when out is null, outSize is 0 or the name cannot be read (out then
** holds an empty string when it can). */
int qsGetHostName(char* out, size_t outSize);

/* The machine's own name, whatever the setting says: 0, or -1 when it
** cannot be read. */
int qsMachineName(char* out, size_t outSize);

#ifdef __cplusplus
}
#endif

#endif
