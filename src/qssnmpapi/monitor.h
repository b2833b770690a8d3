/*
** The monitoring interface as the agent and the row getters see it:
** start-up, attachment, status, refresh scheduling and the cache refreshers.
**
** Results follow one rule: 1 for success (or "up"), 0 for failure. Every
** function here must be called with the agent's two request mutexes held
** (COMMON_MUTEX, then QSSNMP_Mutex), except where a comment says otherwise;
** none of them takes a lock of its own.
*/
#ifndef QS_QSSNMPAPI_MONITOR_H
#define QS_QSSNMPAPI_MONITOR_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- start-up and the server information block ---- */

/* The interface's single start-up entry: opens the log, checks the server
** version, initialises the security layer and creates the SIB of the
** configured server. The arguments are handed to the start-up value source
** (the agent configuration); they are otherwise unused. Safe to call again
** after a failure. 1 on success. */
int QsSnmpInit(int argc, char** argv);

int qsNewServer(const char* serverName, int serverNumber, DWORD shmBase, const char* installDir,
                const char* configPath, const char* sqlhostsPath, const char* version, long lingerMinutes);
int qsInitSnmpTable(int serverNumber);
void qsPutEnvironment(int serverNumber);
/* 1 when the first 28 characters of the text match an accepted version. */
int qsVerifyVersion(const char* version);

/* ---- shared memory ---- */

/* 1 when the server's memory is attached and its root record is valid. */
int qsShmAttach(int serverNumber);
void qsShmDetach(int serverNumber);
int qsShmReattach(int serverNumber);
/* Drops the SQL connection, re-attaches and re-reads the caches. */
int qsServerShmRefresh(int serverNumber);
/* Called by the watcher after the server signalled a change of its memory:
** 1 exactly when the memory is attached again with a valid root and the
** caches were re-read; never raises. */
int QsSnmpSHMTimeout(void);

/* ---- status, discovery, down trap ---- */

/* 1 when the server is up after the check. */
int qsCheckServerStatus(int serverNumber);
int qsGetSrvStatus(int serverNumber);
int qsExternCheckServer(int serverNumber);
void qsServerUp(int serverNumber);
/* Sets clockBase from the server's clock (0 after a fault); 0 when the
** guarded region could not be entered. */
int qsSetClockBase(int serverNumber);
void qsServerDown(int serverNumber);
void qsSendQestraDownTrap(int serverNumber);

/* ---- refresh scheduling ---- */

/* One timer tick of the watcher thread. */
void qsRefreshTick(void);
void qsPeriodicServerRefresh(int serverNumber);

/* ---- refreshers ---- */

/* Association values of the applTable row from the root record. */
void qsRefreshApplTable(int serverNumber);
/* Re-reads the server's configuration file when its time stamp changed. */
void qsReadConfig(int serverNumber);
void qsRefreshSqlHosts(int serverNumber);
void qsFreeSqlHostTable(int serverNumber);
/* Catalog refreshers: rebuild the database tree, the open-database state and
** the backup history. */
void qsRefreshDbTables(int serverNumber);
void qsRefreshOpenDatabases(int serverNumber);
void qsRefreshBarTable(int serverNumber);
/* Ends the SQL connection to the server when there is one. */
void esqlDisconnectServer(void);

/* ---- helpers shared by the rows ---- */

/* 1 when the root record allows catalog queries: the checkpoint flag and
** the block word are both 0. Reads shared memory: call inside a guarded
** region. */
int qsCatalogQueriesAllowed(const char* shmRoot);

#ifdef __cplusplus
}
#endif

#endif
