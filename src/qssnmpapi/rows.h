/*
** The row records of every served table and the row getters that fill them.
**
** Contract of every getter: it takes the row's index values (integers as
** 32-bit values, a string index as NUL-terminated text), a search type and
** a caller-owned row record, and returns 1 when it filled the record. On 1
** the whole record is filled, including its leading index fields, which for
** SEARCH_NEXT are those of the row found, not those passed in; the table
** handlers build the answer's instance from them. Any other result means no
** row. Getters refuse every search type but the two below.
**
** SEARCH_NEXT finds the first row whose index is equal to or after the given
** one in the getter's row order; a handler that wants the row strictly after
** an instance passes the instance with its last component raised by one.
**
** Getters run only under the agent's request mutexes (or on the refresh
** tick, which holds the same mutexes); none of them takes a lock of its own.
**
** Text fields are fixed buffers, always NUL-terminated. Date-and-time fields
** hold DateAndTime octets (8, or 11 with the distance from UTC), not text.
*/
#ifndef QS_QSSNMPAPI_ROWS_H
#define QS_QSSNMPAPI_ROWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Search types; the values are the GET and GET-NEXT PDU tags, so a handler
** passes its request type unchanged. */
#define SEARCH_EXACT 160
#define SEARCH_NEXT 161

/* The application index of server number s: the first index component of
** every row of every table. */
#define QS_APPL_INDEX_BASE (QS_VENDOR_ENTERPRISE_ARC * 10000)
#define QS_APPL_INDEX(s) (QS_APPL_INDEX_BASE + (s))

/* Octet counts of the two DateAndTime forms. */
#define QS_DATE_AND_TIME_SHORT 8
#define QS_DATE_AND_TIME_LONG 11

/* ---- Server rows (applTable, rdbmsSrvTable, rdbmsSrvInfoTable, qsServerTable) ---- */

typedef struct applRow {
  int32_t applIndex;
  char applName[28];
  char applDirectoryName[28];
  char applVersion[256];
  uint32_t applUptime;
  int32_t applOperStatus;
  uint32_t applLastChange;
  uint32_t applInboundAssociations;
  uint32_t applOutboundAssociations;
  uint32_t applAccumulatedInboundAssociations;
  uint32_t applAccumulatedOutboundAssociations;
  uint32_t applLastInboundActivity;
  uint32_t applLastOutboundActivity;
  uint32_t applRejectedInboundAssociations;
  uint32_t applFailedOutboundAssociations;
} applRow;

typedef struct rdbmsSrvRow {
  int32_t applIndex;
  char rdbmsSrvPrivateMibOID[256]; /* dotted text with a leading "." */
  char rdbmsSrvVendorName[256];
  char rdbmsSrvProductName[256];
  char rdbmsSrvContact[256];
} rdbmsSrvRow;

typedef struct rdbmsSrvInfoRow {
  int32_t applIndex;
  uint8_t rdbmsSrvInfoStartupTime[12]; /* 11 DateAndTime octets */
  uint32_t rdbmsSrvInfoFinishedTransactions;
  uint32_t rdbmsSrvInfoDiskReads;
  uint32_t rdbmsSrvInfoDiskWrites;
  uint32_t rdbmsSrvInfoLogicalReads;
  uint32_t rdbmsSrvInfoLogicalWrites;
  uint32_t rdbmsSrvInfoPageWrites;
  uint32_t rdbmsSrvInfoPageReads;
  uint32_t rdbmsSrvInfoDiskOutOfSpaces;
  uint32_t rdbmsSrvInfoHandledRequests;
  uint32_t rdbmsSrvInfoRequestRecvs;
  uint32_t rdbmsSrvInfoRequestSends;
  uint32_t rdbmsSrvInfoHighwaterInboundAssociations;
  uint32_t rdbmsSrvInfoMaxInboundAssociations;
} rdbmsSrvInfoRow;

typedef struct qsServerRow {
  int32_t applIndex;
  int32_t qsServerMode;
  int32_t qsServerCheckpointInProgress;
  int32_t qsServerPageSize;
  uint32_t qsServerThreads;
  uint32_t qsServerVPs;
  int32_t qsServerVirtualMemory;
  int32_t qsServerResidentMemory;
  int32_t qsServerMessageMemory;
  uint32_t qsServerIsamCalls;
  uint32_t qsServerLatchWaits;
  uint32_t qsServerLockRequests;
  uint32_t qsServerLockWaits;
  uint32_t qsServerBufferWaits;
  uint32_t qsServerCheckpointWaits;
  uint32_t qsServerDeadLocks;
  uint32_t qsServerLockTimeouts;
  uint32_t qsServerCheckpoints;
  uint32_t qsServerLogicalLogRecords;
  uint32_t qsServerLogicalLogPageWrites;
  uint32_t qsServerLogicalLogWrites;
  uint32_t qsServerBufferFlushes;
  uint32_t qsServerForegroundWrites;
  uint32_t qsServerLRUWrites;
  uint32_t qsServerChunkWrites;
  uint32_t qsServerReadAheadPages;
  uint32_t qsServerReadAheadPagesUsed;
  uint32_t qsServerSequentialScans;
  uint32_t qsServerMemorySorts;
  uint32_t qsServerDiskSorts;
  int32_t qsServerMaxSortSpace;
  uint32_t qsServerNetworkReads;
  uint32_t qsServerNetworkWrites;
  uint32_t qsServerPDQCalls;
} qsServerRow;

int QsGetApplRow(int applIndex, int searchType, applRow* row);
int QsGetRdbmsSrvRow(int applIndex, int searchType, rdbmsSrvRow* row);
int QsGetRdbmsSrvInfoRow(int applIndex, int searchType, rdbmsSrvInfoRow* row);
int QsGetServerRow(int applIndex, int searchType, qsServerRow* row);

/* ---- The subagent's refresh bookkeeping (qsSnmpTable) ---- */

typedef struct qsSnmpRow {
  int32_t applIndex;
  int32_t tableType; /* 1 to 22 */
  char qsSnmpName[56];
  char qsSnmpOID[56]; /* dotted text with a leading "." */
  int32_t qsSnmpRefreshType;
  uint32_t qsSnmpRefreshInterval;
  uint32_t qsSnmpNextRefresh;
  uint32_t qsSnmpRefreshes;
  uint32_t qsSnmpHoldInterval;
  int32_t qsSnmpRows;
  int32_t qsSnmpColumns;
  uint32_t qsSnmpRetries;
  uint32_t qsSnmpFailures;
} qsSnmpRow;

int QsGetSnmpRow(int applIndex, int tableType, int searchType, qsSnmpRow* row);

/* ---- Storage rows (qsDbspaceTable, qsChunkTable, qsLogicalLogTable, qsPhysicalLogTable) ---- */

typedef struct qsDbspaceRow {
  int32_t applIndex;
  int32_t dbspaceNumber;
  char qsDbspaceName[28];
  char qsDbspaceOwner[28];
  uint8_t qsDbspaceCreated[12]; /* 11 DateAndTime octets */
  int32_t qsDbspaceChunks;
  int32_t qsDbspaceType;
  int32_t qsDbspaceMirrorStatus;
  int32_t qsDbspaceRecoveryStatus;
  int32_t qsDbspaceBackupStatus;
  int32_t qsDbspaceMiscStatus;
  int32_t qsDbspacePagesAllocated;
  int32_t qsDbspacePagesUsed;
  int32_t backupDatePresent; /* 1 yes, 2 no */
  uint8_t qsDbspaceBackupDate[8];
} qsDbspaceRow;

typedef struct qsChunkRow {
  int32_t applIndex;
  int32_t dbspaceNumber;
  int32_t chunkNumber;
  char qsChunkFileName[256];
  int32_t qsChunkFileOffset;
  int32_t qsChunkPagesAllocated;
  int32_t qsChunkPagesUsed;
  int32_t qsChunkType;
  int32_t qsChunkStatus;
  int32_t qsChunkMirroring;
  int32_t qsChunkReads;
  int32_t qsChunkPageReads;
  int32_t qsChunkWrites;
  int32_t qsChunkPageWrites;
  int32_t mirrorPresent; /* 1 yes, 2 no: the three mirror columns are empty */
  char qsChunkMirrorFileName[256];
  int32_t qsChunkMirrorFileOffset;
  int32_t qsChunkMirrorStatus;
} qsChunkRow;

typedef struct qsLogicalLogRow {
  int32_t applIndex;
  int32_t logNumber; /* 1-based slot in the server's logical-log table */
  int32_t qsLogicalLogID;
  char qsLogicalLogDbspace[28];
  int32_t qsLogicalLogStatus;
  int32_t qsLogicalLogContainsLastCheckpoint;
  int32_t qsLogicalLogIsTemporary;
  int32_t qsLogicalLogPagesAllocated;
  int32_t qsLogicalLogPagesUsed;
  int32_t fillTimePresent; /* 1 yes, 2 no */
  uint8_t qsLogicalLogFillTime[12]; /* 11 DateAndTime octets, zeros when absent */
} qsLogicalLogRow;

typedef struct qsPhysicalLogRow {
  int32_t applIndex;
  char qsPhysicalLogDbspace[28];
  int32_t qsPhysicalLogBufferSize;
  int32_t qsPhysicalLogBufferUsed;
  int32_t qsPhysicalLogPageWrites;
  int32_t qsPhysicalLogWrites;
  int32_t qsPhysicalLogPagesAllocated;
  int32_t qsPhysicalLogPagesUsed;
} qsPhysicalLogRow;

int QsGetDbspaceRow(int applIndex, int dbspaceNumber, int searchType, qsDbspaceRow* row);
int QsGetChunkRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType, qsChunkRow* row);
/* Fills only the index fields and the mirror columns (mirrorPresent 1) of the
** next chunk that has a mirror. */
int QsGetChunkMirrorInfoRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType, qsChunkRow* row);
int QsGetLogicalLogRow(int applIndex, int logNumber, int searchType, qsLogicalLogRow* row);
/* Fills only the index fields, qsLogicalLogID and the fill time
** (fillTimePresent 1) of the next log that has a fill time. */
int QsGetLogicalLogFillTime(int applIndex, int logNumber, int searchType, qsLogicalLogRow* row);
int QsGetPhysicalLogRow(int applIndex, int searchType, qsPhysicalLogRow* row);

/* ---- Session and lock rows (qsSessionTable, qsLockTable) ---- */

typedef struct qsSessionRow {
  int32_t applIndex;
  int32_t sessionId;
  char qsSessionUserName[256];
  char qsSessionUserProgramVersion[28];
  int32_t qsSessionUserProcessId;
  uint32_t qsSessionUserTime;
  int32_t qsSessionState;
  char qsSessionDatabase[28];
  int32_t qsSessionCurrentMemory;
  uint32_t qsSessionThreads;
  uint32_t qsSessionLockRequests;
  uint32_t qsSessionLocksHeld;
  uint32_t qsSessionLockWaits;
  uint32_t qsSessionLockTimeouts;
  uint32_t qsSessionLogRecords;
  uint32_t qsSessionIsamReads;
  uint32_t qsSessionIsamWrites;
  uint32_t qsSessionPageReads;
  uint32_t qsSessionPageWrites;
  uint32_t qsSessionLongTxs;
  uint32_t qsSessionLogSpace;
  uint32_t qsSessionHighwaterLogSpace;
  char qsSessionSqlStatement[256];
  int32_t qsSessionSqlIsolation;
  int32_t qsSessionSqlLockWaitMode;
  int32_t qsSessionSqlEstimatedCost;
  int32_t qsSessionSqlEstimatedRows;
  int32_t qsSessionSqlError;
  int32_t qsSessionSqlIsamError;
  int32_t qsSessionTransactionStatus;
  int32_t transactionPresent; /* 1 yes, 2 no */
  int32_t qsSessionTransactionBeginLog;
  int32_t qsSessionTransactionLastLog;
} qsSessionRow;

typedef struct qsLockRow {
  int32_t applIndex;
  int32_t sessionId;
  int32_t lockNumber; /* counted from 1 within the session */
  char qsLockDatabaseName[28];
  char qsLockTableName[28];
  int32_t qsLockType;
  int32_t qsLockGranularity;
  int32_t qsLockRowId;
  uint32_t qsLockWaiters;
  int32_t heldFlag; /* 1 held by the session, 2 waited for */
  uint32_t qsLockGrantTime;
} qsLockRow;

int QsGetSessionRow(int applIndex, int sessionId, int searchType, qsSessionRow* row);
int QsGetLockRow(int applIndex, int sessionId, int lockNumber, int searchType, qsLockRow* row);

/* ---- Database rows (rdbmsDbTable, rdbmsDbInfoTable, rdbmsRelTable, qsDatabaseTable) ---- */

typedef struct rdbmsDbRow {
  int32_t rdbmsDbIndex;
  char rdbmsDbPrivateMibOID[28]; /* dotted text with a leading "." */
  char rdbmsDbVendorName[28];
  char rdbmsDbName[28];
  char rdbmsDbContact[28];
} rdbmsDbRow;

typedef struct rdbmsDbInfoRow {
  int32_t rdbmsDbIndex;
  char rdbmsDbInfoProductName[28];
  char rdbmsDbInfoVersion[28];
  int32_t rdbmsDbInfoSizeUnits;
  int32_t rdbmsDbInfoSizeAllocated;
  int32_t rdbmsDbInfoSizeUsed;
  int32_t backupState; /* 1 a last backup is known, 2 none */
  uint8_t rdbmsDbInfoLastBackup[8];
} rdbmsDbInfoRow;

typedef struct rdbmsRelRow {
  int32_t rdbmsDbIndex;
  int32_t applIndex;
  int32_t rdbmsRelState;
  int32_t activeTimePresent; /* 1 the time follows, 2 it does not */
  uint8_t rdbmsRelActiveTime[12]; /* 11 DateAndTime octets */
} rdbmsRelRow;

typedef struct qsDatabaseRow {
  int32_t applIndex;
  int32_t rdbmsDbIndex;
  char qsDatabaseDbspace[28];
  uint8_t qsDatabaseCreated[8];
  int32_t qsDatabaseLogging;
  int32_t qsDatabaseOpenStatus;
  int32_t qsDatabaseUsers;
} qsDatabaseRow;

int QsGetRdbmsDbRow(int rdbmsDbIndex, int searchType, rdbmsDbRow* row);
int QsGetRdbmsDbInfoRow(int rdbmsDbIndex, int searchType, rdbmsDbInfoRow* row);
/* Rows are indexed by (rdbmsDbIndex, applIndex), but the getter takes the
** application index first. */
int QsGetRdbmsRelRow(int applIndex, int rdbmsDbIndex, int searchType, rdbmsRelRow* row);
int QsGetDatabaseRow(int applIndex, int rdbmsDbIndex, int searchType, qsDatabaseRow* row);

/* ---- Table rows (qsTableTable, qsActiveTableTable) ---- */

typedef struct qsTableRow {
  int32_t applIndex;
  int32_t rdbmsDbIndex;
  int32_t tabid;
  char qsTableName[28];
  char qsTableOwner[28];
  int32_t qsTableType;
  int32_t qsTableLockLevel;
  char qsTableCreated[28]; /* text in the client's date format */
  char qsTableFirstDbspace[28];
  int32_t qsTableRowSize;
  int32_t qsTableRows;
  int32_t qsTableColumns;
  int32_t qsTableIndices;
  int32_t qsTableExtents;
  int32_t qsTablePagesAllocated;
  int32_t qsTablePagesUsed;
  int32_t qsTableFragments;
  int32_t qsTableFragmentStrategy;
  int32_t qsTableActiveFragments;
} qsTableRow;

typedef struct qsActiveTableRow {
  int32_t applIndex;
  int32_t rdbmsDbIndex;
  int32_t tabid;
  int32_t qsActiveTableStatus;
  int32_t qsActiveTableIsBeingAltered;
  int32_t qsActiveTableUsers;
  int32_t qsActiveTableLockRequests;
  int32_t qsActiveTableLockWaits;
  int32_t qsActiveTableLockTimeouts;
  int32_t qsActiveTableIsamReads;
  int32_t qsActiveTableIsamWrites;
  int32_t qsActiveTableBufferReads;
  int32_t qsActiveTableBufferWrites;
} qsActiveTableRow;

int QsGetTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType, qsTableRow* row);
int QsGetActiveTableRow(int applIndex, int rdbmsDbIndex, int tabid, int searchType, qsActiveTableRow* row);

/* ---- Fragment rows (qsFragmentTable) ---- */

typedef struct qsFragmentRow {
  int32_t applIndex;
  int32_t rdbmsDbIndex;
  int32_t tabid;
  int32_t fragmentNumber; /* counted from 1 within the table */
  int32_t qsFragmentType;
  char qsFragmentDbspace[28];
  char qsFragmentExpression[256];
  char qsFragmentIndexName[28];
  int32_t qsFragmentExtents;
  int32_t qsFragmentPagesAllocated;
  int32_t qsFragmentPagesUsed;
  int32_t qsFragmentIsamReads;
  int32_t qsFragmentIsamWrites;
} qsFragmentRow;

int QsGetFragmentRow(int applIndex, int rdbmsDbIndex, int tabid, int fragmentNumber, int searchType,
                     qsFragmentRow* row);

/* ---- Backup history rows (qsBarTable) ---- */

typedef struct qsBarRow {
  int32_t applIndex;
  int32_t actionId;
  int32_t objectId;
  char qsBarObjectName[256];
  int32_t qsBarObjectType;
  int32_t qsBarBackupLevel;
  int32_t qsBarActionStatus;
  uint8_t qsBarTimeStamp[8];
} qsBarRow;

int QsGetBarRow(int applIndex, int actionId, int objectId, int searchType, qsBarRow* row);

/* ---- SQL hosts rows (qsSqlHostTable) ---- */

typedef struct qsSqlHostRow {
  int32_t applIndex;
  int32_t number; /* entry number, counted from 1 */
  char qsSqlHostName[256];
  char qsSqlHostNetType[28];
  char qsSqlHostServerName[28];
  char qsSqlHostServiceName[256];
} qsSqlHostRow;

int QsGetSqlHostRow(int applIndex, int number, int searchType, qsSqlHostRow* row);

/* ---- Server parameter rows (rdbmsSrvParamTable, rdbmsSrvLimitedResourceTable) ---- */

typedef struct rdbmsSrvParamRow {
  int32_t applIndex;
  char rdbmsSrvParamName[28];
  int32_t rdbmsSrvParamSubIndex;
  char rdbmsSrvParamID[28]; /* dotted text with a leading "." */
  char rdbmsSrvParamCurrValue[256];
  char rdbmsSrvParamComment[256];
} rdbmsSrvParamRow;

typedef struct rdbmsSrvLimitedResourceRow {
  int32_t applIndex;
  char rdbmsSrvLimitedResourceName[28];
  char rdbmsSrvLimitedResourceID[28]; /* dotted text with a leading "." */
  int32_t rdbmsSrvLimitedResourceLimit;
  int32_t rdbmsSrvLimitedResourceCurrent;
  int32_t rdbmsSrvLimitedResourceHighwater;
  int32_t rdbmsSrvLimitedResourceFailures;
  char rdbmsSrvLimitedResourceDescription[260];
} rdbmsSrvLimitedResourceRow;

int QsGetRdbmsSrvParamRow(int applIndex, const char* name, int subIndex, int searchType, rdbmsSrvParamRow* row);
int QsGetSrvLimitedResourceRow(int applIndex, const char* name, int searchType, rdbmsSrvLimitedResourceRow* row);

/* ---- Application-index lookups: the first step of every getter ----
**
** Each turns an application index into the monitored server's number.
** SEARCH_EXACT matches when the server's application index equals the one
** given, SEARCH_NEXT when it is at least the one given. They return 1 with
** *serverNumber set, 0 otherwise (bad arguments, no server set up yet, index
** past the server, or a status the lookup does not admit). */
int qsGetAnyApplIndex(int applIndex, int searchType, int* serverNumber); /* any status */
int qsGetApplIndex(int applIndex, int searchType, int* serverNumber);    /* up only */
int qsGetUpqApplIndex(int applIndex, int searchType, int* serverNumber); /* up or halted */

/* Database-index lookups: the position (from 1) in the server's database
** list of the database with rdbmsDbIndex, or for SEARCH_NEXT of the first
** one at or after it (an index below 1 counts as 1). 1 with *serverNumber
** and *position set, 0 otherwise. qsGetRdbmsDbIndex finds databases only
** while the server is up; qsGetAnyRdbmsDbIndex whatever its status. */
int qsGetRdbmsDbIndex(int rdbmsDbIndex, int searchType, int* serverNumber, int* position);
int qsGetAnyRdbmsDbIndex(int rdbmsDbIndex, int searchType, int* serverNumber, int* position);

#ifdef __cplusplus
}
#endif

#endif
