/*
** nl_langinfo as the library exports it. The C library has a function of
** the same name, so ours is bound only under our own symbol version, and
** only as a non-default version: a program or library linked against the C
** library keeps the C library's nl_langinfo even when libqssnmp.so is
** loaded, and a caller of ours asks for it by version. This object is built
** into the shared library alone; nothing inside the library refers to it.
*/
#include "reglib/reglib_internal.h"

extern "C" char* qsNlLanginfoExport(int item) { return qsNlLanginfo(item); }

__asm__(".symver qsNlLanginfoExport,nl_langinfo@" VLTRREG_NL_LANGINFO_VERSION);
