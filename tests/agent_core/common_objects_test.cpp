// The request mutexes and the two cross-process events, under a private IPC
// prefix per test.
#include <atomic>
#include <thread>

#include "agent_fixture.h"

namespace {

using qstest::AgentTest;

TEST_F(AgentTest, ServerNotifyEvent) {
  // No server: the event does not exist.
  EXPECT_EQ(WaitServerNotifyEvent(10), -1);
  EXPECT_EQ(SignalServerNotifyEvent(), 0);

  // The server makes it; nobody has set it yet.
  HANDLE server = CreateEventA(nullptr, FALSE, FALSE, "NOTIFY_SNMP_EVENT");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(WaitServerNotifyEvent(20), 0);
  EXPECT_EQ(SignalServerNotifyEvent(), 1);
  EXPECT_EQ(WaitServerNotifyEvent(-1), 1);
  CloseHandle(server);
}

TEST_F(AgentTest, ShmEventIsManualResetAndVisibleByName) {
  ASSERT_EQ(CreateShmEvent(), 1);
  HANDLE other = OpenEventA(SYNCHRONIZE, FALSE, "QSSNMP_EVENT1");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
  EXPECT_EQ(SignalShmEvent(), 1);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ResetShmEvent(), 1);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
  CloseHandle(other);
}

TEST_F(AgentTest, ShmEventHelpersFailWithoutTheEvent) {
  off_t mark = qstest::logMark();
  EXPECT_EQ(SignalShmEvent(), 0);
  EXPECT_EQ(ResetShmEvent(), 0);
  std::string log = qstest::logSince(mark);
  EXPECT_NE(log.find("DEBUG:  Failed to signal the Shared memory event.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("MAJOR:  Failed to reset the Shared memory event.\n"), std::string::npos);
}

TEST_F(AgentTest, AcquireCommonMutexLogsTheLastError) {
  off_t mark = qstest::logMark();
  AcquireCommonMutex(-1);
  ReleaseCommonMutex();
  EXPECT_NE(qstest::logSince(mark).find("DEBUG:  Leaving AcquireCommonMutex : Error "), std::string::npos);
}

// A watcher that finds QSSNMP_Mutex already made waits until its holder lets
// go, and then owns it.
TEST_F(AgentTest, RequestMutexMadeElsewhereIsWaitedFor) {
  HANDLE first = qssnmpMutex;
  qssnmpMutex = nullptr;
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    WaitForSingleObject(first, INFINITE);
    holding = true;
    while (!release) Sleep(1);
    ReleaseMutex(first);
  });
  while (!holding) Sleep(1);
  std::atomic<bool> owned{false};
  std::thread watcher([&] {
    EXPECT_EQ(qsCreateRequestMutex(), 1);
    owned = true;
    qsReleaseRequestMutex();
  });
  Sleep(100);
  EXPECT_FALSE(owned);
  release = true;
  holder.join();
  watcher.join();
  EXPECT_TRUE(owned);
  CloseHandle(first);
}

}  // namespace
