/*
** The server's completed backup actions (barList of the SIB), in index order
** (action id, then object id), as the backup-history refresher reads them
** from sysutils. The refresher builds and owns the list and replaces it as a
** whole; the database and dbspace rows read it for their last backup.
** Callers hold both request mutexes, as for every list of the SIB.
*/
#ifndef QS_QSSNMPAPI_BAR_LIST_H
#define QS_QSSNMPAPI_BAR_LIST_H

#include <stdint.h>

#include "qssnmpapi/rows.h"

#ifdef __cplusplus
extern "C" {
#endif

/* qsBarObjectType codes, from the first letter of bar_object.obj_type. */
#define QS_BAR_OBJ_NONE 0
#define QS_BAR_OBJ_B 1
#define QS_BAR_OBJ_R 2
#define QS_BAR_OBJ_C 3
#define QS_BAR_OBJ_N 4
#define QS_BAR_OBJ_LOGICAL_LOG 5

/* One backup action; every field but the link is the qsBarRow the getter
** copies out. */
typedef struct BarEntry {
  qsBarRow row;          /* applIndex, actionId, objectId and the columns */
  struct BarEntry* next; /* next entry in index order */
} BarEntry;

#ifdef __cplusplus
}
#endif

#endif
