/*
** The list of the monitored server's databases (dbList of the SIB), in the
** order the catalog delivers them; a database's rdbmsDbIndex is its base plus
** its 1-based position in the list. The database refresher builds and owns
** the list; the server-down trap marks every entry unavailable.
*/
#ifndef QS_QSSNMPAPI_DB_LIST_H
#define QS_QSSNMPAPI_DB_LIST_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* rdbmsRelState values. */
#define QS_REL_STATE_OTHER 1
#define QS_REL_STATE_ACTIVE 2
#define QS_REL_STATE_AVAILABLE 3
#define QS_REL_STATE_RESTRICTED 4
#define QS_REL_STATE_UNAVAILABLE 5

struct TableEntry;

typedef struct DatabaseEntry {
  char name[28];
  char owner[28];
  DWORD created;        /* calendar seconds */
  DWORD partnum;        /* dbspace number in bits 20..31 */
  DWORD flags;          /* bit 0 logging, bit 1 buffered, bit 2 ANSI */
  DWORD rowid;
  DWORD state;          /* QS_REL_STATE_* */
  DWORD openStatus;     /* 1 not open, 2 open, 3 open exclusively */
  DWORD activeTime;     /* calendar seconds of the oldest open, 0 when not open */
  DWORD users;
  DWORD pagesAllocated;
  DWORD pagesUsed;
  DWORD backupState;    /* 1 a last backup is known, 2 none */
  BYTE lastBackup[8];   /* DateAndTime, zeros when none */
  struct DatabaseEntry* next;
  struct TableEntry* tables;
} DatabaseEntry;

/* rdbmsDbIndex base of a server number: s * 10000, and 2560000 for server 0
** (which counts as 256). */
#define QS_DB_INDEX_BASE(s) ((s) == 0 ? 2560000 : (s) * 10000)

#ifdef __cplusplus
}
#endif

#endif
