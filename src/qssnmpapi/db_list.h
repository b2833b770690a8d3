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
  DWORD offline;        /* 1: it touches a dbspace with an offline chunk, open or not */
  DWORD tablesUnread;   /* 1: its systables could not be opened in this refresh */
  struct DatabaseEntry* next;
  struct TableEntry* tables;
} DatabaseEntry;

/* rdbmsDbIndex base of a server number: s * 10000, and 2560000 for server 0
** (which counts as 256). */
#define QS_DB_INDEX_BASE(s) ((s) == 0 ? 2560000 : (s) * 10000)

/* Positions are taken back from an index modulo 10000: the list keeps at
** most this many databases. */
#define QS_MAX_DATABASES 9999

/* ---- the database refreshers (callers hold both request mutexes) ---- */

/* Frees every database with its tables and empties the list. */
void qsFreeDbTables(int serverNumber);
/* Reads the databases from sysmaster, then their offline, open and backup
** state; the list must be empty (qsFreeDbTables) before. */
void qsRefreshDatabases(int serverNumber);
/* Marks state 1 on every database that touches a dbspace with an offline
** chunk. */
void qsCheckOfflineDbspacesForDatabases(int serverNumber);
/* Every database's last backup from the server's barList. */
void qsRefreshDbBackupDate(int serverNumber);
/* 1 when the database, one of its tables or one of their fragments lies in
** dbspace number dbspace. */
int qsIsDatabaseInDbspace(const DatabaseEntry* entry, int dbspace);
/* The number of the dbspace whose name (without its trailing blanks) is
** exactly name; 0 when none is. */
int qsGetDbspaceNumberFromName(int serverNumber, const char* name);

/* ---- the tables below each database ----
** The table refreshers own struct TableEntry and provide these (see
** table_list.h); the database refresher calls the four refreshers in this
** order after reading the databases and frees a database's tables through
** qsFreeTableList. */
void qsRefreshTableTable(int serverNumber);
void qsRefreshFragmentTable(int serverNumber);
void qsRefreshPartitionInfoForTable(int serverNumber);
void qsRefreshActiveTableTable(int serverNumber);
void qsFreeTableList(DatabaseEntry* database);
/* 1 when one of the database's tables, or one of their fragments, has its
** partition in dbspace number dbspace. */
int qsTableListInDbspace(const DatabaseEntry* database, int dbspace);

#ifdef __cplusplus
}
#endif

#endif
