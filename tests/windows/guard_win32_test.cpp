// The fault guard on Windows: an access violation inside a region comes back
// as the region's fault path, again and again and on two threads at once; a
// region inside a region is refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/guard/guard.h"

namespace {

// A page that faults on every read.
struct NoAccessPage {
  void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  ~NoAccessPage() { VirtualFree(page, 0, MEM_RELEASE); }
};

// Reads *p inside a region: 1 when the read came back as a fault, 0 when
// it completed, -1 when the region was refused. frame gets the fault's details.
int readGuarded(const volatile int* p, QsGuardFrame* frame) {
  if (!qsGuardEnter(frame)) return -1;
  volatile int faulted = 1;
  if (QS_GUARD_TRY(*frame)) {
    (void)*p;
    faulted = 0;
  }
  qsGuardLeave(frame);
  return faulted;
}

TEST(GuardWin32, FaultsComeBackToTheRegionEveryTime) {
  NoAccessPage bad;
  ASSERT_NE(nullptr, bad.page);
  int good = 7;
  for (int i = 0; i < 3; i++) {
    QsGuardFrame frame;
    ASSERT_EQ(1, readGuarded(static_cast<const volatile int*>(bad.page), &frame)) << "fault " << i + 1;
    EXPECT_EQ(static_cast<int>(EXCEPTION_ACCESS_VIOLATION), frame.signal);
    EXPECT_EQ(bad.page, frame.address);
    EXPECT_EQ(0, qsGuardActive());
    EXPECT_EQ(0, readGuarded(&good, &frame));  // and the guard still reads good memory
    EXPECT_EQ(0, frame.signal);
  }
}

TEST(GuardWin32, ManyFaultsOnTwoThreadsAtOnce) {
  NoAccessPage bad;
  std::atomic<int> caught{0};
  auto run = [&] {
    for (int i = 0; i < 2000; i++) {
      QsGuardFrame frame;
      if (readGuarded(static_cast<const volatile int*>(bad.page), &frame) == 1) caught++;
    }
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  EXPECT_EQ(4000, caught.load());
}

TEST(GuardWin32, NestingIsRefused) {
  QsGuardFrame outer, inner;
  ASSERT_EQ(1, qsGuardEnter(&outer));
  EXPECT_EQ(0, qsGuardEnter(&inner));
  EXPECT_EQ(1, qsGuardActive());
  qsGuardLeave(&inner);  // not the thread's region: nothing happens
  EXPECT_EQ(1, qsGuardActive());
  qsGuardLeave(&outer);
  EXPECT_EQ(0, qsGuardActive());
}

}  // namespace
