// Events: manual and auto reset, wake-ups across threads and processes, and
// waits that time out.
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kobj_fixture.h"

namespace {

TEST_F(KobjTest, ManualAndAutoReset) {
  struct Case {
    const char* name;
    BOOL manual;
    DWORD secondWait;  // a second wait after one SetEvent
  } cases[] = {
      {nullptr, TRUE, WAIT_OBJECT_0},
      {nullptr, FALSE, WAIT_TIMEOUT},
      {"QSSNMP_EVENT1", TRUE, WAIT_OBJECT_0},
      {"NOTIFY_SNMP_EVENT", FALSE, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name == nullptr ? "unnamed" : c.name) + (c.manual ? " manual" : " auto"));
    HANDLE e = CreateEventA(nullptr, c.manual, FALSE, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(SetEvent(e));  // setting twice is still one signal
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);

    HANDLE initiallySet = CreateEventA(nullptr, c.manual, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
    CloseHandle(initiallySet);
  }
}

// Four threads wait; one SetEvent wakes all of them for a manual reset event
// and exactly one for an auto reset event.
TEST_F(KobjTest, SetWakesAllOrOneWaiter) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE e = CreateEventA(nullptr, manual, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    std::atomic<int> woken{0}, started{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&] {
        ++started;
        if (WaitForSingleObject(e, 700) == WAIT_OBJECT_0) ++woken;
      });
    }
    while (started < 4) Sleep(1);
    Sleep(50);
    SetEvent(e);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(woken.load(), manual ? 4 : 1);
    CloseHandle(e);
  }
}

TEST_F(KobjTest, EventWaitTimesOutOnTime) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, "QSSNMP_EVENT1");
  ASSERT_NE(e, nullptr);
  double start = qsNowMs();
  EXPECT_EQ(WaitForSingleObject(e, 100), WAIT_TIMEOUT);
  EXPECT_GE(qsNowMs() - start, 100.0);
  CloseHandle(e);
}

int qsWaitForNotify(void* readyPipe) {
  HANDLE e = OpenEventA(EVENT_ALL_ACCESS, FALSE, "NOTIFY_SNMP_EVENT");
  if (e == nullptr) return 10;
  char c = 'w';
  if (write(*static_cast<int*>(readyPipe), &c, 1) != 1) return 11;
  DWORD r = WaitForSingleObject(e, 10000);
  CloseHandle(e);
  return r == WAIT_OBJECT_0 ? 0 : 12;
}

TEST_F(KobjTest, EventSetInOneProcessWakesAnother) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, "NOTIFY_SNMP_EVENT");
  ASSERT_NE(e, nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = forkChild(qsWaitForNotify, &fds[1]);
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  close(fds[1]);
  Sleep(50);  // let the child go to sleep in its wait
  double start = qsNowMs();
  EXPECT_TRUE(SetEvent(e));
  EXPECT_EQ(waitChild(child), 0);
  EXPECT_LT(qsNowMs() - start, 9000.0) << "the child waited out its time-out";
  // The child took the auto reset signal.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

}  // namespace
