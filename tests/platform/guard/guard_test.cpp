// The fault guard: faults inside a region come back as the fault path, also
// many times on several threads; faults outside a region still end the process.
#include "platform/guard/guard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// A page that faults on every access. It stays reserved (PROT_NONE) rather
// than unmapped, so that no later mapping (a thread stack, a signal stack)
// can land on it while the test runs.
char* qsUnmappedPage() {
  static char* page = nullptr;
  if (page == nullptr) {
    void* p = mmap(nullptr, sysconf(_SC_PAGESIZE), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    page = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  return page;
}

// One guarded read: 1 and the byte when it could be read, 0 after a fault.
int qsGuardedRead(const char* address, char* out, QsGuardFrame* frame) {
  volatile int ok = 0;
  if (!qsGuardEnter(frame)) return -1;
  if (QS_GUARD_TRY(*frame)) {
    *out = *const_cast<const volatile char*>(address);
    ok = 1;
  }
  qsGuardLeave(frame);
  return ok;
}

TEST(Guard, FaultInRegionComesBackAsFaultPath) {
  char* page = qsUnmappedPage();
  ASSERT_NE(page, nullptr);
  QsGuardFrame frame;
  char byte = 'x';
  EXPECT_EQ(qsGuardedRead(page + 17, &byte, &frame), 0);
  EXPECT_EQ(frame.signal, SIGSEGV);
  EXPECT_EQ(frame.address, page + 17);
  EXPECT_EQ(byte, 'x');
  EXPECT_FALSE(qsGuardActive());

  // A good read in a region runs to its end.
  static const char good = 'g';
  EXPECT_EQ(qsGuardedRead(&good, &byte, &frame), 1);
  EXPECT_EQ(frame.signal, 0);
  EXPECT_EQ(byte, 'g');
}

TEST(Guard, BusErrorInRegionIsCaught) {
  // A mapping past the end of its file gives SIGBUS on access.
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  long size = sysconf(_SC_PAGESIZE);
  void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fileno(f), 0);
  ASSERT_NE(p, MAP_FAILED);
  QsGuardFrame frame;
  char byte = 0;
  EXPECT_EQ(qsGuardedRead(static_cast<char*>(p), &byte, &frame), 0);
  EXPECT_EQ(frame.signal, SIGBUS);
  munmap(p, size);
  fclose(f);
}

// The region's start saves no signal mask; after a fault the thread has the
// mask it faulted with: the fault signals unblocked (a second fault is
// caught too), a signal the thread had blocked still blocked.
TEST(Guard, FaultPathPutsBackTheThreadsMask) {
  char* page = qsUnmappedPage();
  ASSERT_NE(page, nullptr);
  sigset_t before, blocked, now;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  for (int round = 0; round < 2; round++) {
    QsGuardFrame frame;
    char byte = 0;
    EXPECT_EQ(qsGuardedRead(page, &byte, &frame), 0);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
    EXPECT_EQ(sigismember(&now, SIGSEGV), 0);
    EXPECT_EQ(sigismember(&now, SIGBUS), 0);
    EXPECT_EQ(sigismember(&now, SIGUSR1), 1);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(Guard, NestingIsRefused) {
  QsGuardFrame outer, inner;
  ASSERT_TRUE(qsGuardEnter(&outer));
  EXPECT_TRUE(qsGuardActive());
  EXPECT_FALSE(qsGuardEnter(&inner));
  qsGuardLeave(&inner);  // not the thread's region: no effect
  EXPECT_TRUE(qsGuardActive());
  // Another thread has a region of its own.
  std::thread([] {
    QsGuardFrame other;
    EXPECT_FALSE(qsGuardActive());
    EXPECT_TRUE(qsGuardEnter(&other));
    qsGuardLeave(&other);
  }).join();
  qsGuardLeave(&outer);
  EXPECT_FALSE(qsGuardActive());
  EXPECT_TRUE(qsGuardEnter(&inner));
  qsGuardLeave(&inner);
}

TEST(Guard, ManyFaultsOnTwoThreadsAtOnce) {
  char* page = qsUnmappedPage();
  ASSERT_NE(page, nullptr);
  std::atomic<int> caught[2] = {{0}, {0}};
  auto loop = [&](int which) {
    QsGuardFrame frame;
    char byte = 0;
    for (int i = 0; i < 10000; ++i) {
      if (qsGuardedRead(page + which, &byte, &frame) == 0 && frame.signal == SIGSEGV) ++caught[which];
    }
  };
  std::thread a(loop, 0), b(loop, 1);
  a.join();
  b.join();
  EXPECT_EQ(caught[0].load(), 10000);
  EXPECT_EQ(caught[1].load(), 10000);
}

// A region that recurses without end: the handler still runs, on the
// thread's alternate signal stack.
volatile int qsRecursionLimit = 1 << 30;  // never reached: the stack ends first

int qsRecurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (depth >= qsRecursionLimit) return pad[0];
  return qsRecurse(depth + 1) + pad[0];
}

TEST(Guard, StackOverflowInRegionIsCaught) {
  int result = -1;
  std::thread([&] {
    QsGuardFrame frame;
    ASSERT_TRUE(qsGuardEnter(&frame));
    if (QS_GUARD_TRY(frame)) {
      qsRecurse(0);
    }
    result = frame.signal;
    qsGuardLeave(&frame);
  }).join();
  EXPECT_EQ(result, SIGSEGV);
}

using GuardDeathTest = ::testing::Test;

TEST(GuardDeathTest, FaultOutsideRegionStillCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char* page = qsUnmappedPage();
  ASSERT_NE(page, nullptr);
  // With the handler installed and a region used and left before.
  EXPECT_EXIT(
      {
        QsGuardFrame frame;
        char byte = 0;
        qsGuardedRead(page, &byte, &frame);
        byte = *const_cast<volatile char*>(page);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // A fault on a thread without a region while another thread is in one.
  EXPECT_EXIT(
      {
        QsGuardFrame frame;
        qsGuardEnter(&frame);
        std::thread([page] { (void)*const_cast<volatile char*>(page); }).join();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // A SIGSEGV sent by another process is not a fault of the region.
  EXPECT_EXIT(
      {
        QsGuardFrame frame;
        qsGuardEnter(&frame);
        if (QS_GUARD_TRY(frame)) raise(SIGSEGV);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
