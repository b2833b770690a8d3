// The qssim helper's promise on Windows: a server never outlives its test
// process, however that process ends (the helper puts the server in a job
// that ends with the process's last handle), and the installation directory
// the dead process left goes at the next start.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/qssim_fixture.h"

namespace {

// In the death test's child: starts a server, notes its pid and directory,
// and ends at once, with no destructor or clean-up of the helper run.
void startAndVanish(const std::string& note) {
  static QssimInstance sim;
  if (!qssimStart(sim, qssimDemoScenario(), "Orphan")) TerminateProcess(GetCurrentProcess(), 1);
  {
    std::ofstream out(note);
    out << sim.pid << "\n" << sim.installDir << "\n";
  }
  TerminateProcess(GetCurrentProcess(), 42);
}

TEST(QssimFixtureWin32, TheServerEndsWithItsTestProcess) {
  // One name for both: the death test's child is another process.
  const std::string note = qssimTempFile("qsfixture-win32-note.txt");
  std::error_code ec;
  std::filesystem::remove(note, ec);
  EXPECT_EXIT(startAndVanish(note), ::testing::ExitedWithCode(42), "");

  long pid = 0;
  std::string dir;
  {
    std::ifstream in(note);
    in >> pid;
    std::getline(in >> std::ws, dir);
  }
  std::filesystem::remove(note, ec);
  ASSERT_GT(pid, 0) << "the child noted no server";
  bool alive = true;
  for (int i = 0; i < 500 && (alive = fixtureProcessAlive(pid)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(alive) << "the server outlived its test process";
  EXPECT_TRUE(std::filesystem::exists(dir, ec)) << dir;

  QssimInstance next;
  ASSERT_TRUE(qssimStart(next, qssimDemoScenario(), "Sweeper")) << next.error;
  EXPECT_FALSE(std::filesystem::exists(dir, ec)) << "left behind: " << dir;
  qssimStop(next);
}

}  // namespace
