// The parameter and limited-resource catalogues, in index order (name
// length, then the name's bytes); a test holds them to that order.
#include "qssnmpapi/param_catalog.h"

#include "oslib/shm_layout.h"

// Describes the server's configuration parameters and limited resources as constant data, so that
// a row says where a value is found and no row needs code of its own. The macros expand to brace
// initialisers whose values follow the member order of the row types, so a change to either type
// must be matched here. A parameter row points into ServerConfig by offset and size; a resource
// row holds four figures, each a source paired with an operand. QS_CFG yields two values separated
// by a comma and so cannot be put in parentheses; its sizeof does not evaluate the null pointer.
#define QS_CFG(f) offsetof(ServerConfig, f), sizeof(static_cast<ServerConfig*>(nullptr)->f)
// QS_DEC("LRUS", lrus, "Number of LRU queues") becomes the name, QS_PV_DECIMAL, the offset of
// lrus, the size of lrus and the text. The size goes along because an offset alone does not tell
// how many bytes the member takes.
#define QS_DEC(name, f, comment) {name, QS_PV_DECIMAL, QS_CFG(f), comment}
// Differs from QS_DEC only in the kind. DS_MAX_QUERIES and DS_TOTAL_MEMORY use it here and have
// QS_LIMIT_OR_ZERO as their limit in the resource table, so keep the two tables in step.
#define QS_DEC_NONE(name, f, comment) {name, QS_PV_DECIMAL_OR_NONE, QS_CFG(f), comment}
// Marks the value as unsigned; SHMADD and SHMTOTAL, both sizes in Kbytes, use it.
#define QS_UNS(name, f, comment) {name, QS_PV_UNSIGNED, QS_CFG(f), comment}
// For plain text members. NETTYPE, DBSPACETEMP and DBSERVERALIASES have kinds of their own and are
// therefore written out in full in the table.
#define QS_TXT(name, f, comment) {name, QS_PV_TEXT, QS_CFG(f), comment}

// A const object at namespace scope is local to its file in C++ unless declared extern, hence the
// keyword on a definition. A new row goes where its length and bytes put it, not beside related
// parameters: LRUS with four letters comes before LOCKS with five, and LOCKS before NOAGE because
// L sorts before N. An underscore sorts after the capital letters.
extern const QsSrvParam srvParamCatalog[] = {
    QS_DEC("LRUS", lrus, "Number of LRU queues"),
    QS_DEC("LOCKS", locks, "Maximum number of locks"),
    QS_DEC("NOAGE", noAge, "Process aging"),
    QS_DEC("DRAUTO", drAuto, "DR automatic switchover"),
    QS_DEC("LTXHWM", ltxHwm, "Long transaction high water mark percentage"),
    QS_DEC("MIRROR", mirror, "Mirroring flag"),
    QS_UNS("SHMADD", shmAdd, "Size of new shared memory segments (Kbytes)"),
    QS_DEC("BUFFERS", buffers, "Maximum number of shared buffers"),
    QS_TXT("CONSOLE", console, "System console message path"),
    QS_DEC("DUMPCNT", dumpCnt, "Number of shared memory or gcore dumps for a single user's session"),
    QS_TXT("DUMPDIR", dumpDir, "Preserve diagnostics in this directory"),
    QS_DEC("LOGBUFF", logBuff, "Logical log buffer size (Kbytes)"),
    QS_DEC("LOGSIZE", logSize, "Logical log size (Kbytes)"),
    QS_DEC("LOGSMAX", logsMax, "Maximum number of logical log files"),
    QS_DEC("LTXEHWM", ltxEhwm, "Long transaction high water mark (exclusive)"),
    QS_TXT("MSGPATH", msgPath, "System message log file path"),
    {"NETTYPE", QS_PV_NETTYPE, QS_CFG(netTypeWritten), "Override sqlhosts nettype parameters"},
    QS_TXT("PHYSDBS", physDbs, "Location (dbspace) of physical log"),
    QS_DEC("SHMBASE", shmBase, "Shared memory base address"),
    QS_DEC("TAPEBLK", tapeBlk, "Tape block size (Kbytes)"),
    QS_TXT("TAPEDEV", tapeDev, "Tape device path"),
    QS_DEC("CLEANERS", cleaners, "Number of buffer cleaner processes"),
    QS_TXT("DATASKIP", dataSkip, "List of dbspaces to skip"),
    QS_DEC("DUMPCORE", dumpCore, "Dump a core image (Warning:this aborts Qestra)"),
    QS_DEC("LOGFILES", logFiles, "Number of logical log files"),
    QS_DEC("LTAPEBLK", ltapeBlk, "Log tape block size (Kbytes)"),
    QS_TXT("LTAPEDEV", ltapeDev, "Log tape device path"),
    QS_DEC("PHYSBUFF", physBuff, "Physical log buffer size (Kbytes)"),
    QS_DEC("PHYSFILE", physFile, "Physical log file size (Kbytes)"),
    QS_DEC_NONE("RA_PAGES", raPages, "Number of pages to attempt to read ahead"),
    QS_DEC("RESIDENT", resident, "Forced residency flag (Yes = 1, No = 0)"),
    QS_TXT("ROOTNAME", rootName, "Root dbspace name"),
    QS_TXT("ROOTPATH", rootPath, "Root path"),
    QS_DEC("ROOTSIZE", rootSize, "Size of root dbspace (Kbytes)"),
    QS_UNS("SHMTOTAL", shmTotal, "Total shared memory (Kbytes). 0=>unlimited"),
    QS_DEC("TAPESIZE", tapeSize, "Maximum amount of data to put on tape (Kbytes)"),
    QS_DEC("AFF_SPROC", affSproc, "Affinity start processor"),
    QS_DEC("BAR_RETRY", barRetry, "Number of times to retry QS-Bar failures"),
    QS_DEC("CKPTINTVL", ckptIntvl, "Check point interval (in sec)"),
    QS_DEC("DRTIMEOUT", drTimeout, "DR network timeout (in sec)"),
    QS_DEC("DUMPGCORE", dumpGcore, "Dump a core image using 'gcore'"),
    QS_DEC("DUMPSHMEM", dumpShmem, "Dump a copy of shared memory"),
    QS_DEC("LTAPESIZE", ltapeSize, "Max amount of data to put on log tape (Kbytes)"),
    QS_DEC_NONE("NUMAIOVPS", numAioVps, "Number of AIO vps"),
    QS_DEC("NUMCPUVPS", numCpuVps, "Number of user (cpu) vps"),
    QS_DEC("SERVERNUM", serverNum, "Unique id corresponding to a Qestra instance"),
    QS_TXT("STAGEBLOB", stageBlobName, "VELTRANO-Qestra/Optical staging area"),
    QS_DEC("TXTIMEOUT", txTimeout, "Transaction timeout (in sec)"),
    QS_DEC("USEOSTIME", useOsTime, "0: use internal time(fast), 1: get time from OS(slow)"),
    QS_DEC("AFF_NPROCS", affNprocs, "Affinity number of processors"),
    QS_DEC("DRINTERVAL", drInterval, "DR max time between DR buffer flushes (in sec)"),
    QS_DEC("FILLFACTOR", fillFactor, "Fill factor for building indexes"),
    QS_TXT("MIRRORPATH", mirrorPath, "Path for device containing mirrored root"),
    QS_DEC("OPCACHEMAX", opCacheMax, "Maximum optical cache size (Kbytes)"),
    QS_DEC("OPTCOMPIND", optCompInd, "To hint the optimizer"),
    QS_DEC("ROOTOFFSET", rootOffset, "Offset of root dbspace into device (Kbytes)"),
    QS_TXT("BAR_ACT_LOG", barActLog, "Full pathname for QS-Bar message file"),
    {"DBSPACETEMP", QS_PV_DBSPACETEMP, QS_CFG(dbSpaceTemp), "Default temp dbspaces"},
    QS_TXT("DRLOSTFOUND", drLostFound, "DR lost+found file path"),
    QS_DEC("SHMVIRTSIZE", shmVirtSize, "Initial virtual shared memory segment size"),
    QS_TXT("ALARMPROGRAM", alarmProgram, "Alarm program path"),
    QS_TXT("DBSERVERNAME", dbServerName, "Name of default database server"),
    QS_DEC("DS_MAX_SCANS", dsMaxScans, "Maximum number of decision support scans"),
    QS_DEC("LBU_PRESERVE", lbuPreserve, "Preserve last log for log backup"),
    QS_DEC("MIRROROFFSET", mirrorOffset, "Offset into mirrored device (Kbytes)"),
    QS_DEC_NONE("RA_THRESHOLD", raThreshold, "Number of pages left before next group"),
    QS_DEC("HETERO_COMMIT", heteroCommit, "Gateway participation in distributed transactions"),
    QS_DEC("LRU_MAX_DIRTY", lruMaxDirty, "LRU percent dirty begin cleaning limit"),
    QS_DEC("LRU_MIN_DIRTY", lruMinDirty, "LRU percent dirty end cleaning limit"),
    QS_DEC("QSDBSPACEDOWN", qsDbSpaceDown, "Dbspace down option: 0 = CONTINUE, 1 = ABORT, 2 = WAIT"),
    QS_DEC("SINGLE_CPU_VP", singleCpuVp, "If non-zero, limit number of cpu vps to one"),
    QS_DEC("BAR_MAX_BACKUP", barMaxBackup, "Limit on number of QS-Bar processes created"),
    QS_DEC_NONE("DS_MAX_QUERIES", dsMaxQueries, "Maximum number of decision support queries"),
    QS_DEC("MULTIPROCESSOR", multiProcessor, "0 for single-processor, 1 for multi-processor"),
    {"DBSERVERALIASES", QS_PV_ALIASES, QS_CFG(dbServerAliases), "List of alternate dbservernames"},
    QS_DEC_NONE("DS_TOTAL_MEMORY", dsTotalMemory, "Decision support memory (Kbytes)"),
    QS_DEC("MAX_PDQPRIORITY", maxPdqPriority, "Maximum allowed pdq priority"),
    QS_DEC("DEADLOCK_TIMEOUT", deadlockTimeout, "Max time to wait (sec) for a lock in distributed env."),
    QS_DEC("BAR_XFER_BUF_SIZE", barXferBufSize, "Size of each QS-Bar transport buffer"),
    QS_DEC("ON_RECVRY_THREADS", onRecvryThreads, "Default number of online worker threads"),
    QS_DEC("BAR_NB_XPORT_COUNT", barNbXportCount, "Number of QS-Bar data transport buffers"),
    QS_DEC("OFF_RECVRY_THREADS", offRecvryThreads, "Default number of offline worker threads"),
};
// Taken from the array itself, so an added or removed row is counted without an edit here. It has
// to follow the definition, whose initialiser fixes the array's size.
extern const size_t srvParamCatalogCount = sizeof srvParamCatalog / sizeof srvParamCatalog[0];

// A figure is a source and an operand, and the source decides what the operand means. Here the
// operand carries nothing; chunks and dbspaces use this form for their last two figures.
#define QS_ZERO {QS_FIG_ZERO, 0}
// The operand is an offset into ServerConfig. Unlike QS_CFG it records no size, so the row does
// not show a change in the member's width.
#define QS_LIMIT(f) {QS_FIG_CONFIG, offsetof(ServerConfig, f)}
// Same offset as QS_LIMIT under another source, for the limits whose parameter may be a "none"
// value.
#define QS_LIMIT_OR_ZERO(f) {QS_FIG_CONFIG_OR_ZERO, offsetof(ServerConfig, f)}
// The operand is a ROOT_ offset, which counts from a different base than the ServerConfig offsets,
// so the two must not be exchanged.
#define QS_ROOT(off) {QS_FIG_ROOT, off}
// Takes the DSS_ offsets, again with a base of their own; the decision support rows use it for
// scans, queries and failure counts.
#define QS_DSS(off) {QS_FIG_DSS, off}
// For DSS_ figures that are memory amounts, reported in Kbytes like the limit beside them. The
// failures figure of DS_TOTAL_MEMORY is a count and so stays with QS_DSS.
#define QS_DSS_KB(off) {QS_FIG_DSS_KBYTES, off}
// For figures named by their source alone; the 0 only fills the operand.
#define QS_USE(source) {source, 0}

/* The most chunks and dbspaces a server has (numbers 1 to 2047). */
#define QS_STORAGE_LIMIT ((int64_t)SHM_MAX_CHUNKS - 1)

// After the name and description come the limit, the current use, the high-water mark and the
// failure count, in that order. For LOCKS these are the locks member and three root figures.
// LTXHWM and LTXEHWM share their current and high-water figures and differ in limit and failures.
// SHMTOTAL gives memory in use for both current use and high water. With QS_FIG_CONSTANT the
// operand is the number itself, not an offset. Rows follow the same length-then-bytes order as the
// parameters, so LTXEHWM stands after BUFFERS and not next to LTXHWM.
extern const QsLimitedResource srvLimitedResourceCatalog[] = {
    {"LOCKS", "Number of locks", QS_LIMIT(locks), QS_ROOT(ROOT_LOCKS_CURRENT), QS_ROOT(ROOT_LOCKS_HIGHWATER),
     QS_ROOT(ROOT_LOCK_OVERFLOWS)},
    {"CHUNKS", "Disk Space Chunks", {QS_FIG_CONSTANT, QS_STORAGE_LIMIT}, QS_USE(QS_FIG_CHUNKS_IN_USE), QS_ZERO,
     QS_ZERO},
    {"LTXHWM", "Long transaction high water mark percentage", QS_LIMIT(ltxHwm), QS_ROOT(ROOT_LTX_CURRENT),
     QS_ROOT(ROOT_LTX_HIGHWATER), QS_ROOT(ROOT_LTXHWM_FAILURES)},
    {"BUFFERS", "Shared Buffers", QS_LIMIT(buffers), QS_ROOT(ROOT_BUFFERS_CURRENT), QS_ROOT(ROOT_BUFFERS_HIGHWATER),
     QS_ROOT(ROOT_FOREGROUND_WRITES)},
    {"LTXEHWM", "Long transaction high water mark (exclusive)", QS_LIMIT(ltxEhwm), QS_ROOT(ROOT_LTX_CURRENT),
     QS_ROOT(ROOT_LTX_HIGHWATER), QS_ROOT(ROOT_LTXEHWM_FAILURES)},
    {"DBSPACES", "Dbspaces", {QS_FIG_CONSTANT, QS_STORAGE_LIMIT}, QS_USE(QS_FIG_DBSPACES_IN_USE), QS_ZERO, QS_ZERO},
    {"SHMTOTAL", "Total shared memory (Kbytes). 0=>unlimited", QS_LIMIT(shmTotal), QS_USE(QS_FIG_MEMORY_IN_USE),
     QS_USE(QS_FIG_MEMORY_IN_USE), {QS_FIG_MEMORY_HEADER, RESHDR_ALLOC_FAILURES}},
    {"DS_MAX_SCANS", "Number of Decision Support Scans", QS_LIMIT(dsMaxScans), QS_DSS(DSS_SCANS),
     QS_DSS(DSS_SCANS_HIGHWATER), QS_DSS(DSS_SCANS_FAILURES)},
    {"DS_MAX_QUERIES", "Number of Decision Support Queries", QS_LIMIT_OR_ZERO(dsMaxQueries), QS_DSS(DSS_QUERIES),
     QS_DSS(DSS_QUERIES_HIGHWATER), QS_DSS(DSS_QUERIES_FAILURES)},
    {"DS_TOTAL_MEMORY", "Decision support memory (Kbytes)", QS_LIMIT_OR_ZERO(dsTotalMemory),
     QS_DSS_KB(DSS_MEMORY), QS_DSS_KB(DSS_MEMORY_HIGHWATER), QS_DSS(DSS_MEMORY_FAILURES)},
};
// Counts this table's own rows; it is independent of the parameter count, since resources such as
// CHUNKS and DBSPACES have no parameter row.
extern const size_t srvLimitedResourceCatalogCount = sizeof srvLimitedResourceCatalog / sizeof srvLimitedResourceCatalog[0];
