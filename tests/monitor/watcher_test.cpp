// The watcher's timing: the start-up back-off and the choice of each wait.
#include <gtest/gtest.h>

#include <vector>

#include "agent/agent_config.h"
#include "agent/agent_state.h"
#include "agent/watcher.h"

namespace {

TEST(WatcherTest, StartupBackOffGrowsToFifteenMinutes) {
  LONG wait = 500;
  std::vector<LONG> seconds;
  for (LONG retries = 1; retries <= 8; retries++) {
    wait = qsNextInitWait(retries, wait);
    seconds.push_back(wait / 100);
  }
  EXPECT_EQ((std::vector<LONG>{5, 10, 30, 120, 600, 900, 900, 900}), seconds);
  // Far into the retries the product would overflow 32 bits; it stays capped.
  EXPECT_EQ(90000, qsNextInitWait(100000, 90000));
}

TEST(WatcherTest, OneShotWaitFallsBackToRefreshTime) {
  agentConfig.refreshTime = 10;
  timerValue = 300;
  timerFlag = 1;
  EXPECT_EQ(300, qsChooseWatcherWait());
  EXPECT_EQ(1000, qsChooseWatcherWait());
  EXPECT_EQ(1000, qsChooseWatcherWait());
  EXPECT_EQ(0, timerFlag);

  timerValue = 500;  // periodic: kept
  EXPECT_EQ(500, qsChooseWatcherWait());
  EXPECT_EQ(500, qsChooseWatcherWait());
}

TEST(WatcherTest, WaitsBelowOneTickNeverSpin) {
  struct {
    LONG timer, refreshSeconds, want;
  } cases[] = {{0, 10, 1000}, {-20, 3, 300}, {0, 0, 1000}, {0, -5, 1000}, {1, 10, 1}};
  for (const auto& c : cases) {
    agentConfig.refreshTime = c.refreshSeconds;
    timerValue = c.timer;
    timerFlag = 0;
    EXPECT_EQ(c.want, qsChooseWatcherWait()) << c.timer << " " << c.refreshSeconds;
  }
}

}  // namespace
