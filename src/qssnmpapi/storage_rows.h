/*
** The storage rows' own searches, beside the getters of rows.h: the
** dbspace and chunk a getter stands on, and the dbspace's last backup.
** Callers hold the agent's request mutexes and are in no guarded region
** (each search enters and leaves its own).
*/
#ifndef QS_QSSNMPAPI_STORAGE_ROWS_H
#define QS_QSSNMPAPI_STORAGE_ROWS_H

#include "qssnmpapi/rows.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The dbspace record of (applIndex, dbspaceNumber) for the search type, with
** the server and dbspace number found; null when there is none. */
const char* qsGetDbspaceRow(int applIndex, int dbspaceNumber, int searchType, int* serverNumber, int* dbspaceFound);

/* The chunk record of (applIndex, dbspaceNumber, chunkNumber), SEARCH_NEXT
** moving on through the following dbspaces; null when there is none. */
const char* qsGetChunkRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType, int* serverNumber,
                          int* dbspaceFound, int* chunkFound);

/* The backup status and date of a filled dbspace row, from the server's
** backup history (the SIB's barList). */
void qsGetDbspaceBackupInfo(int serverNumber, qsDbspaceRow* row);

#ifdef __cplusplus
}
#endif

#endif
