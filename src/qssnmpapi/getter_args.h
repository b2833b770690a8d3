/*
** Small helpers the row getters share for their argument checks and trace
** lines.
*/
#ifndef QS_QSSNMPAPI_GETTER_ARGS_H
#define QS_QSSNMPAPI_GETTER_ARGS_H

#include <stdint.h>

#include "qssnmpapi/rows.h"

/* 1 for SEARCH_EXACT and SEARCH_NEXT, 0 for anything else. */
static inline int qsIsSearchType(int searchType) { return searchType == SEARCH_EXACT || searchType == SEARCH_NEXT; }

/* An address as the trace lines print it: "0x%lx" and "0x%x". */
static inline unsigned long qsTraceAddress(const void* p) { return (unsigned long)(uintptr_t)p; }
static inline unsigned int qsTraceAddress32(const void* p) { return (unsigned int)(uintptr_t)p; }

#endif
