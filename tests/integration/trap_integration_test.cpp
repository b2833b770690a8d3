// The down trap end to end: a running server stops, the watcher's status
// check raises one trap request per known database, and the host collects
// through SnmpExtensionTrap what the trap event announced. The library is
// linked from its archives here, so the test can give the server a database
// list of its own until the catalog reader fills it; everything else goes
// through the entry points. The tick counter is put just before its wrap,
// so the time stamps and applLastChange are taken across it.
#include <time.h>

#include "agent/common_objects.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/sib.h"
#include "tests/integration/integration_fixture.h"
#include "tests/support/monitor_lock.h"
#include "tests/support/trap_collect.h"

namespace {

using namespace qsint;

typedef CollectedTrap Trap;
inline Trap collect() { return qsCollectTrap(); }

// Puts the tick counter `before` milliseconds ahead of its wrap, through the
// setting the counter reads on its first use. False where the counter is
// the system's and cannot be moved (Windows).
bool tickCounterBeforeWrap(DWORD before) {
#ifdef _WIN32
  (void)before;
  return false;
#else
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  DWORD offset = static_cast<DWORD>(0u - before - static_cast<DWORD>(ms));
  fixtureSetEnv("QS_TICK_OFFSET", std::to_string(offset).c_str());
  return true;
#endif
}

class TrapIntegrationTest : public IntegrationTest {
 protected:
  void TearDown() override {
    if (planted_ != nullptr) {
      MonitorLock lock;
      if (currentSib != nullptr && currentSib->dbList == planted_) {
        currentSib->dbList = nullptr;
        currentSib->dbCount = 0;
      }
    }
    while (planted_ != nullptr) {
      DatabaseEntry* next = planted_->next;
      delete planted_;
      planted_ = next;
    }
    IntegrationTest::TearDown();
  }

  // Gives the server two databases unless the catalog already listed some;
  // returns how many it has.
  int knownDatabases() {
    MonitorLock lock;
    if (currentSib == nullptr) return 0;
    if (currentSib->dbList == nullptr) {
      const char* names[] = {"stores", "payroll"};
      DatabaseEntry** tail = &planted_;
      for (const char* name : names) {
        DatabaseEntry* db = new DatabaseEntry();
        snprintf(db->name, sizeof db->name, "%s", name);
        db->state = QS_REL_STATE_ACTIVE;
        *tail = db;
        tail = &db->next;
      }
      currentSib->dbList = planted_;
      currentSib->dbCount = 2;
    }
    int n = 0;
    for (DatabaseEntry* db = currentSib->dbList; db != nullptr; db = db->next) n++;
    return n;
  }

  DatabaseEntry* planted_ = nullptr;
};

TEST_F(TrapIntegrationTest, StoppedServerRaisesOneTrapPerDatabaseAcrossATickWrap) {
  ASSERT_TRUE(startServer("IntTrap"));
  const bool wraps = tickCounterBeforeWrap(1500);
  ASSERT_TRUE(startAgent());
  if (wraps) {
    ASSERT_GE(timeZero_, 0xFFFFFFFFu - 1600u) << "the tick counter was read before its offset was set";
  }
  ASSERT_EQ(1, getNumber(appl(6)));
  int databases = knownDatabases();
  ASSERT_GE(databases, 2);
  while (collect().produced) {
  }

  // Where the counter cannot be moved, the same 1.5 s go by without a wrap.
  if (wraps) {
    ASSERT_TRUE(waitFor([] { return GetTickCount() < 0x80000000u; }, 5000));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  }
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(trapEvent_, 15000));
  EXPECT_EQ(2, getNumber(appl(6)));

  // One request per database before the host collected: one trap for each,
  // in list order.
  Trap t;
  for (int n = 1; n <= databases; n++) {
    DWORD elapsedBefore = GetTickCount() - timeZero_;
    t = collect();
    DWORD elapsedAfter = GetTickCount() - timeZero_;
    ASSERT_TRUE(t.produced) << n;
    EXPECT_EQ((Oid{1, 3, 6, 1, 2, 1, 39, 2}), t.enterprise);
    EXPECT_EQ(6, t.generic);
    EXPECT_EQ(1, t.specific);
    ASSERT_EQ(1u, t.bindings);
    EXPECT_EQ((Oid{1, 3, 6, 1, 2, 1, 39, 1, 9, 1, 1, static_cast<UINT>(QS_DB_INDEX_BASE(0) + n), kApplIndex}), t.name);
    EXPECT_EQ(ASN_INTEGER, t.type);
    EXPECT_EQ(QS_REL_STATE_UNAVAILABLE, t.value);
    // Milliseconds since time zero, counted across the wrap.
    EXPECT_GE(t.stamp, elapsedBefore);
    EXPECT_LE(t.stamp, elapsedAfter);
    EXPECT_GE(t.stamp, 1500u);
  }

  Trap none = collect();
  EXPECT_FALSE(none.produced);
  EXPECT_NE(0xDEADBEEFu, none.stamp);
  EXPECT_GE(none.stamp, t.stamp);
  EXPECT_LE(none.stamp, GetTickCount() - timeZero_);

  // The status change is stamped on the same clock, in hundredths.
  long long lastChange = getNumber(appl(7));
  EXPECT_GE(lastChange, 150);
  EXPECT_LE(lastChange, t.stamp / 10 + 1);
  {
    MonitorLock lock;
    for (DatabaseEntry* db = currentSib->dbList; db != nullptr; db = db->next)
      EXPECT_EQ(static_cast<DWORD>(QS_REL_STATE_UNAVAILABLE), db->state) << db->name;
  }
}

}  // namespace
