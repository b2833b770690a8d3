// Attachment, guarded reads, server status and discovery, refresh
// scheduling and the rows read from a stand-in server memory.
#include "agent/agent_state.h"
#include "agent/trap.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/rows.h"
#include "monitor_fixture.h"
#include "tests/support/ended_process.h"

namespace qstest {
namespace {

// The application index of server 0, the one server these tests create; its block is the one sib()
// gives.
const int kApplIndex = QS_APPL_INDEX(0);

// ---- attachment and the guard --------------------------------------------------

TEST_F(MonitorTest, ServerNotRunningLeavesItDownWithTheRefreshTimer) {
  // Cleared first, so the 500 checked below can only have been set while the server block was
  // being created.
  timerValue = 0;
  // Nothing is published yet, so the attach finds no piece under this test's prefix. Creation
  // still succeeds, as newServer asserts: a server that isn't running is a normal start and is
  // left to the timer.
  newServer();
  EXPECT_EQ(QS_STATUS_DOWN, sib()->status);
  EXPECT_EQ(nullptr, sib()->shmRoot);
  EXPECT_EQ(1, logCount("qsShmAttach[0, 0xc000000] - Error 0.\n"));
  EXPECT_EQ(1, logCount("Leave qsNewServer - qsShmAttach Error, but Ok.\n"));
  // Timer values are hundredths of a second, so 500 asks for a first look in 5 s.
  EXPECT_EQ(500, timerValue);
  EXPECT_EQ(0, timerFlag);
}

TEST_F(MonitorTest, NegativeModeIsBadMemoryAndNothingStaysAttached) {
  publish(-1);
  newServer();
  EXPECT_EQ(1, logCount("Error qsShmAttach[0, 0xc000000] - Bad Shared Memory.\n"));
  EXPECT_EQ(nullptr, sib()->shmRoot);
  // Counts the agent's own attachments only. The fixture's view is still mapped here, so zero
  // means that the agent let go of the piece it had refused.
  EXPECT_EQ(0, ntShmAttachCount());
}

// Region numbers are the table types 1 to 22, so 0 and 23 lie just outside each end. One region
// can be open at a time, and a refused second request leaves the first in force.
TEST_F(MonitorTest, RegionsAreRefusedWhenUnknownOrNested) {
  EXPECT_EQ(0, enable_signal(0));
  EXPECT_EQ(0, enable_signal(23));
  EXPECT_EQ(1, logCount("Error enable_signal - Unknown region parameter 23.\n"));
  ASSERT_EQ(1, enable_signal(QS_TT_CHUNK));
  EXPECT_EQ(0, enable_signal(QS_TT_DBSPACE));
  EXPECT_EQ(1, logCount("Error enable_signal - Illegal Nesting (Using region 15).\n"));
  EXPECT_EQ(QS_TT_CHUNK, qsActiveRegion());
  disable_signal();
  // The first call closed the region, so this one finds none open and does nothing but log.
  disable_signal();
  EXPECT_EQ(1, logCount("Error disable_signal - Handling not enabled. Should not Occur.\n"));
}

TEST_F(MonitorTest, SingleFaultCostsOneRetry) {
  publish();
  newServer();
  ASSERT_EQ(QS_STATUS_UP, sib()->status);
  // The network record moves to a page nobody maps: reading it faults.
  qsShmPut32(root(), ROOT_NETWORK_ADDR, kUnmappable);
  // Read before the network record, so it shows how far the row was filled when the fault came.
  qsShmPut32(root(), ROOT_THREADS, 77);
  qsServerRow row;
  // The pattern marks columns that the getter never writes: a 32-bit column left alone reads back
  // as 0xabababab.
  memset(&row, 0xab, sizeof row);
  // The getter answers 1 even though the copy was cut short: the fault ends the filling, the
  // server is attached again, and the row keeps what it had by then. The fill is not run a second
  // time within the call.
  EXPECT_EQ(1, QsGetServerRow(kApplIndex, SEARCH_EXACT, &row));
  EXPECT_EQ(77u, row.qsServerThreads);  // filled before the fault
  EXPECT_EQ(0xababababu, row.qsServerPDQCalls);  // never reached
  EXPECT_EQ(1, logCount("Exception Caught in 9. Retrying.\n"));
  EXPECT_EQ(1, logCount("qsRetryRegion - Access attempt 1/3 on qsServerTable Failed. Retrying\n"));
  EXPECT_EQ(1u, entry(QS_TT_SERVER).retries);
  EXPECT_EQ(0u, entry(QS_TT_SERVER).failures);
  // Zero means no region is open. A fault that left its region open would make the next
  // enable_signal fail as nested.
  EXPECT_EQ(0, qsActiveRegion());
  EXPECT_NE(nullptr, sib()->shmRoot);  // re-attached
}

// Unlike the row getter above, qsGuardedSearch runs its step again after a fault, up to three
// times in all, and its result tells whether the step ever completed.
TEST_F(MonitorTest, PersistingFaultInARepeatingSearchGivesUpAfterThreeAttempts) {
  publish();
  newServer();
  int runs = 0;
  // The region has to be open before the search starts, because the fault is logged and counted
  // against the open region, here 16.
  ASSERT_EQ(1, enable_signal(QS_TT_LOGICAL_LOG));
  int done = qsGuardedSearch(0, [&] {
    runs++;
    // Volatile keeps the compiler from dropping a read whose value nobody uses; without the read
    // there would be no fault.
    volatile const uint32_t* bad = reinterpret_cast<const uint32_t*>((uintptr_t)kUnmappable);
    (void)*bad;
  });
  disable_signal();
  EXPECT_EQ(0, done);
  EXPECT_EQ(3, runs);
  EXPECT_EQ(3, logCount("Exception Caught in 16. Retrying.\n"));
  EXPECT_EQ(1, logCount("Access attempt 1/3 on qsLogicalLogTable Failed. Retrying\n"));
  EXPECT_EQ(1, logCount("Access attempt 2/3 on qsLogicalLogTable Failed. Retrying\n"));
  EXPECT_EQ(1, logCount("Access attempt 3/3 on qsLogicalLogTable Failed. Giving Up.\n"));
  // Each fault adds to retries, the last one included, while failures goes up once for the whole
  // search that was given up.
  EXPECT_EQ(3u, entry(QS_TT_LOGICAL_LOG).retries);
  EXPECT_EQ(1u, entry(QS_TT_LOGICAL_LOG).failures);

  // A fault that goes away: the repeated step completes.
  runs = 0;
  // Opening the region again starts a new count of attempts: after three failed ones, this search
  // still gets its second try.
  ASSERT_EQ(1, enable_signal(QS_TT_LOGICAL_LOG));
  done = qsGuardedSearch(0, [&] {
    if (runs++ == 0) {
      volatile const uint32_t* bad = reinterpret_cast<const uint32_t*>((uintptr_t)kUnmappable);
      (void)*bad;
    }
  });
  disable_signal();
  EXPECT_EQ(1, done);
  EXPECT_EQ(2, runs);
  // The counters of a table run on from search to search: three retries from the first and one
  // from this.
  EXPECT_EQ(4u, entry(QS_TT_LOGICAL_LOG).retries);
}

TEST_F(MonitorTest, ThousandsOfFaultsAreSurvived) {
  publish();
  newServer();
  qsShmPut32(root(), ROOT_NETWORK_ADDR, kUnmappable);
  qsServerRow row;
  // The address stays bad, so every pass faults once and attaches again. Exactly 2000 retries
  // shows that nothing left over from one fault builds up and changes the handling of the next.
  for (int i = 0; i < 2000; i++) ASSERT_EQ(1, QsGetServerRow(kApplIndex, SEARCH_EXACT, &row));
  EXPECT_EQ(2000u, entry(QS_TT_SERVER).retries);
}

TEST_F(MonitorTest, FaultsNestInsideAnOuterCatch) {
  publish();
  newServer();
  qsShmPut32(root(), ROOT_NETWORK_ADDR, kUnmappable);
  // The callback captures nothing, so its results come out through this struct, passed as the void
  // pointer.
  struct Ctx {
    int inner;
    int afterInner;
  } ctx = {0, 0};
  int outer = qsCatchFaults(
      [](void* p) {
        Ctx* c = static_cast<Ctx*>(p);
        qsServerRow row;
        c->inner = QsGetServerRow(QS_APPL_INDEX(0), SEARCH_EXACT, &row);
        c->afterInner = 1;
        // A fault outside any region still lands in the outer catch.
        volatile const uint32_t* bad = reinterpret_cast<const uint32_t*>((uintptr_t)kUnmappable);
        (void)*bad;
      },
      &ctx);
  // Zero reports that the callback was ended by a fault. The getter's own fault was dealt with
  // inside it, since both fields below were set before the second read faulted.
  EXPECT_EQ(0, outer);
  EXPECT_EQ(1, ctx.inner);
  EXPECT_EQ(1, ctx.afterInner);
}

// ---- status ------------------------------------------------------------------

TEST_F(MonitorTest, StatusFollowsTheServerMode) {
  publish();
  newServer();
  // Mode codes are the mode plus one, with two exceptions: mode 2 gives 8 rather than 3 once the
  // recovery state is 3 with a count of 0, and mode 7 gives 9. The same recovery condition turns
  // the status of mode 2 from restarting to up; a count of 1 is enough to keep it restarting.
  struct {
    int16_t mode;
    int32_t recoveryState, recoveryCount;
    int status;
    int32_t modeCode;
  } cases[] = {
      {0, 0, 0, QS_STATUS_RESTARTING, 1}, {1, 0, 0, QS_STATUS_HALTED, 2},
      {2, 0, 0, QS_STATUS_RESTARTING, 3}, {2, 3, 0, QS_STATUS_UP, 8},
      {2, 3, 1, QS_STATUS_RESTARTING, 3}, {3, 0, 0, QS_STATUS_UP, 4},
      {4, 0, 0, QS_STATUS_DOWN, 5},       {5, 0, 0, QS_STATUS_UP, 6},
      {6, 0, 0, QS_STATUS_DOWN, 7},       {7, 0, 0, QS_STATUS_DOWN, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    setMode(c.mode);
    qsShmPut32(rec(kRecovery), RECOV_STATE, (uint32_t)c.recoveryState);
    qsShmPut32(rec(kRecovery), RECOV_COUNT, (uint32_t)c.recoveryCount);
    EXPECT_EQ(c.status, qsGetSrvStatus(0));
    // Gives the row read the same stored status in every case, so that only the mode and the
    // recovery fields differ.
    sib()->status = QS_STATUS_UP;
    qsServerRow row;
    ASSERT_EQ(1, QsGetServerRow(kApplIndex, SEARCH_EXACT, &row));
    EXPECT_EQ(c.modeCode, row.qsServerMode);
  }
}

// The memory still says online in all three cases. The main thread is looked at first, and when it
// is gone the mode is reported as -1 whatever the memory holds.
TEST_F(MonitorTest, GoneMainThreadMeansDown) {
  publish();
  newServer();
  QsEndedProcess child;
  ASSERT_GT(child.id(), 0);
  for (int32_t thread : {(int32_t)child.id(), 0, -5}) {
    qsShmPut32(rec(kProcess), PROC_MAIN_THREAD, (uint32_t)thread);
    EXPECT_EQ(QS_STATUS_DOWN, qsGetSrvStatus(0)) << thread;
  }
  EXPECT_EQ(3, logCount("Leave qsGetSrvStatus[0] - Mode -1 Status 2.\n"));
}

TEST_F(MonitorTest, StopWhileUpDetachesAndTrapsEveryDatabase) {
  publish();
  newServer();
  ASSERT_EQ(QS_STATUS_UP, sib()->status);
  DatabaseEntry dbs[2];
  memset(dbs, 0, sizeof dbs);
  dbs[0].state = dbs[1].state = QS_REL_STATE_AVAILABLE;
  dbs[0].next = &dbs[1];
  // The list is on this test's stack and only lent to the server block. It has to be taken out
  // again before the test ends, or TearDown would free a block that points to dead entries.
  sib()->dbList = &dbs[0];
  // A value other than the period of 24, so that the reset below can be seen.
  entry(QS_TT_DATABASE).countdown = 3;

  setMode(SHM_MODE_SHUTTING_DOWN);
  EXPECT_EQ(0, qsCheckServerStatus(0));
  sib()->dbList = nullptr;
  EXPECT_EQ(QS_STATUS_DOWN, sib()->status);
  EXPECT_EQ(1, logCount("qsCheckServerStatus[0] - Status changed from 1 to 2.\n"));
  EXPECT_EQ(1, logCount("qsCheckServerStatus[0] - Server not Up.\n"));
  EXPECT_EQ(nullptr, sib()->shmRoot);
  EXPECT_EQ(0, ntShmAttachCount());
  EXPECT_EQ((uint32_t)QS_REL_STATE_UNAVAILABLE, dbs[0].state);
  EXPECT_EQ((uint32_t)QS_REL_STATE_UNAVAILABLE, dbs[1].state);
  EXPECT_EQ(24, entry(QS_TT_DATABASE).countdown);  // reset to its period
  // One slot: the second database's instance is the one pending.
  const AsnObjectIdentifier& name = pendingTrapTable[0].variableName;
  // Both databases went unavailable but share one trap slot, so the later one replaced the
  // earlier. The variable name ends with the database's index, then the application index.
  EXPECT_EQ(1u, pendingTrapTable[0].pending);
  EXPECT_EQ(2560002u, name.ids[name.idLength - 2]);
  EXPECT_EQ((UINT)kApplIndex, name.ids[name.idLength - 1]);
  // The trap table belongs to the process, not to the fixture, so a trap left pending would be
  // seen by later tests.
  pendingTrapTable[0].pending = 0;
}

// The start time is set on the step from restarting to up. The test goes restarting, halted,
// restarting, up, and then halted and up once more, where the time must stay.
TEST_F(MonitorTest, RestartGoesThroughRestartingAndSetsUpSinceOnlyThen) {
  publish(SHM_MODE_INITIALISING);
  newServer();
  ASSERT_EQ(QS_STATUS_RESTARTING, sib()->status);
  setMode(SHM_MODE_QUIESCENT);
  EXPECT_EQ(0, qsCheckServerStatus(0));
  EXPECT_EQ(QS_STATUS_HALTED, sib()->status);
  EXPECT_EQ(0u, sib()->upSince);
  setMode(SHM_MODE_INITIALISING);
  qsCheckServerStatus(0);
  // Cleared so that a nonzero value below proves the step to up wrote a new time.
  sib()->lastChange = 0;
  setMode(SHM_MODE_ONLINE);
  EXPECT_EQ(1, qsCheckServerStatus(0));
  EXPECT_EQ(sib()->lastChange, sib()->upSince);
  EXPECT_NE(0u, sib()->lastChange);
  DWORD upSince = sib()->upSince;
  setMode(SHM_MODE_QUIESCENT);
  qsCheckServerStatus(0);
  setMode(SHM_MODE_ONLINE);
  qsCheckServerStatus(0);
  EXPECT_EQ(upSince, sib()->upSince);  // halted -> up leaves it
}

// ---- discovery and down polling -----------------------------------------------------

class DiscoveryTest : public MonitorTest {
 protected:
  // Writes the file that discovery reads for a server: three records of equal size, for the
  // server, its configuration path and its SQL hosts. The value sits at one offset in each, a
  // number in the first and a string in the others. makeDir creates a single level, so dir itself
  // must exist already.
  void writeInfo(const std::string& dir, const char* server, int number, const std::string& suffix = "") {
    unsigned char records[3][INFOREC_BYTES];
    // Also ends the strings copied in below and blanks the fields not set here.
    memset(records, 0, sizeof records);
    qsShmPut16(records[0], INFOREC_TYPE, (uint16_t)INFOREC_TYPE_SERVER);
    qsShmPut32(records[0], INFOREC_VALUE, (uint32_t)number);
    qsShmPut32(records[0], INFOREC_SHMBASE, kBase);
    qsShmPut16(records[1], INFOREC_TYPE, (uint16_t)INFOREC_TYPE_CONFIG);
    strcpy(reinterpret_cast<char*>(records[1] + INFOREC_VALUE), "/found/etc/qsconfig");
    qsShmPut16(records[2], INFOREC_TYPE, (uint16_t)INFOREC_TYPE_SQLHOSTS);
    strcpy(reinterpret_cast<char*>(records[2] + INFOREC_VALUE), "hostsmachine");
    makeDir(dir + "/etc");
    std::ofstream out(dir + "/etc/.infos." + server + suffix, std::ios::binary);
    out.write(reinterpret_cast<const char*>(records), sizeof records);
  }
  void SetUp() override {
    // The base goes first, because dir_ is empty until it has made the directory.
    MonitorTest::SetUp();
    qsTestSetEnv("VELTRANODIR", dir_.c_str());
  }
};

TEST_F(DiscoveryTest, DownPollingStretchesToSixtySecondsAndWritesTheLongDownMessage) {
  // No memory is published and no info file written, so each check below finds the server down.
  newServer("qsim1", 0);
  auto polls = [&](int n) {
    std::vector<int> waits;
    for (int i = 0; i < n; i++) {
      // A mark for a check that asks for no wait: the -1 then stays and shows up in the list.
      timerValue = -1;
      EXPECT_EQ(0, qsCheckServerStatus(0));
      waits.push_back(timerValue);
    }
    return waits;
  };
  // Without a linger time: 5 s steps up to 60 s, then 60 s for ever.
  std::vector<int> want = {500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6000, 6000};
  EXPECT_EQ(want, polls(14));
  EXPECT_EQ(1, timerFlag);
  EXPECT_EQ(0, logCount("Server down for"));

  // One minute: the check whose counted waits reach it writes the message
  // and asks for no wait; the waits then grow again from 10 s.
  sib()->lingerMinutes = 1;
  // Both are cleared so that the steps start at 5 s again and the waits of the first 14 polls
  // don't count towards the minute.
  sib()->downRetryTime = 0;
  sib()->downTime = 0;
  // The fifth check has 500 + 1000 + 1500 + 2000 = 5000 behind it, short of the 6000 that make a
  // minute, and asks for 2500 more. The sixth then has 7500 behind it and writes the message.
  want = {500, 1000, 1500, 2000, 2500, -1, 1000};
  EXPECT_EQ(want, polls(7));
  EXPECT_EQ(1, logCount("qsExternCheckServer - Server down for >= 1 minute(s).\n"));
}

TEST_F(DiscoveryTest, FoundServerIsAttachedAndComesUp) {
  // Created before the memory is published, so the server starts down and has to be found by the
  // check.
  newServer();
  ASSERT_EQ(QS_STATUS_DOWN, sib()->status);
  publish();
  writeInfo(dir_, "qsim1", 0, ".1");  // only the second copy exists
  EXPECT_EQ(1, qsCheckServerStatus(0));
  EXPECT_EQ(QS_STATUS_UP, sib()->status);
  // The path from the info file replaces the one newServer gave.
  EXPECT_STREQ("/found/etc/qsconfig", sib()->configPath);
  EXPECT_STREQ("hostsmachine", sib()->sqlhostsPath);
  EXPECT_EQ(500, timerValue);
  EXPECT_EQ(0, timerFlag);
  // Back to zero, so the next time the server goes down its waits start from the shortest step.
  EXPECT_EQ(0, sib()->downRetryTime);
}

TEST_F(DiscoveryTest, DirectoryListIsSearchedInOrder) {
  newServer();
  std::string other = dir_ + "/other";
  makeDir(other);
  makeDir(dir_ + "/tmp");
  // The first directory listed doesn't exist; the search has to go on to the second. VELTRANODIR
  // itself holds no info file here.
  std::ofstream(dir_ + "/tmp/.vltrdirs") << dir_ << "/missing\n" << other << "\n";
  writeInfo(other, "qsim1", 7);
  EXPECT_EQ(0, qsCheckServerStatus(0));
  EXPECT_EQ(1, logCount("qsExternCheckServer[0] - New Server Number 7.\n"));
  // The same block moves from slot 0 to slot 7; it is not made anew, so pointers to it stay good
  // while the old number no longer finds it.
  EXPECT_EQ(sib(), serverTable[7]);
  EXPECT_EQ(nullptr, serverTable[0]);
  EXPECT_EQ(7, sib()->serverNumber);
  // Finding the number is not enough: no memory is published for server 7, so the attach fails.
  EXPECT_EQ(QS_STATUS_DOWN, sib()->status);
}

TEST_F(DiscoveryTest, IllegalServerNumberStaysDown) {
  newServer();
  writeInfo(dir_, "qsim1", 256);
  // Set after newServer, which asks for a wait of its own.
  timerValue = -1;
  EXPECT_EQ(QS_STATUS_DOWN, qsExternCheckServer(0));
  EXPECT_EQ(1, logCount("qsExternCheckServer - Illegal server number 256 from discovery.\n"));
  EXPECT_EQ(-1, timerValue);
  // The number is refused before anything is changed, so the block keeps its old slot.
  EXPECT_EQ(sib(), serverTable[0]);
}

// ---- refresh scheduling and qsSnmpTable ------------------------------------------------

TEST_F(MonitorTest, PeriodicRefreshCountsDownWhileUp) {
  publish();
  newServer();
  // A tick stands for 500 hundredths of a second. The database table's period of 12000 is thus 24
  // ticks, and the 24th brings its first refresh, while the application table, with a period of
  // one tick, is refreshed on each.
  for (int i = 0; i < 24; i++) qsRefreshTick();
  qsSnmpRow row;
  ASSERT_EQ(1, QsGetSnmpRow(kApplIndex, QS_TT_DATABASE, SEARCH_EXACT, &row));
  EXPECT_EQ(1u, row.qsSnmpRefreshes);
  EXPECT_EQ(12000u, row.qsSnmpNextRefresh);
  EXPECT_EQ(24u, entry(QS_TT_APPL).refreshes);

  // A checkpoint skips the refresh due at that tick until the next period.
  qsShmPut16(root(), ROOT_CKPT_FLAG, 1);
  for (int i = 0; i < 24; i++) qsRefreshTick();
  EXPECT_EQ(1u, entry(QS_TT_DATABASE).refreshes);
  // The skipped refresh isn't made up for at the next tick: the countdown starts again at the full
  // period.
  EXPECT_EQ(24, entry(QS_TT_DATABASE).countdown);
  qsShmPut16(root(), ROOT_CKPT_FLAG, 0);

  // While down, only the status check runs.
  setMode(SHM_MODE_SHUTTING_DOWN);
  for (int i = 0; i < 30; i++) qsRefreshTick();
  // 24 + 24: the ticks during the checkpoint counted for this table, the 30 while down did not.
  EXPECT_EQ(48u, entry(QS_TT_APPL).refreshes);
  EXPECT_EQ(1, entry(QS_TT_APPL).countdown);
}

TEST_F(MonitorTest, SnmpTableRows) {
  newServer();
  // A NEXT search takes the given type itself if it exists, so 22 gives 22 and 0 gives 1. Refresh
  // type 3 goes with a period, and as no tick has run, the next refresh is a whole period away;
  // type 2 has none and shows 0. Table 22 describes the tables themselves, hence its 22 rows.
  struct {
    int type, search;
    int found, wantType, refreshType;
    uint32_t interval, next;
    int rows, columns;
    const char* oid;
  } cases[] = {
      {9, SEARCH_EXACT, 1, 9, 2, 0, 0, 0, 34, ".1.3.6.1.4.1.32473.1.1.1.1"},
      {22, SEARCH_NEXT, 1, 22, 2, 0, 0, 22, 13, ".1.3.6.1.4.1.32473.1.1.1.14"},
      {23, SEARCH_NEXT, 0, 0, 0, 0, 0, 0, 0, ""},
      {23, SEARCH_EXACT, 0, 0, 0, 0, 0, 0, 0, ""},
      {0, SEARCH_NEXT, 1, 1, 3, 500, 500, 0, 15, ".1.3.6.1.2.1.27.1"},
      {8, SEARCH_EXACT, 1, 8, 3, 3000, 3000, 0, 4, ".1.3.6.1.2.1.39.1.9"},
      {10, SEARCH_EXACT, 1, 10, 3, 12000, 12000, 0, 7, ".1.3.6.1.4.1.32473.1.1.1.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    qsSnmpRow row;
    ASSERT_EQ(c.found, QsGetSnmpRow(kApplIndex, c.type, c.search, &row));
    // With no row found there is nothing to compare, and the row's content means nothing.
    if (!c.found) continue;
    EXPECT_EQ(c.wantType, row.tableType);
    EXPECT_EQ(c.refreshType, row.qsSnmpRefreshType);
    EXPECT_EQ(c.interval, row.qsSnmpRefreshInterval);
    EXPECT_EQ(c.next, row.qsSnmpNextRefresh);
    EXPECT_EQ(c.rows, row.qsSnmpRows);
    EXPECT_EQ(c.columns, row.qsSnmpColumns);
    EXPECT_STREQ(c.oid, row.qsSnmpOID);
  }
  qsSnmpRow row;
  // An index before the server's starts at type 1; past it there is nothing.
  ASSERT_EQ(1, QsGetSnmpRow(0, 17, SEARCH_NEXT, &row));
  EXPECT_EQ(1, row.tableType);
  EXPECT_EQ(0, QsGetSnmpRow(kApplIndex + 1, 1, SEARCH_NEXT, &row));
  // A search type that is neither exact nor next finds nothing, even for a row that exists.
  EXPECT_EQ(0, QsGetSnmpRow(kApplIndex, 1, 7, &row));
}

// ---- server rows ----------------------------------------------------------------

TEST_F(MonitorTest, ServerRowsTakeEachColumnFromItsField) {
  publish();
  // Distinct values so that a column fed from the wrong field shows.
  const uint32_t fields[] = {ROOT_COMMITS, ROOT_ROLLBACKS, ROOT_DISK_READS, ROOT_DISK_WRITES, ROOT_BUFFER_READS,
                             ROOT_BUFFER_WRITES, ROOT_PAGE_WRITES, ROOT_PAGE_READS, ROOT_DISK_OUT_OF_SPACE,
                             ROOT_HANDLED_REQUESTS, ROOT_HIGHWATER_INBOUND_ASSOCS, ROOT_MAX_INBOUND_ASSOCS,
                             ROOT_DISK_SORTS, ROOT_SORTS, ROOT_INBOUND_ASSOCS, ROOT_ACC_INBOUND_ASSOCS};
  uint32_t v = 100;
  // Each field gets 100 plus its place in the list. The sums and differences below follow from
  // that: commits 100 and rollbacks 101 make 201 finished transactions, and 113 sorts less 112 on
  // disk leave 1 in memory.
  for (uint32_t f : fields) qsShmPut32(root(), f, v++);
  qsShmPut32(rec(kNetwork), NET_RECEIVES, 900);
  qsShmPut32(rec(kNetwork), NET_SENDS, 901);
  qsShmPut32(rec(kListen), NETLISTEN_REJECTED, 902);
  qsShmPut32(root(), ROOT_START_TIME, 946684800u);
  // Comes after the fields are filled, so that values taken while the server is attached are the
  // ones above.
  newServer();

  rdbmsSrvInfoRow info;
  ASSERT_EQ(1, QsGetRdbmsSrvInfoRow(0, SEARCH_NEXT, &info));
  EXPECT_EQ(kApplIndex, info.applIndex);
  EXPECT_EQ(201u, info.rdbmsSrvInfoFinishedTransactions);
  EXPECT_EQ(102u, info.rdbmsSrvInfoDiskReads);
  EXPECT_EQ(103u, info.rdbmsSrvInfoDiskWrites);
  EXPECT_EQ(104u, info.rdbmsSrvInfoLogicalReads);
  EXPECT_EQ(105u, info.rdbmsSrvInfoLogicalWrites);
  EXPECT_EQ(106u, info.rdbmsSrvInfoPageWrites);
  EXPECT_EQ(107u, info.rdbmsSrvInfoPageReads);
  EXPECT_EQ(108u, info.rdbmsSrvInfoDiskOutOfSpaces);
  EXPECT_EQ(109u, info.rdbmsSrvInfoHandledRequests);
  EXPECT_EQ(900u, info.rdbmsSrvInfoRequestRecvs);
  EXPECT_EQ(901u, info.rdbmsSrvInfoRequestSends);
  EXPECT_EQ(110u, info.rdbmsSrvInfoHighwaterInboundAssociations);
  EXPECT_EQ(111u, info.rdbmsSrvInfoMaxInboundAssociations);

  qsServerRow server;
  ASSERT_EQ(1, QsGetServerRow(kApplIndex, SEARCH_EXACT, &server));
  // The header holds bytes and the row kilobytes: 8192 * 1024 becomes 8192.
  EXPECT_EQ(8192, server.qsServerVirtualMemory);  // from the resident header
  EXPECT_EQ(4096, server.qsServerResidentMemory);
  EXPECT_EQ(512, server.qsServerMessageMemory);
  EXPECT_EQ(1u, server.qsServerMemorySorts);
  EXPECT_EQ(0u, server.qsServerPDQCalls);
  // The checkpoint flag is still zero from publish, and the row says no with 2, not with 0.
  EXPECT_EQ(2, server.qsServerCheckpointInProgress);

  applRow appl;
  ASSERT_EQ(1, QsGetApplRow(0, SEARCH_NEXT, &appl));
  EXPECT_STREQ("qsim1", appl.applName);
  EXPECT_EQ(QS_STATUS_UP, appl.applOperStatus);
  EXPECT_EQ(114u, appl.applInboundAssociations);
  EXPECT_EQ(115u, appl.applAccumulatedInboundAssociations);
  EXPECT_EQ(902u, appl.applRejectedInboundAssociations);
  EXPECT_EQ(0u, appl.applLastInboundActivity);  // no inbound connection recorded
  EXPECT_EQ(0, QsGetApplRow(kApplIndex + 1, SEARCH_NEXT, &appl));
  EXPECT_EQ(0, QsGetApplRow(kApplIndex - 1, SEARCH_EXACT, &appl));

  rdbmsSrvRow srv;
  ASSERT_EQ(1, QsGetRdbmsSrvRow(kApplIndex, SEARCH_EXACT, &srv));
  EXPECT_STREQ(".1.3.6.1.4.1.32473", srv.rdbmsSrvPrivateMibOID);
  EXPECT_STREQ("Veltrano Software, Inc.", srv.rdbmsSrvVendorName);
  // The part of the version string given to newServer that comes before the word Version.
  EXPECT_STREQ("VELTRANO-Qestra", srv.rdbmsSrvProductName);
  EXPECT_STREQ("veltrano", srv.rdbmsSrvContact);

  // Halted: the server row still answers, the info row does not.
  setMode(SHM_MODE_QUIESCENT);
  // The getters go by the stored status, which follows the mode only when a check is run.
  qsCheckServerStatus(0);
  EXPECT_EQ(1, QsGetServerRow(kApplIndex, SEARCH_EXACT, &server));
  EXPECT_EQ(0, QsGetRdbmsSrvInfoRow(kApplIndex, SEARCH_EXACT, &info));
}

TEST_F(MonitorTest, LastInboundActivityIsOnTheAgentClock) {
  publish();
  // Written before the server is created, because the clock base is taken then.
  qsShmPut32(rec(kProcess), PROC_CLOCK, 1000000u);
  newServer();  // a server already up at start-up gets its clock base too
  DWORD base = sib()->clockBase;
  ASSERT_NE(0u, base);
  qsShmPut32(root(), ROOT_LAST_INBOUND_TIME, 1000010u);
  // Converts the time at once instead of waiting for a tick.
  qsRefreshApplTable(0);
  // Ten server seconds after the clock was read: about 1000 ticks of uptime
  // later than the moment the base was taken.
  EXPECT_EQ(1000010u * 100u - base, sib()->lastInboundActivity);
  DWORD upNow = qsGetSysUpTime();
  // With an uptime of U when the base was taken, the base is about 100000000 - U, so 100001000
  // less the base gives U + 1000. The 200 ticks of slack cover the time from then to the reading
  // of upNow and the whole-second server clock.
  EXPECT_NEAR((double)(upNow + 1000), (double)sib()->lastInboundActivity, 200.0);
}

}  // namespace
}  // namespace qstest
