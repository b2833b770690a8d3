/*
 * Keeps the named objects of one test apart through a prefix in the environment, which forked
 * children inherit, and sweeps /dev/shm for that prefix at the end.
 */
#include "kobj_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

void KobjTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  prefix_ = std::string("tk") + std::to_string(getpid()) + "-" + info->name();
  // The cut takes the end of the test name; the process id in front survives.
  if (prefix_.size() > 60) prefix_.resize(60);
  setenv("QS_IPC_PREFIX", prefix_.c_str(), 1);
}

void KobjTest::TearDown() {
  // The dot keeps prefix tk12-Foo from matching objects of tk12-FooBar.
  std::string start = prefix_ + ".";
  DIR* dir = opendir("/dev/shm");
  if (dir != nullptr) {
    while (struct dirent* e = readdir(dir)) {
      if (std::string(e->d_name).rfind(start, 0) == 0) unlink((std::string("/dev/shm/") + e->d_name).c_str());
    }
    closedir(dir);
  }
  unsetenv("QS_IPC_PREFIX");
}

std::string KobjTest::shmPath(const char* name) const { return "/dev/shm/" + prefix_ + "." + name; }

pid_t KobjTest::forkChild(int (*body)(void*), void* argument) {
  pid_t pid = fork();
  // _exit keeps the child from returning into the test run.
  if (pid == 0) _exit(body(argument));
  return pid;
}

int KobjTest::waitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double qsNowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}
