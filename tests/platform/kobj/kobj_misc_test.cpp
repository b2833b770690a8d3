// Threads, ids, the tick counter and its wrap.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "kobj_fixture.h"

namespace {

struct ThreadArgs {
  std::atomic<DWORD> seenId{0};
  HANDLE go = nullptr;
};

DWORD qsThreadBody(LPVOID parameter) {
  ThreadArgs* args = static_cast<ThreadArgs*>(parameter);
  args->seenId = GetCurrentThreadId();
  WaitForSingleObject(args->go, INFINITE);
  return 7;
}

TEST_F(KobjTest, ThreadHandleWaitsForItsEnd) {
  ThreadArgs args;
  args.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, qsThreadBody, &args, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(args.seenId.load(), id);
  SetEvent(args.go);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(t));
  CloseHandle(args.go);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST_F(KobjTest, TickCountWrapsWithOffset) {
  qsSetTickOffset(0);
  DWORD raw = GetTickCount();
  // Put the counter 30 ms before the wrap.
  qsSetTickOffset(0xFFFFFFFFu - raw - 30u);
  DWORD before = GetTickCount();
  EXPECT_GE(before, 0xFFFFFFFFu - 40u);
  Sleep(100);
  DWORD after = GetTickCount();
  EXPECT_LT(after, before) << "the counter did not wrap";
  DWORD elapsed = after - before;  // unsigned 32-bit difference across the wrap
  EXPECT_GE(elapsed, 100u);
  EXPECT_LT(elapsed, 60000u);
  qsSetTickOffset(0);
}

// The setting is read on the first tick, so it is checked in a fresh process
// (the threadsafe death-test style starts the test program anew).
TEST(KobjTickSetting, OffsetFromSettingIsReadOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QS_TICK_OFFSET", "0xFFFFFF00", 1);
        DWORD withOffset = GetTickCount();
        setenv("QS_TICK_OFFSET", "0", 1);  // later changes are not seen
        DWORD again = GetTickCount();
        qsSetTickOffset(0);
        DWORD plain = GetTickCount();
        DWORD offset = withOffset - plain;
        bool ok = offset >= 0xFFFFFF00u - 1000u && offset <= 0xFFFFFF00u && again - withOffset < 1000u;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(KobjTest, LastErrorIsPerThread) {
  SetLastError(1234);
  DWORD other = 99;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
