/*
** The SQL hosts entries of the SIB (sqlHostList): a copy of every server
** entry of the registry's SQL hosts directory, in the order the registry
** enumerates them, rebuilt whole by qsRefreshSqlHosts.
*/
#ifndef QS_QSSNMPAPI_SQLHOST_LIST_H
#define QS_QSSNMPAPI_SQLHOST_LIST_H

#include "qssnmpapi/rows.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SqlHostEntry {
  qsSqlHostRow row; /* applIndex, 1-based number and the four texts */
  struct SqlHostEntry* next;
} SqlHostEntry;

#ifdef __cplusplus
}
#endif

#endif
