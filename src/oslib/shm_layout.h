/*
** The database server's published layouts: the shared-memory segment and
** resident headers, the root record and every record reached from it, and
** the 136-byte records of the server information file.
**
** This is the one place where these offsets are written. The server
** simulator lays its memory out with them and the agent's readers read it
** back with them. All integers are little-endian; every "address" field is a
** 32-bit address that is valid in any process that has the segments mapped
** at the addresses their headers name (see nt_shm.h).
**
** Names are RECORD_FIELD. A record that is found through an address field
** names that field ..._ADDR; a field holding a chunk or log start address
** carries its chunk number in bits 20..31 (qsShmAddrChunk).
*/
#ifndef QS_OSLIB_SHM_LAYOUT_H
#define QS_OSLIB_SHM_LAYOUT_H

#include <stdint.h>
#include <string.h>

/* ------------------------------------------------------------------------
** Keys and segments
*/
constexpr int32_t SHM_FIRST_KEY = 0x52564801;   /* first piece of server 0 (1381386241) */
constexpr int32_t SHM_SERVER_KEY_STEP = 65536;  /* key distance between server numbers */
constexpr int32_t SHM_NO_NEXT_KEY = -99;        /* SEGHDR_NEXT_KEY when there is no next segment */
constexpr uint32_t SHM_DEFAULT_BASE = 0x0C000000u;

/* Segment header, at the start of every segment. */
constexpr uint32_t SEGHDR_PIECE_KEYS = 0x008;   /* int32[]: keys of the further pieces, ended by a negative value */
constexpr uint32_t SEGHDR_SIZE = 0x208;         /* uint32: segment size in bytes */
constexpr uint32_t SEGHDR_PIECE_SIZE = 0x20c;   /* uint32: piece size (all but possibly the last piece) */
constexpr uint32_t SEGHDR_MAP_ADDR = 0x220;     /* address the segment must be mapped at, 0 = anywhere */
constexpr uint32_t SEGHDR_NEXT_ADDR = 0x238;    /* address of the next segment */
constexpr uint32_t SEGHDR_NEXT_KEY = 0x23c;     /* int32: first key of the next segment, SHM_NO_NEXT_KEY */
constexpr uint32_t SEGHDR_BYTES = 0x240;
constexpr uint32_t SEGHDR_MAX_PIECE_KEYS = (SEGHDR_SIZE - SEGHDR_PIECE_KEYS) / 4;  /* room for keys and the end mark */

/* Offset of the resident header from the start of the first segment: it
** follows the segment header and the segment's page bitmap. */
constexpr uint32_t qsResidentHeaderOffset(uint32_t segmentSize) {
  return 592u + 4u * (((segmentSize / 8192u) + 31u) / 32u);
}

/* Resident header. The memory-size record (ROOT_MEMSIZE_ADDR) has the same
** layout for its three sizes and its failure count. */
constexpr uint16_t RESHDR_MAGIC_VALUE = 0xE0B6;
constexpr uint32_t RESHDR_MAGIC = 0x00;         /* uint16: RESHDR_MAGIC_VALUE */
constexpr uint32_t RESHDR_SEGMENTS = 0x10;      /* int16: number of segments */
constexpr uint32_t RESHDR_RESIDENT_SIZE = 0x28; /* uint32: bytes of the resident part */
constexpr uint32_t RESHDR_VIRTUAL_SIZE = 0x2c;  /* uint32: bytes of the virtual part */
constexpr uint32_t RESHDR_MESSAGE_SIZE = 0x30;  /* uint32: bytes of the message part */
constexpr uint32_t RESHDR_PIECE_SIZE = 0x38;    /* uint32: piece size of the first segment */
constexpr uint32_t RESHDR_ROOT_ADDR = 0x4c;     /* address of the root record */
constexpr uint32_t RESHDR_ALLOC_FAILURES = 0xdc;/* int32: shared-memory allocation failures */
constexpr uint32_t RESHDR_BYTES = 0xe0;

/* ------------------------------------------------------------------------
** Root record
*/
constexpr uint32_t ROOT_PROCESS_ADDR = 0x000;       /* process record */
constexpr uint32_t ROOT_SESSIONS_ADDR = 0x004;      /* first session, highest identifier first */
constexpr uint32_t ROOT_INBOUND_ASSOCS = 0x00c;
constexpr uint32_t ROOT_ACC_INBOUND_ASSOCS = 0x010;
constexpr uint32_t ROOT_HIGHWATER_INBOUND_ASSOCS = 0x014;
constexpr uint32_t ROOT_MAX_INBOUND_ASSOCS = 0x018;
constexpr uint32_t ROOT_LAST_INBOUND_TIME = 0x020;  /* calendar seconds, 0 = never */
constexpr uint32_t ROOT_NETWORK_ADDR = 0x05c;       /* network record */
constexpr uint32_t ROOT_MEMSIZE_ADDR = 0x060;       /* memory-size record, 0 = use the resident header */
constexpr uint32_t ROOT_MODE = 0x384;               /* int16: server mode; negative = root not valid */
constexpr uint32_t ROOT_START_TIME = 0x388;         /* calendar seconds */
constexpr uint32_t ROOT_CHUNK_TABLE = 0x408;        /* address[SHM_MAX_CHUNKS], by chunk number */
constexpr uint32_t ROOT_MIRROR_TABLE = 0x2408;      /* address[SHM_MAX_CHUNKS], by chunk number, 0 = none */
constexpr uint32_t ROOT_DBSPACE_TABLE = 0x4408;     /* address[SHM_MAX_DBSPACES], by dbspace number */
constexpr uint32_t ROOT_MAX_DBSPACE = 0x6408;       /* int16: highest dbspace number in use */
constexpr uint32_t ROOT_LOCK_COUNT = 0x6dcc;        /* uint32: records in the lock table */
constexpr uint32_t ROOT_LOCK_TABLE_ADDR = 0x6dd4;   /* lock table, LOCK_BYTES per record */
constexpr uint32_t ROOT_PAGE_SIZE = 0x6f70;         /* int16: bytes per page */
constexpr uint32_t ROOT_LOG_COUNT = 0xb1d0;         /* int16: number of logical logs */
constexpr uint32_t ROOT_LOG_TABLE_ADDR = 0xb1d4;    /* logical-log table, LLOG_BYTES per log, log 1 first */
constexpr uint32_t ROOT_PHYSLOG = 0xb2cc;           /* the physical-log record, embedded (PLOG_*) */
constexpr uint32_t ROOT_CKPT_FLAG = 0xb48a;         /* uint16: not 0 while a checkpoint runs */
constexpr uint32_t ROOT_BLOCK_WORD = 0xb48c;        /* uint32: not 0 while the server blocks */
constexpr uint32_t ROOT_CKPT_LOG_ID = 0xb518;       /* unique id of the log with the last checkpoint */
constexpr uint32_t ROOT_DISK_READS = 0xb5e4;
constexpr uint32_t ROOT_BUFFER_READS = 0xb5e8;      /* logical reads */
constexpr uint32_t ROOT_DISK_WRITES = 0xb5ec;
constexpr uint32_t ROOT_BUFFER_WRITES = 0xb5f0;     /* logical writes */
constexpr uint32_t ROOT_ISAM_OPENS = 0xb608;        /* the six ISAM call counters, 0xb608..0xb61c */
constexpr uint32_t ROOT_ISAM_STARTS = 0xb60c;
constexpr uint32_t ROOT_ISAM_READS = 0xb610;
constexpr uint32_t ROOT_ISAM_WRITES = 0xb614;
constexpr uint32_t ROOT_COMMITS = 0xb618;
constexpr uint32_t ROOT_ROLLBACKS = 0xb61c;
constexpr uint32_t ROOT_LOCK_OVERFLOWS = 0xb620;    /* lock requests refused for want of a lock */
constexpr uint32_t ROOT_BUFFER_WAITS = 0xb634;
constexpr uint32_t ROOT_LOCK_WAITS = 0xb638;
constexpr uint32_t ROOT_CKPT_WAITS = 0xb63c;
constexpr uint32_t ROOT_LOCK_REQUESTS = 0xb640;
constexpr uint32_t ROOT_DEADLOCKS = 0xb644;
constexpr uint32_t ROOT_LOCK_TIMEOUTS = 0xb648;
constexpr uint32_t ROOT_CHECKPOINTS = 0xb64c;
constexpr uint32_t ROOT_PLOG_PAGE_WRITES = 0xb650;
constexpr uint32_t ROOT_PLOG_WRITES = 0xb654;
constexpr uint32_t ROOT_LLOG_RECORDS = 0xb658;
constexpr uint32_t ROOT_LLOG_PAGE_WRITES = 0xb65c;
constexpr uint32_t ROOT_LLOG_WRITES = 0xb660;
constexpr uint32_t ROOT_PAGE_READS = 0xb664;
constexpr uint32_t ROOT_PAGE_WRITES = 0xb668;
constexpr uint32_t ROOT_BUFFER_FLUSHES = 0xb66c;
constexpr uint32_t ROOT_FOREGROUND_WRITES = 0xb674; /* also the buffers' failure count */
constexpr uint32_t ROOT_LRU_WRITES = 0xb678;
constexpr uint32_t ROOT_CHUNK_WRITES = 0xb67c;
constexpr uint32_t ROOT_READAHEAD_DATA = 0xb6b8;    /* read-ahead pages: 0xb6b8 + 0xb6bc + 0xb6c4 */
constexpr uint32_t ROOT_READAHEAD_INDEX = 0xb6bc;
constexpr uint32_t ROOT_READAHEAD_USED = 0xb6c0;
constexpr uint32_t ROOT_READAHEAD_IDXDATA = 0xb6c4;
constexpr uint32_t ROOT_SEQ_SCANS = 0xb6c8;
constexpr uint32_t ROOT_SORTS = 0xb6fc;             /* all sorts; memory sorts = sorts - disk sorts */
constexpr uint32_t ROOT_DISK_SORTS = 0xb700;
constexpr uint32_t ROOT_MAX_SORT_SPACE = 0xb704;
constexpr uint32_t ROOT_THREADS = 0xb718;
constexpr uint32_t ROOT_DISK_OUT_OF_SPACE = 0xb720;
constexpr uint32_t ROOT_HANDLED_REQUESTS = 0xb724;
constexpr uint32_t ROOT_BUFFERS_CURRENT = 0xb728;
constexpr uint32_t ROOT_BUFFERS_HIGHWATER = 0xb72c;
constexpr uint32_t ROOT_LOCKS_CURRENT = 0xb730;
constexpr uint32_t ROOT_LOCKS_HIGHWATER = 0xb734;
constexpr uint32_t ROOT_LTX_CURRENT = 0xb738;
constexpr uint32_t ROOT_LTX_HIGHWATER = 0xb73c;
constexpr uint32_t ROOT_LTXHWM_FAILURES = 0xb740;
constexpr uint32_t ROOT_LTXEHWM_FAILURES = 0xb744;
constexpr uint32_t ROOT_PARTITION_TABLE_ADDR = 0xb7ac; /* table of open partitions (OPT_*) */
constexpr uint32_t ROOT_RECOVERY_ADDR = 0xb7c0;     /* recovery record (RECOV_*) */
constexpr uint32_t ROOT_DSS_ADDR = 0xc8e8;          /* decision-support record (DSS_*), 0 = none */
constexpr uint32_t ROOT_BYTES = 0xc8ec;

constexpr uint32_t SHM_MAX_CHUNKS = 2048;           /* chunk numbers 1..2047 */
constexpr uint32_t SHM_MAX_DBSPACES = 2048;
constexpr uint32_t SHM_SYSDATABASES_PARTNUM = 0x100002; /* sysmaster:sysdatabases */

/* Server mode values (ROOT_MODE) as the server sets them. */
constexpr int16_t SHM_MODE_INITIALISING = 0;
constexpr int16_t SHM_MODE_QUIESCENT = 1;
constexpr int16_t SHM_MODE_RECOVERING = 2;
constexpr int16_t SHM_MODE_ONLINE = 3;
constexpr int16_t SHM_MODE_SHUTTING_DOWN = 4;
constexpr int16_t SHM_MODE_READ_ONLY = 5;

/* ------------------------------------------------------------------------
** Records reached from the root
*/
/* Process record. */
constexpr uint32_t PROC_VPS = 0x018;
constexpr uint32_t PROC_CLOCK = 0x5c0;          /* uint32: the server's clock, calendar seconds */
constexpr uint32_t PROC_MAIN_THREAD = 0x6c0;    /* int32: the server's main thread (its process id here) */
constexpr uint32_t PROC_LATCH_WAITS = 0x6c8;
constexpr uint32_t PROC_BYTES = 0x6cc;

/* Recovery record. */
constexpr uint32_t RECOV_STATE = 0x08;          /* int32 */
constexpr uint32_t RECOV_COUNT = 0xd8;          /* int32 */
constexpr uint32_t RECOV_BYTES = 0xdc;

/* Network record and the record of refused connections it points at. */
constexpr uint32_t NET_RECEIVES = 0x1c;
constexpr uint32_t NET_SENDS = 0x20;
constexpr uint32_t NET_LISTEN_ADDR = 0x2c;
constexpr uint32_t NET_BYTES = 0x30;
constexpr uint32_t NETLISTEN_REJECTED = 0x0c;
constexpr uint32_t NETLISTEN_BYTES = 0x10;

/* Decision-support record. */
constexpr uint32_t DSS_PDQ_CALLS = 0x04;        /* PDQ calls = DSS_PDQ_CALLS + DSS_QUERIES */
constexpr uint32_t DSS_QUERIES = 0x0c;          /* active queries */
constexpr uint32_t DSS_QUERIES_HIGHWATER = 0x10;
constexpr uint32_t DSS_QUERIES_FAILURES = 0x18;
constexpr uint32_t DSS_MEMORY = 0x80;           /* bytes */
constexpr uint32_t DSS_MEMORY_HIGHWATER = 0x84; /* bytes */
constexpr uint32_t DSS_MEMORY_FAILURES = 0x88;
constexpr uint32_t DSS_SCANS = 0xd0;
constexpr uint32_t DSS_SCANS_HIGHWATER = 0xd4;
constexpr uint32_t DSS_SCANS_FAILURES = 0xd8;
constexpr uint32_t DSS_BYTES = 0xdc;

/* Dbspace record. */
constexpr uint32_t DBSP_NUMBER = 0x00;          /* int16 */
constexpr uint32_t DBSP_FLAGS = 0x02;           /* uint16 */
constexpr uint32_t DBSP_FIRST_CHUNK = 0x04;     /* int16, 0 = none */
constexpr uint32_t DBSP_CHUNKS = 0x06;          /* int16 */
constexpr uint32_t DBSP_CREATED = 0x08;         /* calendar seconds */
constexpr uint32_t DBSP_NAME = 0x28;            /* 18 characters, blank-padded */
constexpr uint32_t DBSP_OWNER = 0x3a;           /* blank-padded, DBSP_OWNER_LEN characters */
constexpr uint32_t DBSP_PARTITIONS_ADDR = 0x48; /* address[] of partition records, 0 = empty */
constexpr uint32_t DBSP_PARTITION_COUNT = 0x4c; /* uint32 */
constexpr uint32_t DBSP_BYTES = 0x50;
constexpr uint32_t DBSP_NAME_LEN = 18;
/* The owner field is 18 characters wide in name only: the partition array
** address follows at 0x48, so an owner keeps at most 14 characters and a
** reader must not take more. */
constexpr uint32_t DBSP_OWNER_LEN = DBSP_PARTITIONS_ADDR - DBSP_OWNER;

constexpr uint16_t DBSP_FLAG_MIRRORED = 0x0002;
constexpr uint16_t DBSP_FLAG_MIRROR_DOWN = 0x0004;
constexpr uint16_t DBSP_FLAG_MIRROR_RECOVERING = 0x0008;
constexpr uint16_t DBSP_FLAG_TEMP = 0x0010;
constexpr uint16_t DBSP_FLAG_RECOVERING = 0x0200;
constexpr uint16_t DBSP_FLAG_PHYS_RECOVERY = 0x0400;
constexpr uint16_t DBSP_FLAG_LOG_RECOVERY = 0x0800;
constexpr uint16_t DBSP_FLAG_DOWN = 0x1000;
constexpr uint16_t DBSP_FLAG_BLOBSPACE = 0x2000;

/* Chunk record; mirror records have the same layout. */
constexpr uint32_t CHUNK_NUMBER = 0x00;         /* int16, not 0 while in use */
constexpr uint32_t CHUNK_NEXT = 0x02;           /* int16: next chunk of the dbspace, 0 ends */
constexpr uint32_t CHUNK_OFFSET = 0x04;
constexpr uint32_t CHUNK_SIZE = 0x08;           /* pages */
constexpr uint32_t CHUNK_FREE = 0x0c;           /* pages */
constexpr uint32_t CHUNK_DBSPACE = 0x10;        /* int16 */
constexpr uint32_t CHUNK_FLAGS = 0x14;          /* uint16 */
constexpr uint32_t CHUNK_PATH = 0x18;           /* text, up to CHUNK_PATH_LEN bytes with its NUL */
constexpr uint32_t CHUNK_READS = 0xa0;
constexpr uint32_t CHUNK_WRITES = 0xa4;
constexpr uint32_t CHUNK_BYTES_READ = 0xa8;     /* divided by the page size for the row */
constexpr uint32_t CHUNK_BYTES_WRITTEN = 0xac;
constexpr uint32_t CHUNK_BYTES = 0xb0;
constexpr uint32_t CHUNK_PATH_LEN = CHUNK_READS - CHUNK_PATH;

constexpr uint16_t CHUNK_FLAG_MIRROR_PRIMARY = 0x0010;
constexpr uint16_t CHUNK_FLAG_OFFLINE = 0x0020;  /* also the offline bit of the flag byte */
constexpr uint16_t CHUNK_FLAG_ONLINE = 0x0040;
constexpr uint16_t CHUNK_FLAG_RECOVERING = 0x0080;
constexpr uint16_t CHUNK_FLAG_MIRROR_SECONDARY = 0x0100;
constexpr uint16_t CHUNK_FLAG_BLOB = 0x0200;
constexpr uint16_t CHUNK_FLAG_NEW = 0x0400;
constexpr uint16_t CHUNK_FLAG_TEMP = 0x0800;
constexpr uint16_t CHUNK_FLAG_INCONSISTENT = 0x1000;

/* Logical-log table entry. */
constexpr uint32_t LLOG_IN_USE = 0x00;          /* int16, > 0 while the slot is used */
constexpr uint32_t LLOG_FLAGS = 0x02;           /* uint16 */
constexpr uint32_t LLOG_FILL_TIME = 0x08;       /* calendar seconds, 0 = none */
constexpr uint32_t LLOG_ID = 0x0c;
constexpr uint32_t LLOG_START = 0x10;           /* chunk number in bits 20..31 */
constexpr uint32_t LLOG_PAGES = 0x14;
constexpr uint32_t LLOG_PAGES_USED = 0x18;
constexpr uint32_t LLOG_BYTES = 28;

constexpr uint16_t LLOG_FLAG_USED = 0x0001;
constexpr uint16_t LLOG_FLAG_CURRENT = 0x0002;
constexpr uint16_t LLOG_FLAG_BACKED_UP = 0x0004;
constexpr uint16_t LLOG_FLAG_NEW = 0x0008;
constexpr uint16_t LLOG_FLAG_TEMP = 0x0020;

/* Physical-log record (at ROOT_PHYSLOG) and its buffer record. */
constexpr uint32_t PLOG_BUFFER_ADDR = 0x130;
constexpr uint32_t PLOG_BUFFER_SIZE = 0x138;    /* int16 */
constexpr uint32_t PLOG_START = 0x140;          /* chunk number in bits 20..31 */
constexpr uint32_t PLOG_PAGES = 0x144;
constexpr uint32_t PLOG_PAGES_USED = 0x14c;
constexpr uint32_t PLOG_BYTES = 0x150;
constexpr uint32_t PLOGBUF_USED = 0x68;         /* int16 */
constexpr uint32_t PLOGBUF_BYTES = 0x6c;

/* Partition record (one per open partition, listed by its dbspace). */
constexpr uint32_t PART_FLAGS = 0x08;           /* uint16; PART_FLAGS_ALTERING bits */
constexpr uint32_t PART_USERS = 0x0a;           /* int16 */
constexpr uint32_t PART_PARTNUM = 0x0c;
constexpr uint32_t PART_LOCK_REQUESTS = 0xc8;
constexpr uint32_t PART_LOCK_WAITS = 0xcc;
constexpr uint32_t PART_LOCK_TIMEOUTS = 0xd4;
constexpr uint32_t PART_ISAM_READS = 0xd8;
constexpr uint32_t PART_ISAM_WRITES = 0xdc;
constexpr uint32_t PART_BUFFER_READS = 0xe8;
constexpr uint32_t PART_BUFFER_WRITES = 0xec;
constexpr uint32_t PART_BYTES = 0xf0;
constexpr uint16_t PART_FLAGS_ALTERING = 0x0630;

/* Table of open partitions: hash buckets of entries naming database and table. */
constexpr uint32_t OPT_BUCKETS = 0x00;          /* int32: number of buckets */
constexpr uint32_t OPT_BUCKET_ARRAY_ADDR = 0x0c;
constexpr uint32_t OPT_BYTES = 0x10;
constexpr uint32_t OPTBKT_IN_USE = 0x00;        /* not 0 when the bucket holds entries */
constexpr uint32_t OPTBKT_FIRST_ADDR = 0x0c;
constexpr uint32_t OPTBKT_BYTES = 20;
constexpr uint32_t OPTENT_DBNAME_ADDR = 0x04;   /* text */
constexpr uint32_t OPTENT_TABNAME_ADDR = 0x0c;  /* text */
constexpr uint32_t OPTENT_PARTNUM = 0x10;
constexpr uint32_t OPTENT_NEXT_ADDR = 0x8c;
constexpr uint32_t OPTENT_BYTES = 0x90;

/* Lock table record. */
constexpr uint32_t LOCK_WAITERS_ADDR = 0x08;    /* first waiting thread, chained by THR_NEXT_WAITER_ADDR */
constexpr uint32_t LOCK_OWNER_ADDR = 0x0c;      /* owning transaction record */
constexpr uint32_t LOCK_NEXT_ADDR = 0x10;       /* next lock of the same owner */
constexpr uint32_t LOCK_TYPE = 0x1c;            /* int8, 0 = free entry; 9 and 10 exclusive */
constexpr uint32_t LOCK_STATE = 0x1d;           /* byte, LOCK_STATE_IN_USE */
constexpr uint32_t LOCK_PARTNUM = 0x20;
constexpr uint32_t LOCK_ROWID = 0x24;           /* 0 for a table lock */
constexpr uint32_t LOCK_GRANT_TIME = 0x30;      /* calendar seconds */
constexpr uint32_t LOCK_BYTES = 52;
constexpr uint8_t LOCK_STATE_IN_USE = 0x01;
constexpr int8_t LOCK_TYPE_SHARED = 2;
constexpr int8_t LOCK_TYPE_EXCLUSIVE = 9;
constexpr int8_t LOCK_TYPE_EXCLUSIVE_ALT = 10;

/* Session record. */
constexpr uint32_t SESS_ID = 0x00;              /* int32 */
constexpr uint32_t SESS_FLAGS = 0x20;           /* SESS_FLAGS_BUSY bits */
constexpr uint32_t SESS_THREADS_ADDR = 0x2c;    /* first thread */
constexpr uint32_t SESS_SQLERR_ADDR = 0x34;     /* SQL error record */
constexpr uint32_t SESS_NEXT_ADDR = 0x3c;
constexpr uint32_t SESS_USER = 0x42;            /* text, up to SESS_USER_LEN bytes with its NUL */
constexpr uint32_t SESS_CLIENT_PID = 0x78;
constexpr uint32_t SESS_TTY_ADDR = 0x94;        /* text or 0 */
constexpr uint32_t SESS_HOST_ADDR = 0x9c;       /* text or 0 */
constexpr uint32_t SESS_SQLSTATE_ADDR = 0x1b0;  /* SQL state record or 0 */
constexpr uint32_t SESS_CONN_ADDR = 0x1b8;      /* connection record */
constexpr uint32_t SESS_POOL_COUNT = 0x1d8;     /* int32 */
constexpr uint32_t SESS_POOLS_ADDR = 0x1e0;     /* address[] of memory pools, slots may be 0 */
constexpr uint32_t SESS_BYTES = 0x1e4;
constexpr uint32_t SESS_USER_LEN = SESS_CLIENT_PID - SESS_USER;
constexpr uint32_t SESS_FLAGS_BUSY = 0x03;

constexpr uint32_t SQLERR_SQL = 0x10;           /* int16 */
constexpr uint32_t SQLERR_ISAM = 0x12;          /* int16 */
constexpr uint32_t SQLERR_BYTES = 0x14;
constexpr uint32_t CONN_TIME = 0x20;            /* calendar seconds */
constexpr uint32_t CONN_BYTES = 0x24;
constexpr uint32_t POOL_SIZE = 0x20;            /* bytes */
constexpr uint32_t POOL_BYTES = 0x24;

/* Thread record. */
constexpr uint32_t THR_TX_ADDR = 0x00;          /* transaction record or 0 */
constexpr uint32_t THR_FLAGS = 0x30;
constexpr uint32_t THR_NEXT_ADDR = 0x4c;        /* next thread of the session */
constexpr uint32_t THR_WAIT_ADDR = 0x68;        /* wait record (WAIT_*) */
constexpr uint32_t THR_LOCK_WAIT_ADDR = 0x74;   /* lock waited for, or 0 */
constexpr uint32_t THR_NEXT_WAITER_ADDR = 0x8c; /* next thread waiting for the same lock */
constexpr uint32_t THR_PAGE_READS = 0xa0;
constexpr uint32_t THR_PAGE_WRITES = 0xa4;
constexpr uint32_t THR_LOCK_REQUESTS = 0x2ec;
constexpr uint32_t THR_LOCK_WAITS = 0x2f0;
constexpr uint32_t THR_LOCK_TIMEOUTS = 0x2f8;
constexpr uint32_t THR_LOG_RECORDS = 0x2fc;
constexpr uint32_t THR_ISAM_READS = 0x300;
constexpr uint32_t THR_ISAM_WRITES = 0x304;
constexpr uint32_t THR_LONG_TXS = 0x318;
constexpr uint32_t THR_LOG_SPACE = 0x324;
constexpr uint32_t THR_LOG_SPACE_HIGHWATER = 0x328;
constexpr uint32_t THR_BYTES = 0x32c;

constexpr uint32_t THR_FLAG_LOCK_WAIT = 0x04;
constexpr uint32_t THR_FLAG_BUFFER_WAIT = 0x08;
constexpr uint32_t THR_FLAG_CKPT_WAIT = 0x10;
constexpr uint32_t THR_FLAG_LOG_WAIT = 0x1000;
constexpr uint32_t THR_FLAG_TX_WAIT = 0x40000;

/* Wait record of a thread (THR_WAIT_ADDR). */
constexpr uint32_t WAIT_MUTEX = 0x68;           /* not 0 while waiting for a mutex */
constexpr uint32_t WAIT_CONDITION = 0x6c;       /* not 0 while waiting for a condition */
constexpr uint32_t WAIT_BYTES = 0x70;

/* Transaction record. */
constexpr uint32_t TX_FLAGS = 0xa4;             /* uint32; TX_FLAGS_* and the bytes below */
constexpr uint32_t TX_FLAGS_BYTE1 = 0xa5;       /* TX_BYTE1_COMMITTING */
constexpr uint32_t TX_FLAGS_BYTE3 = 0xa7;       /* TX_BYTE3_ROLLING_BACK */
constexpr uint32_t TX_FIRST_LOG = 0xa8;
constexpr uint32_t TX_LAST_LOG = 0xac;
constexpr uint32_t TX_LOCKS_ADDR = 0xb8;        /* first lock of the transaction */
constexpr uint32_t TX_LOCKS_HELD = 0xcc;
constexpr uint32_t TX_BYTES = 0xd0;
constexpr uint32_t TX_FLAGS_DISTRIBUTED = 0x280;
constexpr uint8_t TX_BYTE1_COMMITTING = 0x10;
constexpr uint8_t TX_BYTE3_ROLLING_BACK = 0x02;

/* SQL state record and its database entries. */
constexpr uint32_t SQLST_VERSION_ADDR = 0x4c;   /* client program version text or 0 */
constexpr uint32_t SQLST_CURRENT_DB = 0x7c;     /* int32: index into SQLST_DBS */
constexpr uint32_t SQLST_DBS = 0x80;            /* SQLDB_BYTES entries */
constexpr uint32_t SQLST_STMT_ADDR = 0x768;     /* statement record */
constexpr uint32_t SQLST_LOCKWAIT_ON = 0x7b4;   /* int16 */
constexpr uint32_t SQLST_LOCKWAIT_SECS = 0x7b6; /* int16 */
constexpr uint32_t SQLST_LAST_STMT_ADDR = 0xbbc;/* text of the last statement or 0 */
constexpr uint32_t SQLST_BYTES = 0xbc0;
constexpr uint32_t SQLDB_NAME = 0x00;           /* text */
constexpr uint32_t SQLDB_ISOLATION = 0x98;      /* int16 */
constexpr uint32_t SQLDB_BYTES = 220;
constexpr uint32_t SQLDB_NAME_LEN = SQLDB_ISOLATION;
constexpr uint32_t SQLST_MAX_DBS = (SQLST_STMT_ADDR - SQLST_DBS) / SQLDB_BYTES;

/* Statement record and statement information. */
constexpr uint32_t STMT_INFO_ADDR = 0x04;
constexpr uint32_t STMT_BYTES = 0x08;
constexpr uint32_t STMTINFO_TEXT_ADDR = 0x00;
constexpr uint32_t STMTINFO_COST = 0x4c;        /* float */
constexpr uint32_t STMTINFO_ROWS = 0xac;        /* float */
constexpr uint32_t STMTINFO_BYTES = 0xb0;

/* Chunk number of a chunk or log start address. */
constexpr uint32_t qsShmAddrChunk(uint32_t startAddress) { return (startAddress >> 20) & 0xfffu; }
/* Dbspace number of a partition number. */
constexpr uint32_t qsShmPartnumDbspace(uint32_t partnum) { return (partnum >> 20) & 0xfffu; }

/* ------------------------------------------------------------------------
** Server information file "%s/etc/.infos.%s": records of INFOREC_BYTES
*/
constexpr uint32_t INFOREC_TYPE = 0;            /* int16 */
constexpr uint32_t INFOREC_VALUE = 4;           /* int32, or text up to the record's end */
constexpr uint32_t INFOREC_SHMBASE = 12;        /* uint32, type 1 only */
constexpr uint32_t INFOREC_BYTES = 136;
constexpr int16_t INFOREC_TYPE_SERVER = 1;      /* server number and shared-memory base */
constexpr int16_t INFOREC_TYPE_CONFIG = 4;      /* configuration file path */
constexpr int16_t INFOREC_TYPE_SQLHOSTS = 8;    /* SQL hosts source */

/* ------------------------------------------------------------------------
** Little-endian field access. rec is a record in mapped memory; reads go
** through memcpy so that unaligned fields are fine.
*/
inline uint8_t qsShmU8(const void* rec, uint32_t off) { return static_cast<const uint8_t*>(rec)[off]; }
inline uint16_t qsShmU16(const void* rec, uint32_t off) {
  uint16_t v;
  memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
  return v;
}
inline int16_t qsShmI16(const void* rec, uint32_t off) { return static_cast<int16_t>(qsShmU16(rec, off)); }
inline uint32_t qsShmU32(const void* rec, uint32_t off) {
  uint32_t v;
  memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
  return v;
}
inline int32_t qsShmI32(const void* rec, uint32_t off) { return static_cast<int32_t>(qsShmU32(rec, off)); }
inline float qsShmF32(const void* rec, uint32_t off) {
  float v;
  memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
  return v;
}
/* The record a 32-bit address field points at, or null for 0. */
inline void* qsShmPtr(uint32_t address) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}
inline void* qsShmAddrField(const void* rec, uint32_t off) { return qsShmPtr(qsShmU32(rec, off)); }

inline void qsShmPut8(void* rec, uint32_t off, uint8_t v) { static_cast<uint8_t*>(rec)[off] = v; }
inline void qsShmPut16(void* rec, uint32_t off, uint16_t v) { memcpy(static_cast<uint8_t*>(rec) + off, &v, sizeof v); }
inline void qsShmPut32(void* rec, uint32_t off, uint32_t v) { memcpy(static_cast<uint8_t*>(rec) + off, &v, sizeof v); }
inline void qsShmPutF32(void* rec, uint32_t off, float v) { memcpy(static_cast<uint8_t*>(rec) + off, &v, sizeof v); }

/* ------------------------------------------------------------------------
** Consistency of the layouts: fields lie inside their records and in order.
*/
static_assert(SEGHDR_NEXT_KEY + 4 <= SEGHDR_BYTES, "segment header");
static_assert(SEGHDR_BYTES <= 592, "resident header follows the segment header");
static_assert(RESHDR_ROOT_ADDR + 4 <= RESHDR_BYTES && RESHDR_ALLOC_FAILURES + 4 == RESHDR_BYTES, "resident header");
static_assert(ROOT_CHUNK_TABLE + 4 * SHM_MAX_CHUNKS == ROOT_MIRROR_TABLE, "chunk table");
static_assert(ROOT_MIRROR_TABLE + 4 * SHM_MAX_CHUNKS == ROOT_DBSPACE_TABLE, "mirror table");
static_assert(ROOT_DBSPACE_TABLE + 4 * SHM_MAX_DBSPACES == ROOT_MAX_DBSPACE, "dbspace table");
static_assert(ROOT_PHYSLOG + PLOG_BYTES <= ROOT_CKPT_FLAG, "physical-log record inside the root");
static_assert(ROOT_DSS_ADDR + 4 == ROOT_BYTES, "root record");
static_assert(PROC_LATCH_WAITS + 4 == PROC_BYTES, "process record");
static_assert(DBSP_NAME + DBSP_NAME_LEN == DBSP_OWNER && DBSP_OWNER_LEN == 14, "dbspace names");
static_assert(CHUNK_BYTES_WRITTEN + 4 == CHUNK_BYTES, "chunk record");
static_assert(LLOG_PAGES_USED + 4 == LLOG_BYTES, "logical-log entry");
static_assert(LOCK_GRANT_TIME + 4 == LOCK_BYTES, "lock record");
static_assert(SESS_POOLS_ADDR + 4 == SESS_BYTES, "session record");
static_assert(THR_LOG_SPACE_HIGHWATER + 4 == THR_BYTES, "thread record");
static_assert(TX_LOCKS_HELD + 4 == TX_BYTES, "transaction record");
static_assert(SQLST_LAST_STMT_ADDR + 4 == SQLST_BYTES, "SQL state record");
static_assert(SQLST_MAX_DBS == 8, "SQL state database entries");
static_assert(OPTENT_NEXT_ADDR + 4 <= OPTENT_BYTES, "open partition entry");
static_assert(PART_BUFFER_WRITES + 4 == PART_BYTES, "partition record");
static_assert(STMTINFO_ROWS + 4 == STMTINFO_BYTES, "statement information");
static_assert(INFOREC_SHMBASE + 4 <= INFOREC_BYTES, "information record");
static_assert(qsResidentHeaderOffset(0x00800000) == 592 + 4 * 32, "resident header offset");

#endif
