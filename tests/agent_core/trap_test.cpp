// The down trap's pending slot as the host collects it, and the agent's
// clock across a wrap of the tick counter.
#include <atomic>
#include <thread>
#include <vector>

#include "agent/trap.h"
#include "agent_fixture.h"
#include "platform/snmp/snmp_api.h"
#include "../support/trap_collect.h"

namespace {

using qstest::AgentTest;

typedef CollectedTrap Trap;
inline Trap collect() { return qsCollectTrap(); }

// Puts the tick counter at about `ticks` from now on.
void tickCounterAt(DWORD ticks) {
  qsSetTickOffset(0);
  qsSetTickOffset(ticks - GetTickCount());
}

class TrapTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    HANDLE event;
    AsnObjectIdentifier view;
    SnmpExtensionInit(GetTickCount(), &event, &view);
    while (collect().produced) {
    }
  }
};

TEST_F(TrapTest, OneRequestGivesOneTrap) {
  const int appl = 324730001, db = 10001;
  SendQestraDownTrap(appl, db);
  EXPECT_EQ(WaitForSingleObject(trapEvent, 0), WAIT_OBJECT_0);
  Trap t = collect();
  ASSERT_TRUE(t.produced);
  EXPECT_EQ(t.enterprise, (std::vector<UINT>{1, 3, 6, 1, 2, 1, 39, 2}));
  EXPECT_EQ(t.generic, 6);
  EXPECT_EQ(t.specific, 1);
  EXPECT_EQ(t.bindings, 1u);
  EXPECT_EQ(t.name, (std::vector<UINT>{1, 3, 6, 1, 2, 1, 39, 1, 9, 1, 1, db, appl}));
  EXPECT_EQ(t.type, ASN_INTEGER);
  EXPECT_EQ(t.value, 5);
  EXPECT_FALSE(collect().produced);
}

// One request per database before the host collects: each is sent, oldest
// first, and the entry stays pending until the last is taken.
TEST_F(TrapTest, RequestsBeforeCollectionAreEachSentInOrder) {
  for (UINT db = 1; db <= 3; ++db) SendQestraDownTrap(7, static_cast<int>(db));
  EXPECT_EQ(pendingTrapTable[0].pending, 1u);
  for (UINT db = 1; db <= 3; ++db) {
    Trap t = collect();
    ASSERT_TRUE(t.produced) << db;
    EXPECT_EQ(t.name[11], db);
    EXPECT_EQ(t.name[12], 7u);
  }
  EXPECT_EQ(pendingTrapTable[0].pending, 0u);
  EXPECT_FALSE(collect().produced);
}

// The queue is bounded: requests beyond it are dropped with a line in the
// log, the ones queued are all sent.
TEST_F(TrapTest, RequestsBeyondTheQueueAreDroppedAndLogged) {
  off_t mark = qstest::logMark();
  for (int i = 1; i <= PENDING_TRAP_QUEUE_SIZE + 2; ++i) SendQestraDownTrap(1, i);
  std::string log = qstest::logSince(mark);
  int drops = 0;
  for (size_t at = log.find("is dropped"); at != std::string::npos; at = log.find("is dropped", at + 1)) ++drops;
  EXPECT_EQ(drops, 2);
  EXPECT_NE(log.find("the trap for " + std::to_string(PENDING_TRAP_QUEUE_SIZE + 1) + ".1 is dropped"),
            std::string::npos);
  int sent = 0;
  UINT last = 0;
  for (Trap t = collect(); t.produced; t = collect()) {
    ++sent;
    last = t.name[11];
  }
  EXPECT_EQ(sent, PENDING_TRAP_QUEUE_SIZE);
  EXPECT_EQ(last, static_cast<UINT>(PENDING_TRAP_QUEUE_SIZE));
}

// Clearing the pending flag drops what the entry still held.
TEST_F(TrapTest, ClearedPendingFlagDropsTheQueue) {
  SendQestraDownTrap(7, 1);
  SendQestraDownTrap(7, 2);
  pendingTrapTable[0].pending = 0;
  EXPECT_FALSE(collect().produced);
  SendQestraDownTrap(7, 3);
  Trap t = collect();
  ASSERT_TRUE(t.produced);
  EXPECT_EQ(t.name[11], 3u);
  EXPECT_FALSE(collect().produced);
}

TEST_F(TrapTest, DisabledEntryIsNotRaisedButTheEventIsStillSignalled) {
  pendingTrapTable[0].enabled = 0;
  SendQestraDownTrap(1, 1);
  pendingTrapTable[0].enabled = 1;
  EXPECT_EQ(WaitForSingleObject(trapEvent, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(collect().produced);
}

TEST_F(TrapTest, NothingPendingStillWritesTheTimeStamp) {
  AsnObjectIdentifier enterprise = {0, nullptr};
  RFC1157VarBindList list = {nullptr, 0};
  AsnInteger32 generic = -1, specific = -1;
  AsnTimeticks stamp = 0xDEADBEEF;
  EXPECT_FALSE(SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &list));
  EXPECT_LT(stamp, 60000u);
  EXPECT_EQ(list.list, nullptr);
  EXPECT_EQ(generic, -1);
}

TEST_F(TrapTest, TimeStampAndSysUpTimeAcrossATickWrap) {
  // Time zero 1000 ms before the counter wraps; now it reads about 1500.
  timeZeroReference = 0xFFFFFFFFu - 999u;
  tickCounterAt(1500);
  Trap t = collect();
  EXPECT_FALSE(t.produced);
  EXPECT_GE(t.stamp, 2500u);
  EXPECT_LT(t.stamp, 2500u + 5000u);
  DWORD up = qsGetSysUpTime();
  EXPECT_GE(up, 250u);
  EXPECT_LT(up, 250u + 500u);
}

TEST_F(TrapTest, SysUpTimeIsInHundredthsOfASecond) {
  timeZeroReference = GetTickCount() - 5000;
  DWORD up = qsGetSysUpTime();
  EXPECT_GE(up, 500u);
  EXPECT_LT(up, 1000u);
}

TEST_F(TrapTest, SetTimerStoresValueAndMode) {
  off_t mark = qstest::logMark();
  qsSetTimer(500, 1);
  EXPECT_EQ(timerValue, 500);
  EXPECT_EQ(timerFlag, 1);
  std::string log = qstest::logSince(mark);
  EXPECT_NE(log.find("DEBUG:  Enter qsSetTimer[500, 1].\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DEBUG:  Leave qsSetTimer.\n"), std::string::npos);
  qsSetTimer(10, 0);
}

// The instance is set and taken in one step: a trap never carries the
// database index of one request with the application index of another.
TEST_F(TrapTest, CollectedInstanceNeverMixesTwoRequests) {
  std::atomic<bool> done{false};
  std::thread sender([&] {
    for (int i = 1; i <= 5000; ++i) SendQestraDownTrap(i, i);
    done = true;
  });
  int mixed = 0, seen = 0;
  while (!done || seen == 0) {
    Trap t = collect();
    if (!t.produced) continue;
    ++seen;
    if (t.name[11] != t.name[12]) ++mixed;
  }
  sender.join();
  while (collect().produced) {
  }
  EXPECT_GT(seen, 0);
  EXPECT_EQ(mixed, 0);
}

}  // namespace
