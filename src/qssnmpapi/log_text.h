/*
** The texts of the diagnostic log: a printf-style formatter that writes every
** text argument with its control characters escaped.
**
** The library's messages carry names from outside (catalog rows, shared
** memory, the registry, requests). A newline or an escape sequence in such a
** name must not start a line of its own in the log nor steer a terminal, so
** the log writer escapes the arguments itself and no caller can forget it.
** The format is the library's own text and is written as it is.
*/
#ifndef QS_QSSNMPAPI_LOG_TEXT_H
#define QS_QSSNMPAPI_LOG_TEXT_H

#include <stdarg.h>
#include <stddef.h>

#include <string>

/* Appends text[0, length) to out with every control character (0x00 to
** 0x1f, 0x7f, and the C1 controls U+0080 to U+009F in their UTF-8 form)
** written as an escape: "\n", "\r", "\t", else "\xHH" per byte. Every other
** byte, '\\' included, is copied as it is. */
void qsAppendEscaped(std::string* out, const char* text, size_t length);

/* Formats like vsnprintf and appends the result to out, with the value of
** every %s and %c conversion escaped as qsAppendEscaped does (a precision
** limits the bytes read from the argument; a width pads the escaped text).
** Conversions: d i u o x X c s p e E f F g G a A and %%, with the flags,
** widths, precisions ('*' included) and length modifiers of printf; %n is
** ignored. */
void qsFormatEscaped(std::string* out, const char* format, va_list args);

#endif
