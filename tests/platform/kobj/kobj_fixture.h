// A fixture that gives each test its own IPC prefix and removes every
// shared-memory object under that prefix afterwards, also when it fails.
#ifndef QS_TESTS_KOBJ_FIXTURE_H
#define QS_TESTS_KOBJ_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "platform/kobj/kobj.h"

class KobjTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The /dev/shm path of a named object under this test's prefix.
  std::string shmPath(const char* name) const;

  // Forks a child that runs body and exits with its result (0-255).
  pid_t forkChild(int (*body)(void*), void* argument);
  // Waits for a child and returns its exit status, or -1 if it did not exit.
  int waitChild(pid_t pid);

  std::string prefix_;
};

// Milliseconds on the monotonic clock.
double qsNowMs();

#endif
