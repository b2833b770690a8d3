// Mutex ownership, recursion, release by a non-owner, and abandonment by a
// process that is killed while it holds the mutex.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "kobj_fixture.h"

namespace {

TEST_F(KobjTest, MutexOwnershipAndRecursion) {
  for (const char* name : {static_cast<const char*>(nullptr), "QSSNMP_Mutex"}) {
    SCOPED_TRACE(name == nullptr ? "unnamed" : name);
    HANDLE m = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner takes it again
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);

    // Another thread neither gets it nor may release it.
    DWORD otherWait = 0, otherError = 0;
    BOOL otherRelease = TRUE;
    std::thread([&] {
      otherWait = WaitForSingleObject(m, 0);
      otherRelease = ReleaseMutex(m);
      otherError = GetLastError();
    }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));

    // Three acquisitions, three releases; the fourth release is refused.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    // Now free: another thread takes it.
    std::thread([&] {
      otherWait = WaitForSingleObject(m, 0);
      ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(m));
  }
}

TEST_F(KobjTest, MutexWaitTimesOutOnTime) {
  HANDLE m = CreateMutexA(nullptr, TRUE, "COMMON_MUTEX");
  ASSERT_NE(m, nullptr);
  DWORD result = 0;
  double elapsed = 0;
  std::thread([&] {
    double start = qsNowMs();
    result = WaitForSingleObject(m, 100);
    elapsed = qsNowMs() - start;
  }).join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_GE(elapsed, 100.0);
  ReleaseMutex(m);
  CloseHandle(m);
}

struct HoldArgs {
  int readyPipe;
};

int qsHoldMutexForever(void* argument) {
  HoldArgs* args = static_cast<HoldArgs*>(argument);
  HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "COMMON_MUTEX");
  if (m == nullptr) return 10;
  if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 11;
  WaitForSingleObject(m, INFINITE);  // held twice: abandonment ends all of it
  char c = 'h';
  if (write(args->readyPipe, &c, 1) != 1) return 12;
  for (;;) pause();
}

TEST_F(KobjTest, MutexHeldByKilledProcessIsAbandoned) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "COMMON_MUTEX");
  ASSERT_NE(m, nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  HoldArgs args = {fds[1]};
  pid_t child = forkChild(qsHoldMutexForever, &args);
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1) << "the child did not take the mutex";
  close(fds[0]);
  close(fds[1]);

  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  kill(child, SIGKILL);
  EXPECT_EQ(waitChild(child), -1);

  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
  // The new owner holds it once and it behaves as a normal mutex again.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
  }).join();
  CloseHandle(m);
}

TEST_F(KobjTest, MutexOfEndedThreadIsAbandoned) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

}  // namespace
