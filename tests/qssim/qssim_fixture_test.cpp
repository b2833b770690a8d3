// The test helper's promise: a server never outlives its test process, and
// what a killed test process leaves behind does not pile up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/qssim_fixture.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// What a test process that dies without its clean-up reports of its server.
struct Orphaned {
  pid_t testProcess = -1;
  QssimInstance sim;  // prefix and installation directory, for the clean-up
  pid_t server = -1;
};

// Forks a test process that starts a server, runs ctl words against it and
// then dies at once, skipping every destructor.
void runAndDie(Orphaned& o, const std::string& tag, const std::vector<std::string>& words) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  o.testProcess = fork();
  ASSERT_GE(o.testProcess, 0);
  if (o.testProcess == 0) {
    close(fds[0]);
    QssimInstance* sim = new QssimInstance;  // never deleted: the process dies first
    if (!qssimStart(*sim, qssimDemoScenario(), tag)) _exit(1);
    if (!words.empty() && qssimCtl(*sim, words) != 0) _exit(1);
    if (!words.empty() && words[0] == "crash" && !qssimWaitExit(*sim, 5000)) _exit(1);
    std::string line = std::to_string(sim->pid) + " " + sim->prefix + " " + sim->installDir + "\n";
    if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  char buf[512] = "";
  ssize_t got = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = -1;
  ASSERT_EQ(waitpid(o.testProcess, &status, 0), o.testProcess);
  ASSERT_GT(got, 0) << "the test process could not start its server";
  char prefix[256], dir[256];
  int server = 0;
  ASSERT_EQ(std::sscanf(buf, "%d %255s %255s", &server, prefix, dir), 3);
  o.server = server;
  o.sim.prefix = prefix;
  o.sim.installDir = dir;
}

class QssimFixture : public ::testing::Test {
 protected:
  // Orphans come to this process, so their end can be waited for.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override {
    if (o.server > 0 && kill(o.server, SIGKILL) == 0) waitpid(o.server, nullptr, 0);
    qssimStop(o.sim);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  Orphaned o;
};

TEST_F(QssimFixture, TheServerStopsCleanlyWhenItsTestProcessDies) {
  runAndDie(o, "Orphan", {});
  int status = -1;
  pid_t done = 0;
  for (int i = 0; i < 500 && done == 0; ++i) {
    done = waitpid(o.server, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(done, o.server) << "the server outlived its test process";
  o.server = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stopped by its signal handler, status " << status;
  EXPECT_TRUE(qssimShmNames(o.sim.prefix).empty());
  EXPECT_FALSE(exists(o.sim.installDir + "/etc/.infos.qestra1"));
  EXPECT_FALSE(exists(o.sim.installDir + "/.qssim.ctl"));
}

TEST_F(QssimFixture, TheNextStartSweepsWhatAKilledTestProcessLeft) {
  runAndDie(o, "Crashed", {"crash"});  // the crashed server's memory stays behind
  o.server = -1;
  ASSERT_FALSE(qssimShmNames(o.sim.prefix).empty());
  ASSERT_TRUE(exists(o.sim.installDir));
  QssimInstance mine;
  ASSERT_TRUE(qssimStart(mine, qssimDemoScenario(), "Sweeper")) << mine.error;
  EXPECT_TRUE(qssimShmNames(o.sim.prefix).empty());
  EXPECT_FALSE(exists(o.sim.installDir));
  EXPECT_FALSE(exists(o.sim.installDir + ".log"));
  EXPECT_FALSE(qssimShmNames(mine.prefix).empty()) << "names of live processes stay";
}

}  // namespace
