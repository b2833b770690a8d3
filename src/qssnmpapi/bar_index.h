/*
** The backup-history list's own upkeep beside bar_list.h: freeing it, and
** the ordered index the qsBarTable getter searches. Callers hold both
** request mutexes.
*/
#ifndef QS_QSSNMPAPI_BAR_INDEX_H
#define QS_QSSNMPAPI_BAR_INDEX_H

#include "qssnmpapi/bar_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frees every entry of the server's barList and empties it. */
void qsFreeBarTable(int serverNumber);

/* Drops the getter's index of barList; the next search rebuilds it. Called
** by whatever replaces or frees the list. */
void qsInvalidateBarIndex(void);

#ifdef __cplusplus
}
#endif

#endif
