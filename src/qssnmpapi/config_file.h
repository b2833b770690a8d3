/*
** The database server's configuration file: the parsed record, the reader
** and the checker.
**
** The file is plain text, one "NAME value" pair a line ("#" starts a
** comment). readConfigFile sets every field of a ServerConfig to its default
** and then to the values the file gives; checkServerConfig rejects values the
** server would refuse and completes the record (derived sizes, corrected
** ranges). Both write their complaints to the standard error stream, never to
** the diagnostic log: the callers log the result code.
**
** ServerConfig is a plain fixed-size record: nothing in it points elsewhere,
** so it may be copied, zero-filled and freed as a block. Text fields hold at
** most the width in their name's comment plus the terminating NUL.
*/
#ifndef QS_QSSNMPAPI_CONFIG_FILE_H
#define QS_QSSNMPAPI_CONFIG_FILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QS_CFG_NAME_LEN 18     /* dbspace and server names */
#define QS_CFG_PATH_LEN 65     /* device and file paths */
#define QS_CFG_LONGPATH_LEN 128
#define QS_CFG_LIST_LEN 254    /* DBSPACETEMP, DATASKIP */
#define QS_CFG_STAGEBLOB_LEN 19
#define QS_CFG_PROTOCOL_LEN 6
#define QS_CFG_MAX_NETTYPES 10
#define QS_CFG_MAX_ALIASES 10
#define QS_CFG_LINE_LEN 367    /* one read of the file takes at most this */
#define QS_CFG_INSTALL_DEFAULT "/usr/veltrano" /* stands for an unset VELTRANODIR */

/* VP class values of a NETTYPE entry. */
#define QS_NETTYPE_CLASS_CPU 128
#define QS_NETTYPE_CLASS_NET 0

/* One NETTYPE value: protocol, poll threads, connections, VP class; -1 in a
** number means "not given". */
typedef struct NetTypeEntry {
  char protocol[QS_CFG_PROTOCOL_LEN + 1];
  int32_t pollThreads;
  int32_t connections;
  int32_t vpClass;
} NetTypeEntry;

typedef struct NetTypeList {
  int32_t count;
  NetTypeEntry entries[QS_CFG_MAX_NETTYPES];
} NetTypeList;

/* Fields in the order of the configuration's parameter catalogue. */
typedef struct ServerConfig {
  char rootName[QS_CFG_NAME_LEN + 1];
  char rootPath[QS_CFG_PATH_LEN + 1];
  int32_t rootOffset;               /* Kbytes */
  int32_t rootSize;                 /* Kbytes */
  int32_t mirror;
  char mirrorPath[QS_CFG_PATH_LEN + 1];
  int32_t mirrorOffset;
  int32_t logFiles;
  int32_t logSize;
  char physDbs[QS_CFG_NAME_LEN + 1];
  int32_t physFile;
  char msgPath[QS_CFG_PATH_LEN + 1];
  char console[QS_CFG_PATH_LEN + 1];
  char tapeDev[QS_CFG_PATH_LEN + 1];
  int32_t tapeBlk;
  int32_t tapeSize;
  char ltapeDev[QS_CFG_PATH_LEN + 1];
  int32_t ltapeBlk;
  int32_t ltapeSize;
  NetTypeList netType;              /* effective list: defaults filled in by the checker */
  char dbServerAliases[QS_CFG_MAX_ALIASES][QS_CFG_NAME_LEN + 1]; /* ends at the first empty name */
  NetTypeList netTypeWritten;       /* values exactly as written */
  char dbServerName[QS_CFG_NAME_LEN + 1];
  int32_t serverNum;
  int32_t resident;
  int32_t locks;
  int32_t buffers;
  int32_t ddHashSize;
  int32_t ddHashMax;
  int32_t physBuff;
  int32_t logBuff;
  int32_t logsMax;
  int32_t cleaners;
  int32_t deadlockTimeout;
  uint32_t shmBase;
  int32_t ckptIntvl;
  int32_t lrus;
  int32_t lruMaxDirty;
  int32_t lruMinDirty;
  int32_t spinCnt;
  int32_t ltxHwm;
  int32_t ltxEhwm;
  int32_t traces;
  uint32_t traceFlags;
  uint32_t ccFlags;
  int32_t txTimeout;
  int32_t stageBlobCount;
  char stageBlobName[QS_CFG_STAGEBLOB_LEN + 1];
  int32_t numCpuVps;
  int32_t numAioVps;
  int32_t shmVirtSize;
  uint32_t shmAdd;
  uint32_t shmTotal;                /* Kbytes; 0 means unlimited */
  int32_t noAge;
  int32_t affSproc;
  int32_t affNprocs;
  int32_t raPages;
  int32_t raThreshold;
  int32_t qStats;
  int32_t wStats;
  int32_t ioStats;
  int32_t multiProcessor;
  int32_t stackSize;
  int32_t pcHashSize;
  int32_t pcPoolSize;
  int32_t dsHashSize;
  int32_t dsPoolSize;
  int32_t fastIdxBld;
  int32_t btAppenders;
  int32_t lessMemSrt;
  char dbSpaceTemp[QS_CFG_LIST_LEN + 1]; /* names separated by ",", ":" or blanks */
  int32_t drNode;
  char drName[QS_CFG_NAME_LEN + 1];
  int32_t drInterval;
  int32_t drTimeout;
  int32_t drAuto;
  char drLostFound[QS_CFG_PATH_LEN + 1];
  int32_t offRecvryThreads;
  int32_t onRecvryThreads;
  int8_t dumpShmem;
  int8_t dumpGcore;
  int8_t dumpCore;
  int8_t dumpCnt;
  char dumpDir[QS_CFG_LONGPATH_LEN + 1];
  int32_t lruBuffs;
  int32_t lruPolicy;
  int32_t fillFactor;
  int32_t useOsTime;
  int32_t mutexWaitLists;
  int32_t singleCpuVp;
  char alarmProgram[QS_CFG_LONGPATH_LEN + 1];
  char dataSkip[QS_CFG_LIST_LEN + 1];
  int32_t dsMaxQueries;
  int32_t dsTotalMemory;            /* Kbytes */
  int32_t dsMaxScans;
  int32_t optCompInd;
  int32_t maxPdqPriority;
  int32_t qsDbSpaceDown;
  int32_t lbuPreserve;
  int32_t opCacheMax;
  int32_t heteroCommit;
  char barActLog[QS_CFG_LONGPATH_LEN + 1];
  char barDebugLog[QS_CFG_LONGPATH_LEN + 1];
  char barBsaLibPath[QS_CFG_LONGPATH_LEN + 1];
  int32_t barMaxBackup;
  int16_t barRetry;
  int16_t barDebug;
  int32_t barNbXportCount;
  int32_t barXferBufSize;
  int32_t cdrLogBuffers;
  int32_t cdrEvalThreads[2];
  int32_t cdrDsLockWait;
  int32_t cdrQueueMem;
  int32_t cdrNifUseHelp;
  int32_t cdrNifUseCc;
  int32_t cdrNifMem;
  int32_t cdrNifQueues;
  /* Derived by checkServerConfig. */
  int32_t lockHashSize;             /* power of two */
  int32_t bufferHashSize;           /* power of two */
  int32_t residentEstimate;         /* Kbytes of resident memory the server needs */
} ServerConfig;

/* Reads the configuration file at path (backslashes and a "C:" drive are
** translated) into config. The installation directory is VELTRANODIR, or
** QS_CFG_INSTALL_DEFAULT when unset; its template etc/qsconfig.std must exist.
** Returns 0 when the file was read; -1 when the file cannot be used or a
** NETTYPE value cannot be parsed; -2 when the template is missing or the
** installation path is too long. On -1 and -2 the record is to be discarded. */
int readConfigFile(const char* path, ServerConfig* config);

/* Checks and completes a record that readConfigFile returned 0 for. Returns 0
** when every value is acceptable (the record is then normalised in place),
** -1 when one or more are rejected (the record is to be discarded). */
int checkServerConfig(ServerConfig* config);

/* Writes message number of the server's message catalogue, formatted with
** the arguments, to the diagnostic log at LOG_MAJOR (with its level and
** time, and waiting for the log when it is not open yet). */
void qsConfigMessage(int number, const char* argKinds, ...);

/* The parameter catalogue: one entry per parameter name the file may carry. */
typedef enum QsConfigKind {
  QS_CFG_INT,        /* int32_t, signed conversion */
  QS_CFG_UINT,       /* uint32_t, unsigned conversion */
  QS_CFG_UINT_BITS,  /* uint32_t holding the bits of the signed conversion */
  QS_CFG_INT8,       /* low byte of the signed conversion */
  QS_CFG_INT16,      /* low 16 bits of the signed conversion */
  QS_CFG_TEXT,       /* value token cut to the field's width */
  QS_CFG_NETTYPE,
  QS_CFG_ALIASES,
  QS_CFG_STAGEBLOB,
  QS_CFG_DATASKIP,
  QS_CFG_CDR_EVALTHREADS,
  QS_CFG_HETERO_COMMIT,
  QS_CFG_IGNORED     /* recognised, changes nothing */
} QsConfigKind;

typedef struct QsConfigParam {
  const char* name;
  QsConfigKind kind;
  size_t offset;            /* of the field in ServerConfig */
  size_t size;              /* of the field (text: width + 1) */
  int64_t defaultValue;     /* number kinds */
  const char* defaultText;  /* text kinds; null for computed defaults */
} QsConfigParam;

extern const QsConfigParam qsConfigParams[];
extern const size_t qsConfigParamCount;

/* The catalogue entry of name (exact, case-sensitive), or null. */
const QsConfigParam* qsFindConfigParam(const char* name);

#ifdef __cplusplus
}
#endif

#endif
