// One qssim per IPC prefix and per installation directory: a second one is
// refused and touches nothing of the first; one that crashed is replaced,
// and a clean stop removes everything the server made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/qssim_fixture.h"

// Drives real server processes and checks the exit codes, shared memory names and files they
// leave. The first test keeps one server running while two more try to take its prefix or its
// directory; the second crashes a server and starts another on the same prefix in a fresh
// directory. Both depend on QS_IPC_PREFIX in this process's environment, which the child processes
// inherit.
extern char** environ;

namespace {

constexpr int kExitInUse = 4;

// mkdtemp replaces the X characters inside tmpl itself, so the string returned is the path
// created; a failure gives an empty string.
std::string freshDir() {
  std::string tmpl = "/tmp/qssim-guard-" + std::to_string(getpid()) + "-XXXXXX";
  return mkdtemp(&tmpl[0]) ? tmpl : "";
}

// A directory that is missing or unreadable sets ec and counts as not empty, without an exception.
bool isEmptyDir(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::is_empty(dir, ec) && !ec;
}

TEST(QssimGuard, ASecondServerIsRefusedAndTheFirstKeepsServing) {
  QssimInstance first;
  ASSERT_TRUE(qssimStart(first, qssimDemoScenario(), "Guard")) << first.error;
  std::vector<std::string> names = qssimShmNames(first.prefix);
  ASSERT_FALSE(names.empty());

  // Same prefix, another directory.
  std::string other = freshDir();
  std::string out;
  EXPECT_EQ(qssimCommand({"run", "--scenario", qssimDemoScenario(), "--install-dir", other}, &out), kExitInUse) << out;
  EXPECT_NE(out.find("a running qssim (pid " + std::to_string(first.pid) + ") serves the IPC prefix \"" +
                     first.prefix + "\""),
            std::string::npos)
      << out;
  EXPECT_TRUE(isEmptyDir(other)) << "the refused server wrote into its directory";

  // Same directory, another prefix.
  std::string otherPrefix = first.prefix + "b";
  // The commands inherit this environment, so the other prefix is in force for one run only. The
  // first prefix is put back before anything is checked, because the later status call belongs to
  // the first server.
  setenv("QS_IPC_PREFIX", otherPrefix.c_str(), 1);
  int rc = qssimCommand({"run", "--scenario", qssimDemoScenario(), "--install-dir", first.installDir}, &out);
  setenv("QS_IPC_PREFIX", first.prefix.c_str(), 1);
  EXPECT_EQ(rc, kExitInUse) << out;
  EXPECT_NE(out.find("a running qssim serves the installation directory " + first.installDir), std::string::npos)
      << out;
  EXPECT_TRUE(qssimShmNames(otherPrefix).empty());

  // The first server still has every piece and answers.
  EXPECT_EQ(qssimShmNames(first.prefix), names);
  std::string reply;
  EXPECT_EQ(qssimCtl(first, {"status"}, &reply), 0) << reply;
  EXPECT_EQ(reply.rfind("OK running", 0), 0u) << reply;
  rmdir(other.c_str());
}

// Runs `qssim run` in the background with this process's QS_IPC_PREFIX.
pid_t spawnQssim(const std::string& dir) {
  std::vector<std::string> args = {qssimProgram(), "run", "--scenario", qssimDemoScenario(), "--install-dir", dir};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until posix_spawn has
  // returned.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 goes to a log beside the directory, not inside it, so the server's own directory
  // gets no extra file.
  posix_spawn_file_actions_addopen(&actions, 2, (dir + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number, and pid is unspecified after a failure, hence the reset
  // to -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(QssimGuard, ACrashedServerIsReplacedAndACleanStopLeavesNothing) {
  QssimInstance first;
  ASSERT_TRUE(qssimStart(first, qssimDemoScenario(), "GuardCrash")) << first.error;
  qssimCtl(first, {"crash"});
  ASSERT_TRUE(qssimWaitExit(first, 5000));
  ASSERT_FALSE(qssimShmNames(first.prefix).empty()) << "a crash leaves its memory behind";

  std::string dir = freshDir();
  pid_t second = spawnQssim(dir);
  ASSERT_GT(second, 0);
  bool up = false;
  // Polls until the control command answers: 200 tries with 50 ms pauses give the server at least
  // 10 seconds.
  for (int i = 0; i < 200 && !up; ++i) {
    std::string reply;
    up = qssimCommand({"ctl", "--install-dir", dir, "status"}, &reply) == 0 && reply.rfind("OK running", 0) == 0;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(up) << "the leftovers of a crashed server were not taken over";
  // The second server is a direct child, so waitpid yields its real status; death by an unhandled
  // SIGTERM would make WIFEXITED false.
  kill(second, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(qssimShmNames(first.prefix).empty()) << "a clean stop removes every name it made";
  struct stat st;
  EXPECT_NE(stat((dir + "/.qssim.ctl").c_str(), &st), 0) << "the control socket stays";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::remove(dir + ".log", ec);
}

}  // namespace
