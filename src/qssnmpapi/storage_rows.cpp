/*
** Storage rows: qsDbspaceTable, qsChunkTable (with its sparse mirror
** columns), qsLogicalLogTable (with its sparse fill-time column) and
** qsPhysicalLogTable, read from the server's shared memory in the guarded
** regions of their table types. Every getter checks its arguments and finds
** the server, up or halted, first.
**
** The searches behind a step go through the index of storage_index.h, which
** answers as the plain scan of the dbspace table and walk of a chunk chain
** would. The three searches that repeat a step after a fault (mirror
** information, logical log, fill time) repeat it in their region, three
** attempts a call; a fault in the dbspace or chunk search counts as finding
** nothing there. A row whose own fields cannot be read (the filling faults,
** or the server reports a page size of 0) is not answered, since its fields
** would mix this row's values with the previous one's: SEARCH_EXACT finds
** nothing and SEARCH_NEXT passes over it to the next row, so one unreadable
** row never ends a walk. A log's dbspace name, looked up through the chunk
** and dbspace tables, is only left empty when that lookup faults.
**
** A logical log is a row while every slot up to it is in use: a walk ends
** at the first free slot, and a GET or GET-NEXT of a log past it finds
** nothing either, so the table answers exactly the rows its walk shows.
*/
#include "qssnmpapi/storage_rows.h"

#include <string.h>

#include "oslib/shm_layout.h"
#include "platform/base/text_cut.h"
#include "qssnmpapi/bar_list.h"
#include "qssnmpapi/dandt.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/storage_index.h"

/* Mirror and chunk flags that make a mirror record count as present. */
#define QS_MIRROR_PRESENT_FLAGS (CHUNK_FLAG_MIRROR_PRIMARY | CHUNK_FLAG_MIRROR_SECONDARY)

/* The first steps of every storage getter: the argument check (logging
** badParameters). 1 when the getter may go on. */
static int qsCheckStorageArgs(const void* row, int searchType, const char* badParameters) {
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTraceLine(LOG_MAJOR, badParameters);
    return 0;
  }
  return 1;
}

/* A blank-padded text field of width bytes copied without its trailing
** blanks into out; a field wider than out is cut on a whole UTF-8
** character when its text is valid UTF-8. */
template <size_t N>
static void qsCopyPadded(char (&out)[N], const char* rec, uint32_t offset, uint32_t width) {
  size_t n = qsCutLength(rec + offset, strnlen(rec + offset, width), N - 1);
  memcpy(out, rec + offset, n);
  out[n] = '\0';
  size_t len = strnlen(out, n);
  while (len > 0 && out[len - 1] == ' ') len--;
  out[len] = '\0';
}

/* A terminated text field of at most width bytes copied into out, cut as
** qsCopyPadded cuts. */
template <size_t N>
static void qsCopyText(char (&out)[N], const char* rec, uint32_t offset, uint32_t width) {
  size_t n = qsCutLength(rec + offset, strnlen(rec + offset, width), N - 1);
  memcpy(out, rec + offset, n);
  out[n] = '\0';
}

/* The name of the dbspace that holds a chunk or log start address; empty
** when the chunk or its dbspace is not in the tables. */
template <size_t N>
static void qsDbspaceNameOf(char (&out)[N], const char* root, uint32_t startAddress) {
  out[0] = '\0';
  const char* chunk =
      qsShmTableRecord(root, ROOT_CHUNK_TABLE, SHM_MAX_CHUNKS, static_cast<int>(qsShmAddrChunk(startAddress)));
  if (chunk == nullptr) return;
  const char* dbspace = qsShmTableRecord(root, ROOT_DBSPACE_TABLE, SHM_MAX_DBSPACES, qsShmI16(chunk, CHUNK_DBSPACE));
  if (dbspace != nullptr) qsCopyPadded(out, dbspace, DBSP_NAME, DBSP_NAME_LEN);
}

/* A page size of 0 is bad data of the server: the read counts as faulted
** (logged, retried and counted in the active region) and no row is made. */
static void qsBadServerData(int serverNumber) {
  int region = qsActiveRegion();
  qsTrace(LOG_MAJOR, "Exception Caught in %d. Retrying.\n", region);
  qsRetryRegion(serverNumber, region);
}

/* ---- flag mappings ----
**
** Each column is a code chosen by flag bits: the table lists (flag, code)
** in the order the bits are tried, with either the first set bit or the
** last set bit deciding; no bit set gives the default. */

struct QsFlagCode {
  uint16_t flag;
  int32_t code;
};

template <size_t N>
static int32_t qsFlagCode(uint16_t flags, const QsFlagCode (&table)[N], int32_t none, bool lastWins) {
  int32_t code = none;
  for (const QsFlagCode& f : table) {
    if (!(flags & f.flag)) continue;
    code = f.code;
    if (!lastWins) break;
  }
  return code;
}

static const QsFlagCode dbspaceTypes[] = {{DBSP_FLAG_BLOBSPACE, 2}, {DBSP_FLAG_TEMP, 3}};
static const QsFlagCode dbspaceMirrorStates[] = {
    {DBSP_FLAG_MIRRORED, 2}, {DBSP_FLAG_MIRROR_DOWN, 3}, {DBSP_FLAG_MIRROR_RECOVERING, 4}};
static const QsFlagCode dbspaceRecoveryStates[] = {
    {DBSP_FLAG_RECOVERING, 3}, {DBSP_FLAG_PHYS_RECOVERY, 2}, {DBSP_FLAG_LOG_RECOVERY, 4}};
static const QsFlagCode chunkTypes[] = {{CHUNK_FLAG_TEMP, 3}, {CHUNK_FLAG_BLOB, 2}};
static const QsFlagCode chunkStates[] = {{CHUNK_FLAG_ONLINE, 2},
                                         {CHUNK_FLAG_RECOVERING, 3},
                                         {CHUNK_FLAG_INCONSISTENT, 4},
                                         {CHUNK_FLAG_NEW, 5}};
static const QsFlagCode chunkMirrorings[] = {{CHUNK_FLAG_MIRROR_PRIMARY, 2}, {CHUNK_FLAG_MIRROR_SECONDARY, 3}};
static const QsFlagCode usedLogStates[] = {{LLOG_FLAG_CURRENT, 3}, {LLOG_FLAG_BACKED_UP, 5}};

static int32_t qsChunkStatus(uint16_t flags) { return qsFlagCode(flags, chunkStates, 1, true); }

static int32_t qsLogicalLogStatus(uint16_t flags) {
  if (flags & LLOG_FLAG_NEW) return 1;
  if (!(flags & LLOG_FLAG_USED)) return 2;
  return qsFlagCode(flags, usedLogStates, 4, false);
}

/* The mirror record of a chunk when it counts as present, else null. */
static const char* qsPresentMirror(const char* root, int chunkNumber) {
  const char* mirror = qsShmTableRecord(root, ROOT_MIRROR_TABLE, SHM_MAX_CHUNKS, chunkNumber);
  return mirror != nullptr && (qsShmU16(mirror, CHUNK_FLAGS) & QS_MIRROR_PRESENT_FLAGS) ? mirror : nullptr;
}

/* ---- dbspaces ---- */

extern "C" const char* qsGetDbspaceRow(int applIndex, int dbspaceNumber, int searchType, int* serverNumber,
                                       int* dbspaceFound) {
  qsTrace(LOG_DEBUG, "Enter qsGetDbspaceRow[%d, %d, 0x%x].\n", applIndex, dbspaceNumber, (unsigned)searchType);
  const char* found = nullptr;
  int server = -1;
  if (qsGetUpqApplIndex(applIndex, searchType, &server) == 1 && enable_signal(QS_TT_DBSPACE)) {
    if (searchType == SEARCH_NEXT && QS_APPL_INDEX(server) > applIndex) dbspaceNumber = 1;
    SIB* sib = qsGetSib(server);
    int number = 0;
    qsGuardedRead(server, [&] {
      const char* root = qsShmRoot(server);
      const char* rec = static_cast<const char*>(sib->dbspaceCache);
      if (rec == nullptr || qsShmI16(rec, DBSP_NUMBER) != dbspaceNumber) {
        rec = nullptr;
        int highest = qsShmI16(root, ROOT_MAX_DBSPACE);
        if (dbspaceNumber > highest) return;
        if (qsDbspaceIndexFind(server, root, highest, dbspaceNumber, searchType, &rec) == QS_INDEX_DOUBT) {
          rec = qsScanDbspaces(root, highest, dbspaceNumber, searchType);
          qsDbspaceIndexBuild(server, root, highest);
        }
        if (rec == nullptr) return;
        sib->dbspaceCache = const_cast<char*>(rec);
      }
      number = qsShmI16(rec, DBSP_NUMBER);
      found = rec;
    });
    if (found != nullptr) {
      *serverNumber = server;
      *dbspaceFound = number;
    }
    disable_signal();
  }
  if (found != nullptr)
    qsTrace(LOG_DEBUG, "Leave qsGetDbspaceRow: Found [%d, %d].\n", *serverNumber, *dbspaceFound);
  else
    qsTrace(LOG_DEBUG, "Leave qsGetDbspaceRow - No Row.\n");
  return found;
}

extern "C" void qsGetDbspaceBackupInfo(int serverNumber, qsDbspaceRow* row) {
  qsTrace(LOG_DEBUG, "Enter qsGetDbspaceBackupInfo[%d, 0x%x].\n", serverNumber, qsTraceAddress32(row));
  static int laterCreationReported = 0;
  row->qsDbspaceBackupStatus = 2;
  row->backupDatePresent = 2;
  memset(row->qsDbspaceBackupDate, 0, sizeof row->qsDbspaceBackupDate);
  const SIB* sib = qsGetSib(serverNumber);
  for (const BarEntry* e = sib != nullptr ? sib->barList : nullptr; e != nullptr; e = e->next) {
    const qsBarRow& bar = e->row;
    if (bar.qsBarObjectType == QS_BAR_OBJ_LOGICAL_LOG || bar.qsBarActionStatus != 0) continue;
    if (strcmp(bar.qsBarObjectName, row->qsDbspaceName) != 0) continue;
    // Both are DateAndTime octets, year's high octet first: byte order is
    // time order.
    if (memcmp(row->qsDbspaceCreated, bar.qsBarTimeStamp, QS_DANDT_SHORT) < 0) {
      row->qsDbspaceBackupStatus = 1;
      row->backupDatePresent = 1;
      memcpy(row->qsDbspaceBackupDate, bar.qsBarTimeStamp, QS_DANDT_SHORT);
    } else if (!laterCreationReported) {
      laterCreationReported = 1;
      qsTrace(LOG_INFO,
              "qsGetDbspaceBackupInfo - Dbspace creation date is later than its backup date for %s. There may be  "
              "other such dbspaces.\n",
              row->qsDbspaceName);
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsGetDbspaceBackupInfo.\n");
}

/* Fills a dbspace row from its record in region 14; 0 when the reads
** faulted (the row is then not to be answered). */
static int qsFillDbspaceRow(int server, int number, const char* rec, qsDbspaceRow* row) {
  if (!enable_signal(QS_TT_DBSPACE)) return 0;
  int filled = qsGuardedRead(server, [&] {
    const char* root = qsShmRoot(server);
    uint16_t flags = qsShmU16(rec, DBSP_FLAGS);
    row->applIndex = QS_APPL_INDEX(server);
    row->dbspaceNumber = number;
    qsCopyPadded(row->qsDbspaceName, rec, DBSP_NAME, DBSP_NAME_LEN);
    qsCopyPadded(row->qsDbspaceOwner, rec, DBSP_OWNER, DBSP_OWNER_LEN);
    memset(row->qsDbspaceCreated, 0, sizeof row->qsDbspaceCreated);
    memcpy(row->qsDbspaceCreated, qsDAndT2Snmp(qsShmU32(rec, DBSP_CREATED)), QS_DANDT_LONG);
    row->qsDbspaceChunks = qsShmI16(rec, DBSP_CHUNKS);
    row->qsDbspaceType = qsFlagCode(flags, dbspaceTypes, 1, false);
    row->qsDbspaceMirrorStatus = qsFlagCode(flags, dbspaceMirrorStates, 1, true);
    row->qsDbspaceRecoveryStatus = qsFlagCode(flags, dbspaceRecoveryStates, 1, false);
    row->qsDbspaceMiscStatus = (flags & DBSP_FLAG_DOWN) ? 2 : 1;
    uint32_t allocated = 0, used = 0;
    qsWalkChunkChain(root, rec, [&](int, const char* chunk) {
      uint32_t size = qsShmU32(chunk, CHUNK_SIZE);
      allocated += size;
      used += size - qsShmU32(chunk, CHUNK_FREE);
      return true;
    });
    row->qsDbspacePagesAllocated = static_cast<int32_t>(allocated);
    row->qsDbspacePagesUsed = static_cast<int32_t>(used);
  });
  disable_signal();
  return filled;
}

extern "C" int QsGetDbspaceRow(int applIndex, int dbspaceNumber, int searchType, qsDbspaceRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetDbspaceRow[%d, %d, 0x%x, 0x%x].\n", applIndex, dbspaceNumber, (unsigned)searchType,
          qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsCheckStorageArgs(row, searchType, "Error QsGetDbspaceRow - Bad Parameters.\n")) return 0;
  // Each pass moves to a higher dbspace number: the table's size bounds them.
  for (uint32_t pass = 0; pass <= SHM_MAX_DBSPACES; pass++) {
    int server = -1, number = 0;
    const char* rec = qsGetDbspaceRow(applIndex, dbspaceNumber, searchType, &server, &number);
    if (rec == nullptr) break;
    if (qsFillDbspaceRow(server, number, rec, row)) {
      qsGetDbspaceBackupInfo(server, row);
      qsTrace(LOG_DEBUG, "Leave QsGetDbspaceRow: Found [%d, %d].\n", server, number);
      return 1;
    }
    if (searchType == SEARCH_EXACT) break;
    applIndex = QS_APPL_INDEX(server);
    dbspaceNumber = number + 1;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetDbspaceRow - No Row.\n");
  return 0;
}

/* ---- chunks ---- */

extern "C" const char* qsGetChunkRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType,
                                     int* serverNumber, int* dbspaceFound, int* chunkFound) {
  qsTrace(LOG_DEBUG, "Enter qsGetChunkRow[%d, %d, %d, 0x%x].\n", applIndex, dbspaceNumber, chunkNumber,
          (unsigned)searchType);
  // Each pass moves to a higher dbspace number, so the dbspace table's size
  // bounds the passes.
  for (uint32_t pass = 0; pass <= SHM_MAX_DBSPACES; pass++) {
    int server = -1, dbspace = 0;
    const char* dbsp = qsGetDbspaceRow(applIndex, dbspaceNumber, searchType, &server, &dbspace);
    if (dbsp == nullptr) break;
    if (searchType == SEARCH_NEXT && (QS_APPL_INDEX(server) > applIndex || dbspace > dbspaceNumber)) {
      // The rows of a later server or dbspace all come after the index
      // asked for: start at their first chunk.
      applIndex = QS_APPL_INDEX(server);
      chunkNumber = 1;
    }
    if (!enable_signal(QS_TT_CHUNK)) break;
    const char* chunk = nullptr;
    int number = 0;
    qsGuardedRead(server, [&] {
      const char* root = qsShmRoot(server);
      if (qsChunkIndexFind(server, root, dbsp, chunkNumber, searchType, &chunk, &number) == QS_INDEX_DOUBT) {
        chunk = qsSearchChunkChain(root, dbsp, chunkNumber, searchType, &number);
        qsChunkIndexBuild(server, root, dbsp);
      }
    });
    disable_signal();
    if (chunk != nullptr) {
      *serverNumber = server;
      *dbspaceFound = dbspace;
      *chunkFound = number;
      qsTrace(LOG_DEBUG, "Leave qsGetChunkRow: Found[%d, %d, %d].\n", server, dbspace, number);
      return chunk;
    }
    if (searchType == SEARCH_EXACT) break;
    dbspaceNumber = dbspace + 1;
    chunkNumber = 1;
  }
  qsTrace(LOG_DEBUG, "Leave qsGetChunkRow: No Row.\n");
  return nullptr;
}

/* The three mirror columns of a chunk row from a present mirror record. */
static void qsFillMirrorColumns(qsChunkRow* row, const char* mirror) {
  row->mirrorPresent = 1;
  qsCopyText(row->qsChunkMirrorFileName, mirror, CHUNK_PATH, CHUNK_PATH_LEN);
  row->qsChunkMirrorFileOffset = qsShmI32(mirror, CHUNK_OFFSET);
  row->qsChunkMirrorStatus = qsChunkStatus(qsShmU16(mirror, CHUNK_FLAGS));
}

/* Fills a chunk row, with its mirror columns, in region 15; 0 when the
** reads faulted or the page size is 0 (the row is then not to be answered). */
static int qsFillChunkRow(int server, int dbspace, int number, const char* rec, qsChunkRow* row) {
  if (!enable_signal(QS_TT_CHUNK)) return 0;
  int pageSize = -1;
  int filled = qsGuardedRead(server, [&] {
    const char* root = qsShmRoot(server);
    pageSize = qsShmU16(root, ROOT_PAGE_SIZE);
    if (pageSize == 0) return;
    uint16_t flags = qsShmU16(rec, CHUNK_FLAGS);
    uint32_t size = qsShmU32(rec, CHUNK_SIZE);
    row->applIndex = QS_APPL_INDEX(server);
    row->dbspaceNumber = dbspace;
    row->chunkNumber = number;
    qsCopyText(row->qsChunkFileName, rec, CHUNK_PATH, CHUNK_PATH_LEN);
    row->qsChunkFileOffset = qsShmI32(rec, CHUNK_OFFSET);
    row->qsChunkPagesAllocated = static_cast<int32_t>(size);
    row->qsChunkPagesUsed = static_cast<int32_t>(size - qsShmU32(rec, CHUNK_FREE));
    row->qsChunkType = qsFlagCode(flags, chunkTypes, 1, false);
    row->qsChunkStatus = qsChunkStatus(flags);
    row->qsChunkReads = qsShmI32(rec, CHUNK_READS);
    row->qsChunkWrites = qsShmI32(rec, CHUNK_WRITES);
    row->qsChunkPageReads = static_cast<int32_t>(qsShmU32(rec, CHUNK_BYTES_READ) / static_cast<uint32_t>(pageSize));
    row->qsChunkPageWrites =
        static_cast<int32_t>(qsShmU32(rec, CHUNK_BYTES_WRITTEN) / static_cast<uint32_t>(pageSize));
    const char* mirror = qsShmTableRecord(root, ROOT_MIRROR_TABLE, SHM_MAX_CHUNKS, number);
    row->qsChunkMirroring = mirror != nullptr ? qsFlagCode(qsShmU16(mirror, CHUNK_FLAGS), chunkMirrorings, 1, true) : 1;
    if (qsPresentMirror(root, number) != nullptr) {
      qsFillMirrorColumns(row, mirror);
    } else {
      row->mirrorPresent = 2;
      row->qsChunkMirrorFileName[0] = '\0';
      row->qsChunkMirrorFileOffset = 0;
      row->qsChunkMirrorStatus = 0;
    }
  });
  if (filled && pageSize == 0) {
    qsBadServerData(server);
    filled = 0;
  }
  disable_signal();
  return filled;
}

/* The walk of both chunk getters: each chunk qsGetChunkRow finds from
** (applIndex, dbspaceNumber, chunkNumber) on is offered to take(server,
** dbspace, number, record), which answers 1 when it filled the row and 0 to
** pass over the chunk (SEARCH_NEXT then goes on with the next one). 1 with
** the chunk taken. */
template <typename Take>
static int qsTakeChunk(int applIndex, int dbspaceNumber, int chunkNumber, int searchType, Take&& take,
                       int* serverNumber, int* dbspaceFound, int* chunkFound) {
  // Each pass moves to a later chunk: the tables' sizes bound them.
  for (uint32_t pass = 0; pass <= SHM_MAX_CHUNKS + SHM_MAX_DBSPACES; pass++) {
    int server = -1, dbspace = 0, number = 0;
    const char* rec = qsGetChunkRow(applIndex, dbspaceNumber, chunkNumber, searchType, &server, &dbspace, &number);
    if (rec == nullptr) break;
    int taken = take(server, dbspace, number, rec);
    if (taken == 1) {
      *serverNumber = server;
      *dbspaceFound = dbspace;
      *chunkFound = number;
      return 1;
    }
    if (searchType == SEARCH_EXACT) break;
    applIndex = QS_APPL_INDEX(server);
    dbspaceNumber = dbspace;
    chunkNumber = number + 1;
  }
  return 0;
}

extern "C" int QsGetChunkRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType, qsChunkRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetChunkRow[%d, %d, %d, 0x%x, 0x%x].\n", applIndex, dbspaceNumber, chunkNumber,
          (unsigned)searchType, qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsCheckStorageArgs(row, searchType, "Error QsGetChunkRow - Bad Parameters.\n")) return 0;
  int server = -1, dbspace = 0, number = 0;
  if (!qsTakeChunk(
          applIndex, dbspaceNumber, chunkNumber, searchType,
          [&](int s, int d, int n, const char* rec) { return qsFillChunkRow(s, d, n, rec, row); }, &server, &dbspace,
          &number)) {
    qsTrace(LOG_DEBUG, "Leave QsGetChunkRow: No Row.\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetChunkRow: Found [%d, %d, %d].\n", server, dbspace, number);
  return 1;
}

/* The mirror columns of a chunk whose mirror is present, in region 15: 1
** filled, 0 without a present mirror or when it cannot be read (also when
** the search for it gave up: the walk goes on with the next chunk). */
static int qsTakeMirror(int server, int dbspace, int number, qsChunkRow* row) {
  if (!enable_signal(QS_TT_CHUNK)) return 0;
  bool present = false;
  int searched = qsGuardedSearch(server, [&] { present = qsPresentMirror(qsShmRoot(server), number) != nullptr; });
  disable_signal();
  if (!searched || !present || !enable_signal(QS_TT_CHUNK)) return 0;
  bool complete = false;
  int filled = qsGuardedRead(server, [&] {
    const char* mirror = qsPresentMirror(qsShmRoot(server), number);
    if (mirror == nullptr) return;
    row->applIndex = QS_APPL_INDEX(server);
    row->dbspaceNumber = dbspace;
    row->chunkNumber = number;
    qsFillMirrorColumns(row, mirror);
    complete = true;
  });
  disable_signal();
  return filled && complete ? 1 : 0;
}

extern "C" int QsGetChunkMirrorInfoRow(int applIndex, int dbspaceNumber, int chunkNumber, int searchType,
                                       qsChunkRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetChunkMirrorInfoRow[%d, %d, %d, 0x%x, 0x%x].\n", applIndex, dbspaceNumber,
          chunkNumber, (unsigned)searchType, qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsCheckStorageArgs(row, searchType, "Error QsGetChunkMirrorInfoRow: Bad Parameters.\n")) return 0;
  int server = -1, dbspace = 0, number = 0;
  if (!qsTakeChunk(
          applIndex, dbspaceNumber, chunkNumber, searchType,
          [&](int s, int d, int n, const char*) { return qsTakeMirror(s, d, n, row); }, &server, &dbspace, &number)) {
    qsTrace(LOG_DEBUG, "Leave QsGetChunkMirrorInfoRow: No Row.\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetChunkMirrorInfoRow: Found[%d, %d, %d].\n", server, dbspace, number);
  return 1;
}

/* ---- logical logs ---- */

/* The entry of log number n (from 1) when it is in the table, else null. */
static const char* qsLogEntry(const char* root, int n) {
  int count = qsShmI16(root, ROOT_LOG_COUNT);
  if (n < 1 || n > count) return nullptr;
  const char* table = static_cast<const char*>(qsShmAddrField(root, ROOT_LOG_TABLE_ADDR));
  if (table == nullptr) return nullptr;
  return table + LLOG_BYTES * static_cast<uint32_t>(n - 1);
}

/* The search of both logical-log getters: the log at or after (applIndex,
** logNumber) that is a row, that is whose slot and every slot before it are
** in use; SEARCH_NEXT ends at the first slot that is not. With
** needFillTime, a log without a fill time is passed over (SEARCH_NEXT) or
** not found (SEARCH_EXACT). 1 with the server and log number found. */
static int qsSearchLogicalLog(int applIndex, int logNumber, int searchType, bool needFillTime, int* serverNumber,
                              int* logFound) {
  int server = -1;
  if (qsGetUpqApplIndex(applIndex, searchType, &server) != 1) return 0;
  if (searchType == SEARCH_NEXT && (QS_APPL_INDEX(server) > applIndex || logNumber < 1)) logNumber = 1;
  if (logNumber < 1) return 0;
  int verified = 0;  // slots 1..verified were seen in use in this call
  // Each pass moves to a higher log number, at most the table's count.
  for (int pass = 0; pass <= 0x7fff; pass++) {
    if (!enable_signal(QS_TT_LOGICAL_LOG)) return 0;
    bool inUse = false, hasFillTime = false;
    int searched = qsGuardedSearch(server, [&] {
      const char* root = qsShmRoot(server);
      inUse = true;
      for (int n = verified + 1; n <= logNumber && inUse; n++) {
        const char* entry = qsLogEntry(root, n);
        inUse = entry != nullptr && qsShmI16(entry, LLOG_IN_USE) > 0;
        if (inUse) verified = n;
      }
      const char* entry = inUse ? qsLogEntry(root, logNumber) : nullptr;
      hasFillTime = entry != nullptr && qsShmU32(entry, LLOG_FILL_TIME) != 0;
    });
    disable_signal();
    if (!searched || !inUse) return 0;
    if (!needFillTime || hasFillTime) {
      *serverNumber = server;
      *logFound = logNumber;
      return 1;
    }
    if (searchType == SEARCH_EXACT) return 0;
    logNumber++;
  }
  return 0;
}

/* The name of the dbspace holding a start address, read on its own: when
** the chunk or dbspace table cannot be read the name stays empty and the
** row that needs it is still answered (the fault counted as usual). Call
** inside a region. */
template <size_t N>
static void qsReadDbspaceNameOf(int server, char (&out)[N], uint32_t startAddress) {
  char name[N];
  if (qsGuardedRead(server, [&] { qsDbspaceNameOf(name, qsShmRoot(server), startAddress); }))
    memcpy(out, name, N);
  else
    out[0] = '\0';
}

/* Fills a logical-log row in region 16; 0 when its entry could not be read. */
static int qsFillLogicalLogRow(int server, int number, qsLogicalLogRow* row) {
  if (!enable_signal(QS_TT_LOGICAL_LOG)) return 0;
  bool complete = false;
  uint32_t start = 0;
  int filled = qsGuardedRead(server, [&] {
    const char* root = qsShmRoot(server);
    const char* entry = qsLogEntry(root, number);
    if (entry == nullptr) return;
    uint16_t flags = qsShmU16(entry, LLOG_FLAGS);
    uint32_t id = qsShmU32(entry, LLOG_ID);
    uint32_t fillTime = qsShmU32(entry, LLOG_FILL_TIME);
    start = qsShmU32(entry, LLOG_START);
    row->applIndex = QS_APPL_INDEX(server);
    row->logNumber = number;
    row->qsLogicalLogID = static_cast<int32_t>(id);
    row->qsLogicalLogStatus = qsLogicalLogStatus(flags);
    row->qsLogicalLogContainsLastCheckpoint = id == qsShmU32(root, ROOT_CKPT_LOG_ID) ? 1 : 2;
    row->qsLogicalLogIsTemporary = (flags & LLOG_FLAG_TEMP) ? 1 : 2;
    row->qsLogicalLogPagesAllocated = qsShmI32(entry, LLOG_PAGES);
    row->qsLogicalLogPagesUsed = qsShmI32(entry, LLOG_PAGES_USED);
    memset(row->qsLogicalLogFillTime, 0, sizeof row->qsLogicalLogFillTime);
    row->fillTimePresent = fillTime != 0 ? 1 : 2;
    if (fillTime != 0) memcpy(row->qsLogicalLogFillTime, qsDAndT2Snmp(fillTime), QS_DANDT_LONG);
    complete = true;
  }) && complete;
  if (filled) qsReadDbspaceNameOf(server, row->qsLogicalLogDbspace, start);
  disable_signal();
  return filled;
}

/* The walk of both logical-log getters: each log the search finds is
** offered to fill(server, number), which answers whether it filled the row;
** SEARCH_NEXT passes over a log it could not fill. 1 with the log filled. */
template <typename Fill>
static int qsTakeLog(int applIndex, int logNumber, int searchType, bool needFillTime, Fill&& fill, int* serverNumber,
                     int* logFound) {
  int server = -1, number = 0;
  while (qsSearchLogicalLog(applIndex, logNumber, searchType, needFillTime, &server, &number)) {
    if (fill(server, number)) {
      *serverNumber = server;
      *logFound = number;
      return 1;
    }
    if (searchType == SEARCH_EXACT) break;
    applIndex = QS_APPL_INDEX(server);
    logNumber = number + 1;
  }
  return 0;
}

extern "C" int QsGetLogicalLogRow(int applIndex, int logNumber, int searchType, qsLogicalLogRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetLogicalLogRow[%d, %d, 0x%x, 0x%x].\n", applIndex, logNumber, (unsigned)searchType,
          qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsCheckStorageArgs(row, searchType, "Error QsGetLogicalLogRow - Bad Parameters.")) return 0;
  int server = -1, number = 0;
  if (!qsTakeLog(
          applIndex, logNumber, searchType, false, [&](int s, int n) { return qsFillLogicalLogRow(s, n, row); },
          &server, &number)) {
    qsTrace(LOG_DEBUG, "Leave QsGetLogicalLogRow - No Row.\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetLogicalLogRow: Found[%d, %d].\n", server, number);
  return 1;
}

/* Fills the fill-time fields of a logical-log row in region 16; 0 when the
** entry could not be read or has no fill time. */
static int qsFillLogFillTime(int server, int number, qsLogicalLogRow* row) {
  if (!enable_signal(QS_TT_LOGICAL_LOG)) return 0;
  uint32_t fillTime = 0;
  int filled = qsGuardedRead(server, [&] {
    const char* entry = qsLogEntry(qsShmRoot(server), number);
    if (entry == nullptr) return;
    fillTime = qsShmU32(entry, LLOG_FILL_TIME);
    if (fillTime == 0) return;
    row->applIndex = QS_APPL_INDEX(server);
    row->logNumber = number;
    row->qsLogicalLogID = qsShmI32(entry, LLOG_ID);
    row->fillTimePresent = 1;
    memset(row->qsLogicalLogFillTime, 0, sizeof row->qsLogicalLogFillTime);
    memcpy(row->qsLogicalLogFillTime, qsDAndT2Snmp(fillTime), QS_DANDT_LONG);
  }) && fillTime != 0;
  disable_signal();
  return filled;
}

extern "C" int QsGetLogicalLogFillTime(int applIndex, int logNumber, int searchType, qsLogicalLogRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetLogicalLogFillTime[%d, %d, 0x%x, 0x%x].\n", applIndex, logNumber,
          (unsigned)searchType, qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsCheckStorageArgs(row, searchType, "Error QsGetLogicalLogFillTime - Bad Parameters.")) return 0;
  int server = -1, number = 0;
  if (!qsTakeLog(
          applIndex, logNumber, searchType, true, [&](int s, int n) { return qsFillLogFillTime(s, n, row); }, &server,
          &number)) {
    qsTrace(LOG_DEBUG, "Leave QsGetLogicalLogFillTime - No Row.\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetLogicalLogFillTime: Found[%d, %d].\n", server, number);
  return 1;
}

/* ---- the physical log ---- */

extern "C" int QsGetPhysicalLogRow(int applIndex, int searchType, qsPhysicalLogRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetPhysicalLogRow[%d, 0x%x, 0x%x].\n", applIndex, (unsigned)searchType,
          qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsCheckStorageArgs(row, searchType, "Error QsGetPhysicalLogRow - Bad Parameters.")) return 0;
  int server = -1;
  if (qsGetUpqApplIndex(applIndex, searchType, &server) != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetPhysicalLogRow - No Row.\n");
    return 0;
  }
  if (!enable_signal(QS_TT_PHYSICAL_LOG)) return 0;
  uint32_t start = 0;
  int filled = qsGuardedRead(server, [&] {
    const char* root = qsShmRoot(server);
    const char* plog = root + ROOT_PHYSLOG;
    const char* buffer = static_cast<const char*>(qsShmAddrField(plog, PLOG_BUFFER_ADDR));
    row->applIndex = QS_APPL_INDEX(server);
    start = qsShmU32(plog, PLOG_START);
    row->qsPhysicalLogBufferSize = qsShmI16(plog, PLOG_BUFFER_SIZE);
    row->qsPhysicalLogBufferUsed = buffer != nullptr ? qsShmI16(buffer, PLOGBUF_USED) : 0;
    row->qsPhysicalLogPageWrites = qsShmI32(root, ROOT_PLOG_PAGE_WRITES);
    row->qsPhysicalLogWrites = qsShmI32(root, ROOT_PLOG_WRITES);
    row->qsPhysicalLogPagesAllocated = qsShmI32(plog, PLOG_PAGES);
    row->qsPhysicalLogPagesUsed = qsShmI32(plog, PLOG_PAGES_USED);
  });
  if (filled) qsReadDbspaceNameOf(server, row->qsPhysicalLogDbspace, start);
  disable_signal();
  if (!filled) {
    qsTrace(LOG_DEBUG, "Leave QsGetPhysicalLogRow - No Row.\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetPhysicalLogRow: Found [%d].\n", server);
  return 1;
}
