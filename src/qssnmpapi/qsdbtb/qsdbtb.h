/*
** The SQL access layer: the only part of the agent that talks SQL. It keeps
** one connection to the monitored server (made on the first open, kept
** across refreshes, dropped by esqlDisconnectServer), opens the catalog
** databases (sysmaster, sysutils, each user database), runs the fixed
** catalog statements under dirty-read isolation and hands the rows to the
** refreshers one at a time.
**
** Results: 1 for success (or a row), 0 for failure or the end of the rows,
** unless said otherwise. Every failed SQL step is logged at LOG_MAJOR as
** "'<tag>': SQLCODE %d iserrno %d.\n" followed by the message texts.
** String outputs are caller buffers at least as wide as stated.
**
** Calling orders the callers keep:
**   databases:   esqlOpenForDatabases, then esqlGetNextDatabase until 0;
**   partitions:  esqlOpenSysmaster, any number of qsGetTablePartition,
**                then esqlCloseCurrent;
**   tables:      esqlOpenDbTables, then esqlGetNextDbTable until null;
**                esqlCloseDbTables only when stopping early;
**   fragments:   esqlOpenSysfragments, then esqlGetTableFragment until 0;
**   backups:     esqlOpenBar, then esqlGetBarAction until 0; esqlCloseBar
**                only when stopping early.
** The end-of-rows path of each reader closes its cursor and its database.
**
** The layer keeps process-wide state (the connection, the server name, the
** bind areas, SystablesRow) and takes no lock: callers hold the agent's two
** request mutexes, as every refresher does.
*/
#ifndef QS_QSSNMPAPI_QSDBTB_QSDBTB_H
#define QS_QSSNMPAPI_QSDBTB_QSDBTB_H

#include <stdint.h>

#include "platform/base/wintypes.h"
#include "platform/esql/esql.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Widths of the caller buffers (with the NUL). */
#define QS_ESQL_NAME_SIZE 21        /* database name, owner (S2) */
#define QS_ESQL_DBSPACE_SIZE 19     /* fragment dbspace, index name (S5) */
#define QS_ESQL_EXPRESSION_SIZE 256 /* fragment expression: 255 bytes and a NUL */
#define QS_ESQL_OBJECT_NAME_SIZE 20 /* bar_object.obj_name (S7) */

/* Fragment kinds and strategies of esqlGetTableFragment. */
#define QS_FRAG_KIND_OTHER 0
#define QS_FRAG_KIND_INDEX 1 /* fragtype "I" */
#define QS_FRAG_KIND_TABLE 2 /* fragtype "T" */
#define QS_FRAG_STRATEGY_OTHER 0
#define QS_FRAG_STRATEGY_ROUND_ROBIN 1 /* "R" */
#define QS_FRAG_STRATEGY_EXPRESSION 2  /* "E" */
#define QS_FRAG_STRATEGY_TABLE 3       /* "T" */

/* The last row fetched from systables; dbname stays empty. */
typedef struct SystablesRow {
  char tabname[19];
  char owner[9];
  int32_t partnum;
  int32_t tabid;
  int16_t rowsize;
  int16_t ncols;
  int16_t nindexes;
  int32_t nrows;
  int32_t created; /* day number: qsSqlDateToAsc turns it into text */
  int32_t version;
  char tabtype[2];   /* the letter and a NUL */
  char locklevel[2]; /* the letter and a NUL */
  int32_t npused;
  int32_t fextsize;
  int32_t nextsize;
  int16_t flags;
  char site[19];
  char dbname[19];
} SystablesRow;

/* ---- connection ---- */

/* 1 when connected to serverName (at once when already connected to that
** exact name; another name disconnects first). The connection itself goes
** to the server VELTRANOSERVER names; the name is remembered and compared. */
int esqlConnectToServer(const char* serverName);
/* Disconnects when connected; declared for the monitoring core in monitor.h
** too. */
void esqlDisconnectServer(void);

/* ---- sysmaster ---- */

/* 1 when sysmaster is the current database. A failure is reported once per
** change from success to failure and drops the connection. */
int esqlOpenSysmaster(const char* serverName);
/* COMMIT WORK and CLOSE DATABASE of the current database. */
void esqlCloseCurrent(void);

/* 1 when the database cursor is open on sysdbspartn. */
int esqlOpenForDatabases(const char* serverName);
/* One database: name and owner (QS_ESQL_NAME_SIZE bytes each), partition
** number, flags, creation time (calendar seconds) and row id. 0 at the end;
** everything is then closed. A row that cannot be read whole (a value that
** does not convert, a name longer than its buffer) is passed over with one
** line. */
int esqlGetNextDatabase(char* name, char* owner, int32_t* partnum, int32_t* flags, int32_t* created,
                        int32_t* rowid);

/* 1 when the last database cursor was read to the end of its rows (a row
** passed over does not count against it), 0 when it could not be opened
** or a fetch failed. */
int esqlDatabaseListComplete(void);

/* Extents, pages allocated and pages used of a partition from sysptnhdr, in
** the current database (sysmaster, opened by the caller). 0 when the
** partition has no header row (silently) or on failure. */
int qsGetTablePartition(int32_t partnum, int32_t* extents, int32_t* pagesAllocated, int32_t* pagesUsed);

/* ---- user databases ---- */

/* 1 when the table cursor is open on systables of databaseName. */
int esqlOpenDbTables(const char* serverName, const char* databaseName);
/* SystablesRow with the next table, overwritten by the next call; null at
** the end (everything is then closed). */
SystablesRow* esqlGetNextDbTable(void);
/* Closes the table cursor and its database without reporting. */
void esqlCloseDbTables(void);

/* 1 when the fragment cursor is open on sysfragments of table tabid. */
int esqlOpenSysfragments(const char* serverName, const char* databaseName, int32_t tabid);
/* One fragment: partition number, kind (QS_FRAG_KIND_*), strategy
** (QS_FRAG_STRATEGY_*), dbspace and index name (QS_ESQL_DBSPACE_SIZE bytes
** each) and the expression (QS_ESQL_EXPRESSION_SIZE bytes: at most 255 and a
** NUL, "" for none). 0 at the end; everything is then closed. */
int esqlGetTableFragment(int32_t* partn, int32_t* kind, int32_t* strategy, char* dbspace, char* indexName,
                         char* expression);

/* ---- backup history (sysutils) ---- */

/* 1 when the backup cursor is open on bar_action. A failure to open
** sysutils is reported once per change and keeps the connection. */
int esqlOpenBar(const char* serverName);
/* One backup action: ids, status, end time as 8-octet DateAndTime (zeros
** when it cannot be converted), object name (QS_ESQL_OBJECT_NAME_SIZE
** bytes, "" when unknown), object kind (1 B, 2 R, 3 C, 4 N, 5 L, else 0) and
** backup level (ins_level + 1 for a successful action, else 0). 0 at the
** end; everything is then closed. */
int esqlGetBarAction(int32_t* actionId, int32_t* objectId, int32_t* actionStatus, BYTE* timeStamp,
                     char* objectName, int32_t* objectKind, int32_t* backupLevel);
/* Closes the backup cursor and sysutils without reporting. */
void esqlCloseBar(void);

/* ---- helpers ---- */

/* A datetime year to second into the 8-octet DateAndTime (deci-seconds 0).
** 1 converted, 0 failed (out is then all zero, or untouched when null). */
int esqlDAndT2Snmp(const QsSqlDatetime* value, BYTE* out);

/* After every SQL step: 1 when it succeeded, 0 when it found no row
** (silently) or failed (reported with the tag). */
int esqlCheckError(const char* tag);

#ifdef __cplusplus
}
#endif

#endif
