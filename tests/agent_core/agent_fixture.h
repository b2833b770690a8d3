// Shared set-up for the agent-core tests: a private IPC prefix per test, the
// two request mutexes made and released as the watcher leaves them after its
// start-up, the watcher marked ready, and a process-wide debug log whose
// lines a test can read back from a mark (standard error is left where it
// was).
#ifndef QS_TESTS_AGENT_CORE_AGENT_FIXTURE_H
#define QS_TESTS_AGENT_CORE_AGENT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "agent/agent_state.h"
#include "agent/common_objects.h"
#include "platform/kobj/kobj.h"
#include "platform/os/env.h"
#include "qssnmpapi/qstrace.h"

namespace qstest {

// The log of the whole test process; it is opened once and never moves.
inline const std::string& logPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qsagentcore." + std::to_string(GetCurrentProcessId()) + ".log")).string();
  return path;
}

inline void startLog() {
  static bool started = false;
  if (started) return;
  started = true;
  // Opening the log points standard error at it; point it back, so the
  // sanitizers' and the test framework's reports stay visible.
  int savedStderr = dup(STDERR_FILENO);
  qsTraceInit(logPath().c_str(), LOG_DEBUG);
  qsTrace(LOG_DEBUG, "test log");
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  atexit([] { unlink(logPath().c_str()); });
}

inline std::streamoff logMark() {
  std::ifstream in(logPath(), std::ios::binary | std::ios::ate);
  return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

inline std::string logSince(std::streamoff mark) {
  std::ifstream in(logPath(), std::ios::binary);
  in.seekg(mark);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline const char* const kNamedObjects[] = {"COMMON_MUTEX", "QSSNMP_Mutex", "QSSNMP_EVENT1", "NOTIFY_SNMP_EVENT"};

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    std::string prefix = "qsac" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
    qsPutEnv(("QS_IPC_PREFIX=" + prefix).c_str());
    startLog();
    viewCounter = 0;
    ASSERT_EQ(CreateCommonMutex(), 1);
    ASSERT_EQ(qsCreateRequestMutex(), 1);
    qsReleaseRequestMutex();
    ReleaseCommonMutex();
    qsSignalWatcherReady();
  }
  void TearDown() override {
    for (HANDLE* h : {&commonMutex, &qssnmpMutex, &shmEvent, &trapEvent}) {
      if (*h != nullptr) CloseHandle(*h);
      *h = nullptr;
    }
    for (const char* name : kNamedObjects) qsRemoveNamedObject(name);
    qsSetTickOffset(0);
  }
};

}  // namespace qstest

#endif
