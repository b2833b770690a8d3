/*
** A text copied into a fixed row field: what snprintf(out, size, "%s",
** text) leaves there (at most size - 1 bytes, cut where the size falls,
** always terminated), without the formatter. The getters fill several such
** fields for every binding they answer.
*/
#ifndef QS_QSSNMPAPI_TEXT_COPY_H
#define QS_QSSNMPAPI_TEXT_COPY_H

#include <stddef.h>
#include <string.h>

/* At most max bytes of text (stopping at its NUL), cut to the field. */
static inline void qsCopyTextN(char* out, size_t size, const char* text, size_t max) {
  if (size == 0) return;
  size_t n = strnlen(text, max < size - 1 ? max : size - 1);
  memcpy(out, text, n);
  out[n] = '\0';
}

static inline void qsCopyText(char* out, size_t size, const char* text) { qsCopyTextN(out, size, text, size); }

#endif
