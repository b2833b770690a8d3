/*
** The server information block (SIB): everything the monitoring interface
** keeps about the one monitored server, plus the table of SIBs by server
** number and the refresh bookkeeping per served table.
**
** One SIB is created by qsNewServer and lives until the process ends; it is
** never freed. serverTable holds it at the slot of its server number (the
** slot moves when the server comes back under another number); currentSib
** is the SIB created last, the one the refresh tick and the shared-memory
** watcher work on. Every field is read and written only under the agent's
** two request mutexes (COMMON_MUTEX, then QSSNMP_Mutex); the SIB has no lock
** of its own.
*/
#ifndef QS_QSSNMPAPI_SIB_H
#define QS_QSSNMPAPI_SIB_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef QS_VENDOR_ENTERPRISE_ARC
#define QS_VENDOR_ENTERPRISE_ARC 32473
#endif

/* Server numbers 0..255, one slot each. */
#define QS_MAX_SERVERS 256

/* Table types: the index into snmpTable, the guarded-region number and the
** qsSnmpTable row index. 0 is a placeholder entry. */
#define QS_TT_UNKNOWN 0
#define QS_TT_APPL 1
#define QS_TT_RDBMS_DB 2
#define QS_TT_RDBMS_DB_INFO 3
#define QS_TT_RDBMS_SRV 4
#define QS_TT_RDBMS_SRV_INFO 5
#define QS_TT_RDBMS_SRV_PARAM 6
#define QS_TT_RDBMS_SRV_LIMITED_RESOURCE 7
#define QS_TT_RDBMS_REL 8
#define QS_TT_SERVER 9
#define QS_TT_DATABASE 10
#define QS_TT_TABLE 11
#define QS_TT_ACTIVE_TABLE 12
#define QS_TT_FRAGMENT 13
#define QS_TT_DBSPACE 14
#define QS_TT_CHUNK 15
#define QS_TT_LOGICAL_LOG 16
#define QS_TT_PHYSICAL_LOG 17
#define QS_TT_SESSION 18
#define QS_TT_LOCK 19
#define QS_TT_BAR 20
#define QS_TT_SQL_HOST 21
#define QS_TT_SNMP 22
#define QS_TT_FIRST 1
#define QS_TT_LAST 22
#define QS_TT_COUNT 23 /* entries of snmpTable, 0 included */

/* Server status, the values of applOperStatus (4 is never produced). */
#define QS_STATUS_UP 1
#define QS_STATUS_DOWN 2
#define QS_STATUS_HALTED 3
#define QS_STATUS_RESTARTING 5

/* Refresh bookkeeping of one served table (published as qsSnmpTable). */
typedef struct SnmpTableEntry {
  int tableType;          /* its own type number, 0..22 */
  const char* name;       /* the table's name */
  int period;             /* refresh ticks: >0 periodic, 0 read per request, -1 none */
  int countdown;          /* ticks left before the next refresh */
  int hold;               /* hold interval in ticks */
  int holdCountdown;      /* hold ticks left; reset from hold when the server goes down */
  unsigned int refreshes; /* refreshes done */
  int rows;               /* rows reported in qsSnmpTable */
  int columns;            /* columns, index columns included */
  unsigned int retries;   /* guarded reads of this table that faulted and were retried */
  unsigned int failures;  /* guarded reads that gave up */
} SnmpTableEntry;

struct ServerConfig;
struct DatabaseEntry;
struct SqlHostEntry;
struct BarEntry;

/* Text fields are fixed buffers, always terminated; longer values are cut. */
typedef struct SIB {
  int serverNumber;        /* also the SIB's slot in serverTable */
  char serverName[28];     /* VELTRANOSERVER */
  DWORD shmBase;           /* where the first segment is attached */
  int lingerMinutes;       /* down minutes before the long-down message; 0 off */
  char installDir[256];    /* VELTRANODIR */
  char sqlhostsPath[256];  /* VELTRANOSQLHOSTS */
  char configPath[256];    /* the server's configuration file */
  int refreshTime;         /* base refresh tick, hundredths of a second */
  int tickPeriod;          /* timer ticks per periodic refresh */
  int tickCountdown;       /* timer ticks left before the next periodic refresh */
  int downRetryTime;       /* current discovery wait while down, 1/100 s */
  unsigned int downTime;   /* down time since the last long-down message, 1/100 s */
  char* shmRoot;           /* root record in the attached memory; null while detached */
  struct ServerConfig* configParams; /* parsed configuration, owned by qsReadConfig */
  char envInstallDir[256]; /* "VELTRANODIR=%s", referred to by the environment */
  char envServer[256];     /* "VELTRANOSERVER=%s" */
  char version[256];       /* applVersion */
  DWORD upSince;           /* sysUpTime of the last restarting -> up change */
  int status;              /* QS_STATUS_* */
  DWORD lastChange;        /* sysUpTime of the last status change */
  DWORD clockBase;         /* server clock minus sysUpTime, 1/100 s, modulo 2^32 */
  DWORD inboundAssocs;
  DWORD accInboundAssocs;
  DWORD rejectedInboundAssocs;
  DWORD lastInboundActivity;
  char privateMibOid[28];  /* ".1.3.6.1.4.1.<arc>" */
  char vendorName[28];     /* "Veltrano Software, Inc." */
  char productName[28];    /* "VELTRANO-Qestra" */
  char contact[28];        /* "veltrano" */
  struct DatabaseEntry* dbList; /* owned by the database refresher */
  int dbCount;
  SnmpTableEntry* snmpTable;    /* QS_TT_COUNT entries indexed by table type */
  void* dbspaceCache;           /* dbspace record found last */
  struct SqlHostEntry* sqlHostList; /* owned by qsRefreshSqlHosts */
  struct BarEntry* barList;     /* owned by the backup-history refresher */
} SIB;

/* One SIB address per server number; empty until QsSnmpInit/qsNewServer. */
extern SIB* serverTable[QS_MAX_SERVERS];
/* The SIB created last; null until qsNewServer has run. */
extern SIB* currentSib;

/* "VELTRANO-Qestra Version 7.23.T    " (34 characters). */
extern const char productVersionText[];

/* Name, column count and refresh period of each table type (0..22). */
typedef struct QsTableTypeInfo {
  const char* name;
  int columns;
  int period;
} QsTableTypeInfo;
extern const QsTableTypeInfo qsTableTypes[QS_TT_COUNT];

/* The table's name for a type, "qsUnknown" outside 1..22. */
const char* qsTableTypeName(int tableType);

/* The SIB of a server number, null when the number is out of range or the
** slot is empty. */
SIB* qsGetSib(int serverNumber);

#ifdef __cplusplus
}
#endif

#endif
