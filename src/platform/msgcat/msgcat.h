/*
** Message texts by number from the installation's catalogue file,
** $VELTRANODIR/msg/qestra.msg (format in README.md). The file is read at each
** lookup, so a catalogue replaced while the process runs is seen at once.
** A missing number, a missing file or an entry whose conversions do not fit
** the caller's arguments gives "Message %d not found.\n" with the number.
**
** argKinds describes the caller's arguments, one letter each: 's' for a
** const char*, 'd' for an int. Passing anything else is the caller's fault.
*/
#ifndef QS_PLATFORM_MSGCAT_MSGCAT_H
#define QS_PLATFORM_MSGCAT_MSGCAT_H

#include <stddef.h>
#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the catalogue text of number (escapes resolved, conversions left
** as written) into out, cut to outSize - 1 characters. Returns 1 when the
** number was found, 0 when not (out then holds the not-found text). */
int qsMsgText(int number, char* out, size_t outSize);

/* Formats message number with the arguments into out (cut to outSize - 1
** characters). Returns 1 when the catalogue text was used, 0 when the
** not-found text was. */
int qsMsgFormat(char* out, size_t outSize, int number, const char* argKinds, ...);

/* qsMsgFormat with the arguments in a va_list. */
int qsMsgFormatV(char* out, size_t outSize, int number, const char* argKinds, va_list ap);

/* Formats message number as qsMsgFormat does and writes it to stream.
** Returns 1 when the catalogue text was used, 0 when the not-found text was. */
int qsMsgPrint(FILE* stream, int number, const char* argKinds, ...);

#ifdef __cplusplus
}
#endif

#endif
