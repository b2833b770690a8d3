// The session and lock getters against a private qssim: the server's
// information block is made in the test process as start-up makes it, so a
// test calls the getters directly and changes the server with `qssim ctl`.
// The log goes to a file of the process that a test reads back.
#ifndef QS_TESTS_SESSION_ROWS_SESSION_FIXTURE_H
#define QS_TESTS_SESSION_ROWS_SESSION_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/session_index.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "tests/support/log_since.h"
#include "tests/support/qssim_fixture.h"
#include "tests/support/server_block.h"

namespace qssess {

const int kApplIndex = QS_APPL_INDEX(0);

class SessionRowsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qsFreeServerBlocks();
    qsResetGuardState();
    qsDropSessionIndex();
    qsSetSessionIndexEnabled(1);
    qssimStop(sim_);
  }

  // Starts qssim on the scenario and makes the server's block as start-up
  // does; the server is up afterwards.
  void startOn(const std::string& scenario) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = std::string("sess") + info->name();
    if (tag.size() > 24) tag.resize(24);
    ASSERT_TRUE(qssimStart(sim_, scenario, tag)) << sim_.error;
    logPath_ = processLog();
    qsTraceInit(logPath_.c_str(), LOG_DEBUG);
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(logPath_, ec);
    logStart_ = ec ? 0 : static_cast<size_t>(size);
    std::string config = sim_.installDir + "/etc/qsconfig.qestra1";
    ASSERT_EQ(1, qsNewServer("qestra1", 0, 0x0C000000u, sim_.installDir.c_str(), config.c_str(), "",
                             "VELTRANO-Qestra Version 7.23.TC1", 0));
    ASSERT_EQ(QS_STATUS_UP, currentSib->status);
  }
  void startOnJson(const std::string& json) { startOn(qssimWriteScenario(json, "sessions")); }

  std::string ctl(const std::vector<std::string>& words) {
    std::string reply;
    EXPECT_EQ(0, qssimCtl(sim_, words, &reply)) << reply;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == ' ')) reply.pop_back();
    return reply.compare(0, 3, "OK ") == 0 ? reply.substr(3) : reply;
  }

  SnmpTableEntry& entry(int type) { return currentSib->snmpTable[type]; }

  static const char* processLog() {
    static std::string path;
    if (path.empty()) {
      path = qssimTempFile("qs-session-test-" + std::to_string(fixtureProcessId()) + ".log");
      atexit([] { std::remove(processLog()); });
    }
    return path.c_str();
  }
  std::string log() const { return qsLogSince(logPath_, logStart_); }
  int logCount(const std::string& what) const { return qsCountText(log(), what); }

  QssimInstance sim_;
  std::string logPath_;
  size_t logStart_ = 0;
};

// A session row as an exact GET asks for it (zeroed first, so stale bytes
// of an earlier row cannot pass for an answer).
inline bool sessionRow(int sessionId, qsSessionRow& row, int searchType = SEARCH_EXACT) {
  memset(&row, 0, sizeof row);
  return QsGetSessionRow(kApplIndex, sessionId, searchType, &row) == 1;
}
inline bool lockRow(int sessionId, int lockNumber, qsLockRow& row, int searchType = SEARCH_EXACT) {
  memset(&row, 0, sizeof row);
  return QsGetLockRow(kApplIndex, sessionId, lockNumber, searchType, &row) == 1;
}

}  // namespace qssess

#endif
