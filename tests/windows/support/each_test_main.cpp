// A GoogleTest main that runs every test in a process of its own, as CTest
// runs each test of the Linux suite: the agent's state lives for the life of
// the process, and on Windows the server's names are the same for every
// test, so a test must not meet what the one before it left in the agent.
// One wine start runs them all; each test is this program started again
// with a filter naming it. A filter with a positive part (picked by hand)
// runs the chosen tests here, in one process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixture_host.h"

namespace {

const char kChildMark[] = "QS_TEST_ONE_PER_PROCESS";

std::string selfPath() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n <= MAX_PATH ? std::string(path, n) : "";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string filter = testing::GTEST_FLAG(filter);
  const char* mark = std::getenv(kChildMark);
  if ((mark != nullptr && mark[0] != '\0') || (!filter.empty() && filter != "*" && filter[0] != '-'))
    return RUN_ALL_TESTS();
  std::string excluded = filter.empty() || filter[0] != '-' ? "" : filter;
  fixtureSetEnv(kChildMark, "1");
  std::vector<std::string> failed;
  int ran = 0, skipped = 0;
  const testing::UnitTest* all = testing::UnitTest::GetInstance();
  for (int i = 0; i < all->total_test_suite_count(); ++i) {
    const testing::TestSuite* suite = all->GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j) {
      std::string name = std::string(suite->name()) + "." + suite->GetTestInfo(j)->name();
      if (name.find("DISABLED_") != std::string::npos) continue;
      std::string out;
      int rc = fixtureRun({selfPath(), "--gtest_filter=" + name + excluded}, out);
      if (out.find("[ RUN      ]") == std::string::npos) continue;  // excluded by the filter
      std::fputs(out.c_str(), stdout);
      std::fflush(stdout);
      ++ran;
      if (out.find("[  SKIPPED ]") != std::string::npos) ++skipped;
      if (rc != 0) failed.push_back(name);
    }
  }
  std::printf("[==========] %d tests ran, each in a process of its own: %d passed, %d skipped, %zu failed\n", ran,
              ran - skipped - static_cast<int>(failed.size()), skipped, failed.size());
  for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  return failed.empty() ? 0 : 1;
}
