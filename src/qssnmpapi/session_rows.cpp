/*
** Session and lock rows: qsSessionTable and qsLockTable, read from the
** server's shared memory. Both find the session with qsGetSessionIndex;
** a session row sums the statistics of all the session's threads and
** describes its current statement and transaction, a lock row names the
** database and table of a lock through the server's open partitions.
**
** Sessions are read in guarded region 18, locks in region 19. A row whose
** own fields cannot be read is not answered: the record is shared by every
** row of its table, so a half-filled one would show another row's values
** beside this one's. SEARCH_EXACT then finds nothing, SEARCH_NEXT passes
** over the row to the next one (the fault counted as the guard's rule
** says). Only a lock's database and table names, looked up in the server's
** open partitions, are left empty when that lookup faults: the lock itself
** was read.
*/
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "oslib/shm_layout.h"
#include "platform/base/text_cut.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/session_index.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

namespace {

// Thread, lock and waiter chains longer than this are taken as broken.
constexpr uint32_t kMaxChain = 1u << 16;

// A statement text longer than this is cut and marked with "...".
constexpr size_t kStatementKept = 252;

const void* qsRecord(const void* record, uint32_t offset) { return qsShmAddrField(record, offset); }

// The calendar seconds since t in hundredths, 0 for a time of 0.
uint32_t qsHundredthsSince(uint32_t t) {
  return t == 0 ? 0u : (static_cast<uint32_t>(time(nullptr)) - t) * 100u;
}

// A floating-point estimate truncated toward zero; out-of-range values stop
// at the ends of the range and a value that is not a number counts as 0.
int32_t qsTruncate(float v) {
  if (isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Appends text to out (length len) up to room characters, cut on a whole
// UTF-8 character when the text is valid UTF-8; the new length.
size_t qsAppendText(char* out, size_t len, size_t room, const char* text) {
  size_t n = len < room ? qsCutLength(text, strlen(text), room - len) : 0;
  memcpy(out + len, text, n);
  len += n;
  out[len] = '\0';
  return len;
}

// "user@host(terminal)": the host when known, the terminal when known, cut
// so that the text before the ")" stays within 254 characters.
void qsFillUserName(const void* session, char (&out)[256]) {
  char text[256];
  qsCopyShmText(static_cast<const char*>(session) + SESS_USER, text, SESS_USER_LEN - 1);
  uint32_t hostAddress = qsShmU32(session, SESS_HOST_ADDR);
  uint32_t ttyAddress = qsShmU32(session, SESS_TTY_ADDR);
  // Room for "(" and ")" when a terminal follows.
  size_t room = ttyAddress != 0 ? 253 : 255;
  size_t len = qsAppendText(out, 0, room, text);
  if (hostAddress != 0) {
    qsCopyShmText(qsShmPtr(hostAddress), text, sizeof text - 1);
    len = qsAppendText(out, qsAppendText(out, len, room, "@"), room, text);
  }
  if (ttyAddress != 0) {
    out[len++] = '(';
    len += qsCopyShmText(qsShmPtr(ttyAddress), out + len, 254 - len);
    out[len++] = ')';
    out[len] = '\0';
  }
}

// qsSessionState: 1 for an idle session; else 2, refined by the first thread
// that waits for something.
int32_t qsSessionStateOf(const void* session) {
  if ((qsShmU32(session, SESS_FLAGS) & SESS_FLAGS_BUSY) == 0) return 1;
  static const struct {
    uint32_t flag;
    int32_t state;
  } byFlag[] = {{THR_FLAG_LOCK_WAIT, 5}, {THR_FLAG_BUFFER_WAIT, 6}, {THR_FLAG_CKPT_WAIT, 7},
                {THR_FLAG_LOG_WAIT, 8},  {THR_FLAG_TX_WAIT, 9}};
  uint32_t steps = 0;
  for (const void* thread = qsRecord(session, SESS_THREADS_ADDR); thread != nullptr && steps < kMaxChain;
       thread = qsRecord(thread, THR_NEXT_ADDR), ++steps) {
    const void* wait = qsRecord(thread, THR_WAIT_ADDR);
    uint32_t mutex = wait != nullptr ? qsShmU32(wait, WAIT_MUTEX) : 0;
    uint32_t condition = wait != nullptr ? qsShmU32(wait, WAIT_CONDITION) : 0;
    if (mutex != 0) return 3;
    if (condition != 0) return 4;
    uint32_t flags = qsShmU32(thread, THR_FLAGS);
    for (const auto& f : byFlag)
      if (flags & f.flag) return f.state;
  }
  return 2;
}

// The thread count and the per-thread statistics, summed into the row as the
// chain is walked (a fault keeps the sums of the threads read so far).
void qsFillThreadSums(const void* session, qsSessionRow* row) {
  row->qsSessionThreads = 0;
  row->qsSessionLockRequests = row->qsSessionLocksHeld = row->qsSessionLockWaits = 0;
  row->qsSessionLockTimeouts = row->qsSessionLogRecords = row->qsSessionIsamReads = 0;
  row->qsSessionIsamWrites = row->qsSessionPageReads = row->qsSessionPageWrites = 0;
  row->qsSessionLongTxs = row->qsSessionLogSpace = row->qsSessionHighwaterLogSpace = 0;
  for (const void* thread = qsRecord(session, SESS_THREADS_ADDR); thread != nullptr && row->qsSessionThreads < kMaxChain;
       thread = qsRecord(thread, THR_NEXT_ADDR)) {
    const void* tx = qsRecord(thread, THR_TX_ADDR);
    row->qsSessionLockRequests += qsShmU32(thread, THR_LOCK_REQUESTS);
    row->qsSessionLocksHeld += tx != nullptr ? qsShmU32(tx, TX_LOCKS_HELD) : 0u;
    row->qsSessionLockWaits += qsShmU32(thread, THR_LOCK_WAITS);
    row->qsSessionLockTimeouts += qsShmU32(thread, THR_LOCK_TIMEOUTS);
    row->qsSessionLogRecords += qsShmU32(thread, THR_LOG_RECORDS);
    row->qsSessionIsamReads += qsShmU32(thread, THR_ISAM_READS);
    row->qsSessionIsamWrites += qsShmU32(thread, THR_ISAM_WRITES);
    row->qsSessionPageReads += qsShmU32(thread, THR_PAGE_READS);
    row->qsSessionPageWrites += qsShmU32(thread, THR_PAGE_WRITES);
    row->qsSessionLongTxs += qsShmU32(thread, THR_LONG_TXS);
    row->qsSessionLogSpace += qsShmU32(thread, THR_LOG_SPACE);
    uint32_t highwater = qsShmU32(thread, THR_LOG_SPACE_HIGHWATER);
    if (highwater > row->qsSessionHighwaterLogSpace) row->qsSessionHighwaterLogSpace = highwater;
    row->qsSessionThreads++;
  }
}

// The current statement, else the last one, else "-"; a text longer than
// 252 characters keeps 252 and ends in "...". An empty text counts as none.
void qsFillStatement(const void* sqlState, const void* statementInfo, char (&out)[256]) {
  uint32_t text = statementInfo != nullptr ? qsShmU32(statementInfo, STMTINFO_TEXT_ADDR) : 0;
  const char* source = static_cast<const char*>(qsShmPtr(text));
  size_t n = qsShmTextLength(source, kStatementKept + 1);
  if (n == 0 && sqlState != nullptr) {
    source = static_cast<const char*>(qsRecord(sqlState, SQLST_LAST_STMT_ADDR));
    n = qsShmTextLength(source, kStatementKept + 1);
  }
  if (n == 0) {
    snprintf(out, sizeof out, "-");
  } else if (n > kStatementKept) {
    // The kept part ends on a whole character, as every cut text does.
    memcpy(out + qsCopyShmText(source, out, kStatementKept), "...", 4);
  } else {
    qsCopyShmText(source, out, kStatementKept);
  }
}

// qsSessionSqlIsolation from the server's isolation level.
int32_t qsIsolationCode(int16_t level) {
  switch (level) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 5: return 5;
    default: return 0;
  }
}

// Starts loading the records a session row reads, so that their misses
// overlap instead of following one another; only hints, they never fault.
void qsPrefetchRowRecords(const void* session) {
  qsPrefetchSessionRecords(qsRecord(session, SESS_SQLSTATE_ADDR), qsRecord(session, SESS_THREADS_ADDR));
  static const uint32_t sessionFields[] = {SESS_CONN_ADDR, SESS_HOST_ADDR, SESS_TTY_ADDR, SESS_POOLS_ADDR,
                                           SESS_SQLERR_ADDR};
  for (uint32_t field : sessionFields) qsPrefetchShm(qsRecord(session, field), 1);
}

// Fills every non-index column of a session row, in the row's order.
void qsFillSessionRow(const void* session, qsSessionRow* row) {
  qsPrefetchRowRecords(session);
  qsFillUserName(session, row->qsSessionUserName);
  const void* sqlState = qsRecord(session, SESS_SQLSTATE_ADDR);
  qsCopyShmText(sqlState != nullptr ? qsRecord(sqlState, SQLST_VERSION_ADDR) : nullptr, row->qsSessionUserProgramVersion,
                sizeof row->qsSessionUserProgramVersion - 1);
  row->qsSessionUserProcessId = qsShmI32(session, SESS_CLIENT_PID);
  const void* connection = qsRecord(session, SESS_CONN_ADDR);
  row->qsSessionUserTime = connection != nullptr ? qsHundredthsSince(qsShmU32(connection, CONN_TIME)) : 0;
  row->qsSessionState = qsSessionStateOf(session);
  // The current database entry; an index outside the entries names none.
  const char* database = nullptr;
  if (sqlState != nullptr) {
    int32_t current = qsShmI32(sqlState, SQLST_CURRENT_DB);
    if (current >= 0 && static_cast<uint32_t>(current) < SQLST_MAX_DBS)
      database = static_cast<const char*>(sqlState) + SQLST_DBS + SQLDB_BYTES * static_cast<uint32_t>(current);
  }
  qsCopyShmText(database != nullptr ? database + SQLDB_NAME : nullptr, row->qsSessionDatabase,
                sizeof row->qsSessionDatabase - 1);
  int32_t memory = 0;
  int32_t pools = qsShmI32(session, SESS_POOL_COUNT);
  const void* poolArray = qsRecord(session, SESS_POOLS_ADDR);
  for (int32_t i = 0; poolArray != nullptr && i < pools && static_cast<uint32_t>(i) < kMaxChain; ++i) {
    const void* pool = qsRecord(poolArray, 4u * static_cast<uint32_t>(i));
    if (pool != nullptr) memory += static_cast<int32_t>(qsShmU32(pool, POOL_SIZE));
  }
  row->qsSessionCurrentMemory = memory;
  qsFillThreadSums(session, row);
  const void* statement = sqlState != nullptr ? qsRecord(sqlState, SQLST_STMT_ADDR) : nullptr;
  const void* statementInfo = statement != nullptr ? qsRecord(statement, STMT_INFO_ADDR) : nullptr;
  qsFillStatement(sqlState, statementInfo, row->qsSessionSqlStatement);
  row->qsSessionSqlIsolation = database != nullptr ? qsIsolationCode(qsShmI16(database, SQLDB_ISOLATION)) : 0;
  int16_t lockWaitOn = sqlState != nullptr ? qsShmI16(sqlState, SQLST_LOCKWAIT_ON) : 0;
  int16_t lockWaitSeconds = sqlState != nullptr ? qsShmI16(sqlState, SQLST_LOCKWAIT_SECS) : 0;
  row->qsSessionSqlLockWaitMode = lockWaitOn != 0 ? (lockWaitSeconds != 0 ? lockWaitSeconds : -1) : 0;
  row->qsSessionSqlEstimatedCost = statementInfo != nullptr ? qsTruncate(qsShmF32(statementInfo, STMTINFO_COST)) : 0;
  row->qsSessionSqlEstimatedRows = statementInfo != nullptr ? qsTruncate(qsShmF32(statementInfo, STMTINFO_ROWS)) : 0;
  const void* sqlError = qsRecord(session, SESS_SQLERR_ADDR);
  row->qsSessionSqlError = sqlError != nullptr ? qsShmI16(sqlError, SQLERR_SQL) : 0;
  row->qsSessionSqlIsamError = sqlError != nullptr ? qsShmI16(sqlError, SQLERR_ISAM) : 0;
  const void* thread = qsRecord(session, SESS_THREADS_ADDR);
  const void* tx = thread != nullptr ? qsRecord(thread, THR_TX_ADDR) : nullptr;
  int32_t status = 1;
  if (tx != nullptr) {
    if (qsShmU32(thread, THR_FLAGS) & THR_FLAG_TX_WAIT) status = 5;
    if (qsShmU8(tx, TX_FLAGS_BYTE1) & TX_BYTE1_COMMITTING) status = 2;
    if (qsShmU8(tx, TX_FLAGS_BYTE3) & TX_BYTE3_ROLLING_BACK) status = 3;
    if (qsShmU32(tx, TX_FLAGS) & TX_FLAGS_DISTRIBUTED) status = 4;
  }
  row->qsSessionTransactionStatus = status;
  row->transactionPresent = tx != nullptr ? 1 : 2;
  row->qsSessionTransactionBeginLog = tx != nullptr ? qsShmI32(tx, TX_FIRST_LOG) : 0;
  row->qsSessionTransactionLastLog = tx != nullptr ? qsShmI32(tx, TX_LAST_LOG) : 0;
}

// qsLockGranularity from the row identifier: a table lock, a page (a
// multiple of 100), a key value (above 999999), else a row.
int32_t qsGranularityOf(uint32_t rowId) {
  if (rowId == 0) return 1;
  if (rowId > 999999u) return 4;
  if (rowId % 100u == 0) return 2;
  return 3;
}

// The transaction of the session's first thread, null without one.
const void* qsFirstTransaction(const void* session) {
  const void* thread = qsRecord(session, SESS_THREADS_ADDR);
  return thread != nullptr ? qsRecord(thread, THR_TX_ADDR) : nullptr;
}

// Counts the session's locks up to lockNumber: the held ones along the owner
// chain of the first thread's transaction (free entries not counted), then
// the one the first thread waits for. Returns the count reached; *lock is
// the lockNumber-th lock when the count reached it.
int32_t qsCountLocks(const void* session, int32_t lockNumber, const void** lock, int32_t* counted) {
  *lock = nullptr;
  *counted = 0;
  const void* thread = qsRecord(session, SESS_THREADS_ADDR);
  if (thread == nullptr) return 0;
  const void* tx = qsRecord(thread, THR_TX_ADDR);
  uint32_t steps = 0;
  for (const void* l = tx != nullptr ? qsRecord(tx, TX_LOCKS_ADDR) : nullptr; l != nullptr && steps < kMaxChain;
       l = qsRecord(l, LOCK_NEXT_ADDR), ++steps) {
    if (static_cast<int8_t>(qsShmU8(l, LOCK_TYPE)) == 0) continue;
    if (++*counted == lockNumber) {
      *lock = l;
      return *counted;
    }
  }
  const void* awaited = qsRecord(thread, THR_LOCK_WAIT_ADDR);
  if (awaited != nullptr && ++*counted == lockNumber) *lock = awaited;
  return *counted;
}

// Fills the lock's own columns; the names come from qsFillLockNames.
void qsFillLockFields(const void* session, const void* lock, qsLockRow* row, uint32_t* partnum) {
  const void* tx = qsFirstTransaction(session);
  bool held = tx != nullptr && qsRecord(lock, LOCK_OWNER_ADDR) == tx;
  row->qsLockType = held ? static_cast<int8_t>(qsShmU8(lock, LOCK_TYPE)) : 10;
  uint32_t rowId = qsShmU32(lock, LOCK_ROWID);
  row->qsLockGranularity = qsGranularityOf(rowId);
  row->qsLockRowId = static_cast<int32_t>(rowId);
  uint32_t waiters = 0;
  for (const void* w = qsRecord(lock, LOCK_WAITERS_ADDR); w != nullptr && waiters < kMaxChain;
       w = qsRecord(w, THR_NEXT_WAITER_ADDR))
    ++waiters;
  row->qsLockWaiters = waiters;
  row->heldFlag = held ? 1 : 2;
  row->qsLockGrantTime = qsHundredthsSince(qsShmU32(lock, LOCK_GRANT_TIME));
  *partnum = qsShmU32(lock, LOCK_PARTNUM);
}

// The database and table names of a lock's partition; a fault in the
// partition table leaves them empty.
void qsFillLockNames(int serverNumber, const char* root, uint32_t partnum, qsLockRow* row) {
  if (partnum == SHM_SYSDATABASES_PARTNUM) {
    snprintf(row->qsLockDatabaseName, sizeof row->qsLockDatabaseName, "sysmaster");
    snprintf(row->qsLockTableName, sizeof row->qsLockTableName, "sysdatabases");
    return;
  }
  row->qsLockDatabaseName[0] = '\0';
  row->qsLockTableName[0] = '\0';
  if (!qsPartitionNames(serverNumber, root, partnum, row->qsLockDatabaseName, row->qsLockTableName)) {
    snprintf(row->qsLockDatabaseName, sizeof row->qsLockDatabaseName, "-");
    snprintf(row->qsLockTableName, sizeof row->qsLockTableName, "-");
  }
}

}  // namespace

extern "C" int QsGetSessionRow(int applIndex, int sessionId, int searchType, qsSessionRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetSessionRow[%d, %d, %d, 0x%lx.\n", applIndex, sessionId, searchType,
          qsTraceAddress(row));
  QsGetterCall call;
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetSessionRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSessionRow - Null lvalue for row buffer.\n");
    return 0;
  }
  for (;;) {
    int server = -1, found = 0;
    const void* session = qsGetSessionIndex(applIndex, sessionId, searchType, &server, &found);
    if (session == nullptr) break;
    if (!enable_signal(QS_TT_SESSION)) return 0;
    memset(row, 0, sizeof *row);
    int filled = qsGuardedRead(server, [&] { qsFillSessionRow(session, row); });
    disable_signal();
    if (filled) {
      row->applIndex = QS_APPL_INDEX(server);
      row->sessionId = found;
      qsTrace(LOG_DEBUG, "Leave QsGetSessionRow - Ok.\n");
      return 1;
    }
    // Not readable: no row, or the next session for a walk.
    if (searchType == SEARCH_EXACT || found == INT32_MAX) break;
    applIndex = QS_APPL_INDEX(server);
    sessionId = found + 1;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetSessionRow - Nok.\n");
  return 0;
}

extern "C" int QsGetLockRow(int applIndex, int sessionId, int lockNumber, int searchType, qsLockRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetLockRow[%d, %d, %d, 0x%x, 0x%x].\n", applIndex, sessionId, lockNumber, searchType,
          qsTraceAddress32(row));
  QsGetterCall call;
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetLockRow - Bad search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetLockRow - Null lvalue for qsLockRow.");
    return 0;
  }
  if (lockNumber < 1) lockNumber = 1;
  for (;;) {
    int server = -1, found = 0;
    const void* session = qsGetSessionIndex(applIndex, sessionId, searchType, &server, &found);
    if (session == nullptr) break;
    if (QS_APPL_INDEX(server) > applIndex || found != sessionId) {
      // Past the index asked for (a later server, or a later session than
      // the one asked for): that session's locks start at its first. From
      // here on the search stands on the server and session found.
      lockNumber = 1;
      applIndex = QS_APPL_INDEX(server);
      sessionId = found;
    }
    if (!enable_signal(QS_TT_LOCK)) return 0;
    const void* lock = nullptr;
    int32_t counted = 0;
    qsGuardedRead(server, [&] { qsCountLocks(session, lockNumber, &lock, &counted); });
    disable_signal();
    if (lock == nullptr) {
      if (searchType == SEARCH_EXACT || found == INT32_MAX) break;
      sessionId = found + 1;
      lockNumber = 1;
      continue;
    }
    if (!enable_signal(QS_TT_LOCK)) return 0;
    memset(row, 0, sizeof *row);
    uint32_t partnum = 0;
    int filled = qsGuardedRead(server, [&] { qsFillLockFields(session, lock, row, &partnum); });
    if (filled && !qsGuardedRead(server, [&] { qsFillLockNames(server, qsShmRoot(server), partnum, row); }))
      row->qsLockDatabaseName[0] = row->qsLockTableName[0] = '\0';
    disable_signal();
    if (!filled) {
      // This lock cannot be read: no row, or the session's next lock.
      if (searchType == SEARCH_EXACT) break;
      lockNumber++;
      continue;
    }
    row->applIndex = QS_APPL_INDEX(server);
    row->sessionId = found;
    row->lockNumber = lockNumber;
    qsTrace(LOG_DEBUG, "Leave QsGetLockRow - Found: %d, %d, %d.\n", server, found, lockNumber);
    return 1;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetLockRow - Not Found.\n");
  return 0;
}
