/*
** A text cut to a field's width. Names from outside (catalog rows, the
** server's memory, the registry) are often UTF-8; a cut in the middle of a
** character leaves a field that no tool shows right, so the cut backs off to
** the last whole character when the text is valid UTF-8, and falls at the
** byte otherwise.
*/
#ifndef QS_PLATFORM_BASE_TEXT_CUT_H
#define QS_PLATFORM_BASE_TEXT_CUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How many of the length bytes of text to keep in at most max bytes. */
size_t qsCutLength(const char* text, size_t length, size_t max);

/* Copies text into out (outSize bytes, always terminated), cut to at most
** outSize - 1 bytes by qsCutLength. Returns the bytes copied. */
size_t qsCutText(char* out, size_t outSize, const char* text);

/* Like qsCutText, for a text of length bytes that need not be terminated. */
size_t qsCutTextN(char* out, size_t outSize, const char* text, size_t length);

#ifdef __cplusplus
}
#endif

#endif
