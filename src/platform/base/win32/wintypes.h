/*
** The Windows scalar types and constants the library's code is written in:
** on Windows, the system's own.
*/
#ifndef QS_PLATFORM_WINTYPES_H
#define QS_PLATFORM_WINTYPES_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#endif
