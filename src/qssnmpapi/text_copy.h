/*
** A text copied into a fixed row field: what snprintf(out, size, "%s",
** text) leaves there (at most size - 1 bytes, cut where the size falls,
** always terminated), without the formatter. The getters fill several such
** fields for every binding they answer; numbers are written the same way.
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

/* A number in decimal, as snprintf(out, size, "%lld", value) leaves it. */
static inline void qsDecimalText(char* out, size_t size, long long value) {
  char digits[24];
  char* p = digits + sizeof digits;
  *--p = '\0';
  unsigned long long v = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  do {
    *--p = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  qsCopyText(out, size, p);
}

#endif
