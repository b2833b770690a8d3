// Session and lock rows against qssim scenarios: every column of the
// sessions scenario, the state and transaction-status rules, the cuts of
// names and statements, and faults in the memory read.
#include "oslib/shm_layout.h"
#include "qssnmpapi/session_index.h"
#include "session_fixture.h"

namespace qssess {
namespace {

// Times are hundredths of a second since a moment the scenario gives in
// seconds before qssim started; a test that runs slowly may see more.
void expectAgo(uint32_t hundredths, uint32_t seconds) {
  EXPECT_GE(hundredths, seconds * 100u);
  EXPECT_LE(hundredths, seconds * 100u + 3000u);
}

TEST_F(SessionRowsTest, EverySessionColumnIsTheScenarios) {
  startOn(QS_SESSIONS_SCENARIO);
  qsSessionRow r;
  ASSERT_TRUE(sessionRow(5, r));
  EXPECT_EQ(kApplIndex, r.applIndex);
  EXPECT_EQ(5, r.sessionId);
  EXPECT_STREQ("alice@ws7(pts/3)", r.qsSessionUserName);
  EXPECT_STREQ("QS-ESQL 7.23.UC1 for the pa", r.qsSessionUserProgramVersion);  // 27 characters
  EXPECT_EQ(4321, r.qsSessionUserProcessId);
  expectAgo(r.qsSessionUserTime, 3600);
  EXPECT_EQ(7, r.qsSessionState);  // busy, first thread waits for a checkpoint
  EXPECT_STREQ("stores", r.qsSessionDatabase);
  EXPECT_EQ(16384 + 8192 + 4096, r.qsSessionCurrentMemory);
  // Three threads: the first, one with its own transaction of 4 locks, a
  // third with a few counters.
  EXPECT_EQ(3u, r.qsSessionThreads);
  EXPECT_EQ(50u + 3u, r.qsSessionLockRequests);
  EXPECT_EQ(2u + 4u, r.qsSessionLocksHeld);
  EXPECT_EQ(5u + 4u, r.qsSessionLockWaits);
  EXPECT_EQ(1u + 5u, r.qsSessionLockTimeouts);
  EXPECT_EQ(40u + 6u, r.qsSessionLogRecords);
  EXPECT_EQ(400u + 7u + 1000u, r.qsSessionIsamReads);
  EXPECT_EQ(30u + 8u, r.qsSessionIsamWrites);
  EXPECT_EQ(70u + 1u + 100u, r.qsSessionPageReads);
  EXPECT_EQ(7u + 2u, r.qsSessionPageWrites);
  EXPECT_EQ(1u + 9u, r.qsSessionLongTxs);
  EXPECT_EQ(1000u + 10u, r.qsSessionLogSpace);
  EXPECT_EQ(5000u, r.qsSessionHighwaterLogSpace);  // the largest, not the first or the sum
  // The 300-character statement keeps 252 and ends in "...".
  EXPECT_EQ(255u, strlen(r.qsSessionSqlStatement));
  EXPECT_EQ(0, strncmp(r.qsSessionSqlStatement, "select customer_num, fname,", 27));
  EXPECT_STREQ("...", r.qsSessionSqlStatement + 252);
  EXPECT_EQ(3, r.qsSessionSqlIsolation);      // level 2
  EXPECT_EQ(-1, r.qsSessionSqlLockWaitMode);  // waits, for ever
  EXPECT_EQ(12, r.qsSessionSqlEstimatedCost); // 12.9 toward zero
  EXPECT_EQ(-3, r.qsSessionSqlEstimatedRows); // -3.7 toward zero
  EXPECT_EQ(-243, r.qsSessionSqlError);
  EXPECT_EQ(-107, r.qsSessionSqlIsamError);
  EXPECT_EQ(2, r.qsSessionTransactionStatus);  // committing
  EXPECT_EQ(1, r.transactionPresent);
  EXPECT_EQ(12, r.qsSessionTransactionBeginLog);
  EXPECT_EQ(14, r.qsSessionTransactionLastLog);

  // Without SQL state: no version, database, isolation, lock-wait mode,
  // estimates; statement "-".
  ASSERT_TRUE(sessionRow(9, r));
  EXPECT_STREQ("bob@ws9", r.qsSessionUserName);
  EXPECT_STREQ("", r.qsSessionUserProgramVersion);
  EXPECT_STREQ("", r.qsSessionDatabase);
  EXPECT_EQ(0, r.qsSessionSqlIsolation);
  EXPECT_EQ(0, r.qsSessionSqlLockWaitMode);
  EXPECT_EQ(0, r.qsSessionSqlEstimatedCost);
  EXPECT_EQ(0, r.qsSessionSqlEstimatedRows);
  EXPECT_STREQ("-", r.qsSessionSqlStatement);
  EXPECT_EQ(0, r.qsSessionSqlError);
  EXPECT_EQ(1, r.qsSessionState);
  EXPECT_EQ(0, r.qsSessionCurrentMemory);
  EXPECT_EQ(1u, r.qsSessionThreads);
  EXPECT_EQ(2u, r.qsSessionLocksHeld);
  EXPECT_EQ(4, r.qsSessionTransactionStatus);
  expectAgo(r.qsSessionUserTime, 120);

  // A terminal without a host; SQL state with only a last statement.
  ASSERT_TRUE(sessionRow(12, r));
  EXPECT_STREQ("carol(tty1)", r.qsSessionUserName);
  EXPECT_STREQ("payroll", r.qsSessionDatabase);
  EXPECT_STREQ("update employee set salary = salary * 1.1", r.qsSessionSqlStatement);
  EXPECT_EQ(5, r.qsSessionSqlIsolation);
  EXPECT_EQ(0, r.qsSessionSqlEstimatedCost);
  EXPECT_EQ(1, r.qsSessionTransactionStatus);
  EXPECT_EQ(2, r.transactionPresent);
  EXPECT_EQ(0, r.qsSessionTransactionBeginLog);

  // GET-NEXT: the smallest identifier at or after the one asked for.
  ASSERT_TRUE(sessionRow(10, r, SEARCH_NEXT));
  EXPECT_EQ(12, r.sessionId);
  ASSERT_TRUE(sessionRow(-5, r, SEARCH_NEXT));
  EXPECT_EQ(5, r.sessionId);
  EXPECT_FALSE(sessionRow(15, r, SEARCH_NEXT));
  EXPECT_FALSE(sessionRow(6, r));
  // An application index before the server's starts at its first session.
  memset(&r, 0, sizeof r);
  ASSERT_EQ(1, QsGetSessionRow(kApplIndex - 1, 100, SEARCH_NEXT, &r));
  EXPECT_EQ(5, r.sessionId);
  EXPECT_EQ(0, QsGetSessionRow(kApplIndex + 1, 1, SEARCH_NEXT, &r));
  EXPECT_EQ(0, QsGetSessionRow(kApplIndex, 5, 0x99, &r));
  EXPECT_EQ(1, logCount("Error QsGetSessionRow - Illegal search type 153.\n"));
  EXPECT_EQ(0, QsGetSessionRow(kApplIndex, 5, SEARCH_EXACT, nullptr));
  EXPECT_EQ(1, logCount("Error QsGetSessionRow - Null lvalue for row buffer.\n"));
}

TEST_F(SessionRowsTest, LocksAreNumberedOverTheOwnerChainThenTheAwaitedLock) {
  startOn(QS_SESSIONS_SCENARIO);
  struct {
    int session, number;
    const char *database, *table;
    int type, granularity, rowId;
    uint32_t waiters;
    int held;
    uint32_t grantedAgo;
  } cases[] = {
      {5, 1, "stores", "customer", 9, 2, 300, 0, 1, 120},
      {5, 2, "stores", "orders", 2, 1, 0, 0, 1, 60},
      {5, 3, "stores", "items", 10, 3, 301, 1, 2, 30},  // awaited: held by session 9
      {9, 1, "stores", "items", 4, 3, 301, 1, 1, 30},
      {9, 2, "sysmaster", "sysdatabases", 2, 4, 1000000, 0, 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.session) + "." + std::to_string(c.number));
    qsLockRow r;
    ASSERT_TRUE(lockRow(c.session, c.number, r));
    EXPECT_EQ(kApplIndex, r.applIndex);
    EXPECT_EQ(c.session, r.sessionId);
    EXPECT_EQ(c.number, r.lockNumber);
    EXPECT_STREQ(c.database, r.qsLockDatabaseName);
    EXPECT_STREQ(c.table, r.qsLockTableName);
    EXPECT_EQ(c.type, r.qsLockType);
    EXPECT_EQ(c.granularity, r.qsLockGranularity);
    EXPECT_EQ(c.rowId, r.qsLockRowId);
    EXPECT_EQ(c.waiters, r.qsLockWaiters);
    EXPECT_EQ(c.held, r.heldFlag);
    expectAgo(r.qsLockGrantTime, c.grantedAgo);
  }
  qsLockRow r;
  EXPECT_FALSE(lockRow(5, 4, r));
  EXPECT_FALSE(lockRow(12, 1, r));  // a session without locks
  EXPECT_EQ(1, logCount("Leave QsGetLockRow - Found: 0, 9, 2.\n"));
  // GET-NEXT past a session's last lock goes on with the next session that
  // has one; a number below 1 counts as 1; past the last, nothing.
  ASSERT_TRUE(lockRow(5, 4, r, SEARCH_NEXT));
  EXPECT_EQ(9, r.sessionId);
  EXPECT_EQ(1, r.lockNumber);
  EXPECT_FALSE(lockRow(9, 3, r, SEARCH_NEXT));
  ASSERT_TRUE(lockRow(1, -4, r, SEARCH_NEXT));
  EXPECT_EQ(5, r.sessionId);
  EXPECT_EQ(1, r.lockNumber);
  ASSERT_TRUE(lockRow(9, 0, r));  // exact: a number below 1 is lock 1
  EXPECT_EQ(1, r.lockNumber);
  EXPECT_STREQ("items", r.qsLockTableName);
  memset(&r, 0, sizeof r);
  ASSERT_EQ(1, QsGetLockRow(kApplIndex - 7, 9, 2, SEARCH_NEXT, &r));
  EXPECT_EQ(5, r.sessionId);
  EXPECT_EQ(1, r.lockNumber);
  EXPECT_EQ(0, QsGetLockRow(kApplIndex, 5, 1, 7, &r));
  EXPECT_EQ(1, logCount("Error QsGetLockRow - Bad search type 7.\n"));
  EXPECT_EQ(0, QsGetLockRow(kApplIndex, 5, 1, SEARCH_EXACT, nullptr));
  EXPECT_EQ(1, logCount("Error QsGetLockRow - Null lvalue for qsLockRow."));
}

TEST_F(SessionRowsTest, StateAndTransactionStatusFollowTheFlags) {
  struct Case {
    const char* json;  // the session's members besides its identifier
    int state, status;
  } cases[] = {
      {"\"flags\": 0, \"wait\": {\"mutex\": 1}", 1, 1},
      {"\"flags\": 1, \"wait\": {\"mutex\": 1, \"condition\": 1}", 3, 1},
      {"\"flags\": 2, \"wait\": {\"condition\": 1}, \"threadFlags\": 4", 4, 1},
      {"\"flags\": 1, \"threadFlags\": 4", 5, 1},
      {"\"flags\": 1, \"threadFlags\": 8", 6, 1},
      {"\"flags\": 1, \"threadFlags\": 16", 7, 1},
      {"\"flags\": 1, \"threadFlags\": 4096", 8, 1},
      {"\"flags\": 1, \"threadFlags\": 20", 5, 1},
      {"\"flags\": 1, \"threadFlags\": 256", 2, 1},
      {"\"flags\": 3, \"moreThreads\": [{\"flags\": 8}]", 6, 1},
      {"\"flags\": 1, \"moreThreads\": [{\"flags\": 256}, {\"wait\": {\"condition\": 1}}]", 4, 1},
      {"\"flags\": 1, \"threadFlags\": 262144, \"transaction\": {}", 9, 5},
      {"\"threadFlags\": 262144, \"transaction\": {\"flags\": 4096}", 1, 2},
      {"\"transaction\": {\"flags\": \"0x02000000\"}", 1, 3},
      {"\"transaction\": {\"flags\": \"0x02001000\"}", 1, 3},
      {"\"transaction\": {\"flags\": \"0x02001080\"}", 1, 4},
      {"\"transaction\": {\"flags\": \"0x200\"}", 1, 4},
      {"\"transaction\": {\"flags\": \"0x4000\"}", 1, 1},
      {"\"threadFlags\": 262144", 1, 1},  // no transaction
  };
  std::string json = "{\"server\": {\"name\": \"qestra1\", \"number\": 0, \"shmBase\": \"0x0C000000\", \"mode\": 3},"
                     " \"sessions\": [";
  int n = 0;
  for (const Case& c : cases) {
    json += std::string(n > 0 ? ", " : "") + "{\"id\": " + std::to_string(n + 1) + ", " + c.json + "}";
    ++n;
  }
  startOnJson(json + "]}");
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    qsSessionRow r;
    ASSERT_TRUE(sessionRow(++n, r));
    EXPECT_EQ(c.state, r.qsSessionState);
    EXPECT_EQ(c.status, r.qsSessionTransactionStatus);
  }
}

TEST_F(SessionRowsTest, NamesAndStatementsAreCutToFit) {
  std::string longHost(300, 'h'), longTty(300, 't');
  std::string s252(252, 's'), s253(253, 's');
  std::string json =
      "{\"server\": {\"name\": \"qestra1\", \"number\": 0, \"shmBase\": \"0x0C000000\", \"mode\": 3}, \"sessions\": ["
      "{\"id\": 1, \"user\": \"u1\", \"host\": \"" + longHost + "\", \"tty\": \"pts/1\"},"
      "{\"id\": 2, \"user\": \"u2\", \"host\": \"h\", \"tty\": \"" + longTty + "\"},"
      "{\"id\": 3, \"user\": \"u3\", \"host\": \"" + longHost + "\"},"
      "{\"id\": 4, \"user\": \"user4\", \"sql\": {\"statement\": \"" + s252 + "\", \"lastStatement\": \"old\"}},"
      "{\"id\": 5, \"sql\": {\"lastStatement\": \"" + s253 + "\", \"isolation\": 4, \"lockWaitOn\": 1, "
      "\"lockWaitSeconds\": 30, \"estimatedCost\": 1e12}}]}";
  startOnJson(json);
  qsSessionRow r;
  ASSERT_TRUE(sessionRow(1, r));
  // The text before ")" stays within 254 characters, ")" makes 255.
  EXPECT_EQ(255u, strlen(r.qsSessionUserName));
  EXPECT_EQ(0, strncmp(r.qsSessionUserName, "u1@hhh", 6));
  EXPECT_STREQ("()", r.qsSessionUserName + 253);
  ASSERT_TRUE(sessionRow(2, r));
  EXPECT_EQ(255u, strlen(r.qsSessionUserName));
  EXPECT_EQ(0, strncmp(r.qsSessionUserName, "u2@h(ttt", 8));
  EXPECT_EQ(')', r.qsSessionUserName[254]);
  ASSERT_TRUE(sessionRow(3, r));
  EXPECT_EQ(255u, strlen(r.qsSessionUserName));
  ASSERT_TRUE(sessionRow(4, r));
  EXPECT_EQ(s252, r.qsSessionSqlStatement);  // the current one, uncut
  EXPECT_STREQ("user4", r.qsSessionUserName);
  ASSERT_TRUE(sessionRow(5, r));
  EXPECT_EQ(s253.substr(0, 252) + "...", r.qsSessionSqlStatement);
  EXPECT_EQ(0, r.qsSessionSqlIsolation);  // level 4 has no code
  EXPECT_EQ(30, r.qsSessionSqlLockWaitMode);
  EXPECT_EQ(0, r.qsSessionSqlEstimatedCost);  // only a statement has estimates
}

// A cut never splits a UTF-8 character of a valid text; other bytes are
// cut where the width falls.
TEST(ShmTextCut, KeepsWholeCharactersOfValidUtf8) {
  const struct {
    const char* text;
    size_t max;
    const char* want;
  } cases[] = {
      {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", 7, "caf\xc3\xa9-"},  // the cut falls inside the first CJK character
      {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", 9, "caf\xc3\xa9-\xe6\x97\xa5"},  // on a boundary
      {"caf\xc3\xa9", 4, "caf"},                       // inside a two-byte character
      {"abcdef\xf0\x9f\x98\x80xyzxyzxyz", 8, "abcdef"},  // inside a four-byte one, text going on
      {"ab\xff\xfe\xfd\xfc", 4, "ab\xff\xfe"},          // not UTF-8: at the byte
      {"ab\xc3\xa9", 10, "ab\xc3\xa9"},                 // short enough: whole
  };
  for (const auto& c : cases) {
    char out[64];
    size_t n = qsCopyShmText(c.text, out, c.max);
    EXPECT_STREQ(c.want, out) << c.text << " in " << c.max;
    EXPECT_EQ(strlen(c.want), n);
  }
}

TEST_F(SessionRowsTest, ACutStatementEndsOnAWholeCharacter) {
  // 251 bytes, then characters of three bytes: 252 falls inside the first.
  std::string statement = std::string(251, 's') + "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
  std::string json =
      "{\"server\": {\"name\": \"qestra1\", \"number\": 0, \"shmBase\": \"0x0C000000\", \"mode\": 3}, \"sessions\": ["
      "{\"id\": 1, \"user\": \"u1\", \"sql\": {\"statement\": \"" + statement + "\"}}]}";
  startOnJson(json);
  qsSessionRow r;
  ASSERT_TRUE(sessionRow(1, r));
  EXPECT_EQ(std::string(251, 's') + "...", r.qsSessionSqlStatement);
}

TEST_F(SessionRowsTest, ASessionWhoseThreadsFaultIsPassedOverNotHalfFilled) {
  startOn(QS_SESSIONS_SCENARIO);
  qsSessionRow r;
  ASSERT_TRUE(sessionRow(9, r));
  qsSessionRow nine = r;
  unsigned retries = entry(QS_TT_SESSION).retries;
  ASSERT_EQ("OK", ctl({"fault", "thread:5", "on"}));
  // The record still holds session 9's row, as the handler's does after a
  // request for it: none of it may show as session 5's.
  EXPECT_EQ(0, QsGetSessionRow(kApplIndex, 5, SEARCH_EXACT, &r)) << "a GET of the row that cannot be read";
  memset(&r, 0x5a, sizeof r);
  ASSERT_EQ(1, QsGetSessionRow(kApplIndex, 5, SEARCH_NEXT, &r)) << "a walk passes over it";
  EXPECT_EQ(9, r.sessionId);
  EXPECT_EQ(0, memcmp(&nine, &r, offsetof(qsSessionRow, qsSessionUserTime)));
  EXPECT_EQ(nine.qsSessionState, r.qsSessionState);
  EXPECT_EQ(nine.qsSessionThreads, r.qsSessionThreads);
  EXPECT_EQ(nine.qsSessionSqlIsolation, r.qsSessionSqlIsolation);
  EXPECT_STREQ(nine.qsSessionSqlStatement, r.qsSessionSqlStatement);
  EXPECT_EQ(nine.qsSessionTransactionStatus, r.qsSessionTransactionStatus);
  ASSERT_TRUE(sessionRow(1, r, SEARCH_NEXT));
  EXPECT_EQ(9, r.sessionId);
  EXPECT_EQ(retries + 3, entry(QS_TT_SESSION).retries);
  EXPECT_EQ(3, logCount("Exception Caught in 18. Retrying.\n"));
  // The session's lock rows need only its first thread.
  qsLockRow l;
  ASSERT_TRUE(lockRow(5, 3, l));
  EXPECT_EQ(10, l.qsLockType);
  ASSERT_EQ("OK", ctl({"fault", "thread:5", "off"}));
  ASSERT_TRUE(sessionRow(5, r));
  EXPECT_EQ(3u, r.qsSessionThreads);
}

// A step to a later session starts at that session's first lock, whatever
// lock number was asked for in the earlier one.
TEST_F(SessionRowsTest, GetNextToALaterSessionStartsAtItsFirstLock) {
  startOn(QS_SESSIONS_SCENARIO);
  struct {
    int session, number;
    int wantSession, wantNumber;  // 0: no row
  } cases[] = {
      {1, 1, 5, 1}, {1, 2, 5, 1}, {1, 3, 5, 1}, {5, 3, 5, 3}, {5, 4, 9, 1},
      {6, 2, 9, 1}, {6, 3, 9, 1}, {9, 2, 9, 2}, {10, 1, 0, 0}, {kApplIndex, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.session) + "." + std::to_string(c.number));
    qsLockRow r;
    bool found = lockRow(c.session, c.number, r, SEARCH_NEXT);
    ASSERT_EQ(c.wantSession != 0, found);
    if (!found) continue;
    EXPECT_EQ(c.wantSession, r.sessionId);
    EXPECT_EQ(c.wantNumber, r.lockNumber);
  }
}

TEST_F(SessionRowsTest, FaultInTheChainGivesUpAfterThreeAttempts) {
  startOn(QS_SESSIONS_SCENARIO);
  qsSessionRow r;
  ASSERT_TRUE(sessionRow(5, r));  // the index is built
  ASSERT_EQ("OK", ctl({"fault", "sessions", "on"}));
  SnmpTableEntry before = entry(QS_TT_SESSION);
  EXPECT_FALSE(sessionRow(5, r));
  EXPECT_EQ(before.retries + 3, entry(QS_TT_SESSION).retries);
  EXPECT_EQ(before.failures + 1, entry(QS_TT_SESSION).failures);
  EXPECT_EQ(3, logCount("Exception Caught in 18. Retrying.\n"));
  EXPECT_EQ(1, logCount("qsRetryRegion - Access attempt 2/3 on qsSessionTable Failed. Retrying\n"));
  EXPECT_EQ(1, logCount("qsRetryRegion - Access attempt 3/3 on qsSessionTable Failed. Giving Up.\n"));
  qsLockRow l;
  EXPECT_FALSE(lockRow(5, 1, l, SEARCH_NEXT));
  ASSERT_EQ("OK", ctl({"fault", "sessions", "off"}));
  ASSERT_TRUE(sessionRow(5, r));
  ASSERT_TRUE(lockRow(5, 1, l));
}

TEST_F(SessionRowsTest, FaultInThePartitionBucketsLeavesTheNamesEmpty) {
  startOn(QS_SESSIONS_SCENARIO);
  qsLockRow l;
  ASSERT_TRUE(lockRow(5, 1, l));  // the partition table is read once
  EXPECT_STREQ("customer", l.qsLockTableName);
  ASSERT_EQ("OK", ctl({"fault", "partitionBuckets", "on"}));
  unsigned retries = entry(QS_TT_LOCK).retries;
  ASSERT_TRUE(lockRow(5, 1, l));
  EXPECT_STREQ("", l.qsLockDatabaseName);
  EXPECT_STREQ("", l.qsLockTableName);
  EXPECT_EQ(9, l.qsLockType);
  EXPECT_EQ(2, l.qsLockGranularity);
  EXPECT_EQ(retries + 1, entry(QS_TT_LOCK).retries);
  EXPECT_EQ(1, logCount("Exception Caught in 19. Retrying.\n"));
  // The shortcut needs no table.
  ASSERT_TRUE(lockRow(9, 2, l));
  EXPECT_STREQ("sysdatabases", l.qsLockTableName);
  ASSERT_EQ("OK", ctl({"fault", "partitionBuckets", "off"}));
  ASSERT_TRUE(lockRow(5, 1, l));
  EXPECT_STREQ("customer", l.qsLockTableName);
}

}  // namespace
}  // namespace qssess
