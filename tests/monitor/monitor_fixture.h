// A small stand-in for the server's shared memory, built in the test
// process: one segment of one piece with the segment header, the resident
// header, the root record and the few records the monitoring core reads.
// The test writes through its own view; the agent maps the piece at the
// base as it would the server's.
#ifndef QS_TESTS_MONITOR_MONITOR_FIXTURE_H
#define QS_TESTS_MONITOR_MONITOR_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "platform/fmap/fmap.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "tests/support/log_since.h"
#include "tests/support/server_block.h"
#include "tests/support/test_env.h"

namespace qstest {

constexpr uint32_t kBase = 0x0C000000u;
constexpr uint32_t kSize = 0x10000u;
constexpr uint32_t kRoot = 0x1000u;
constexpr uint32_t kProcess = 0xe000u;
constexpr uint32_t kNetwork = 0xe800u;
constexpr uint32_t kListen = 0xe900u;
constexpr uint32_t kRecovery = 0xea00u;
constexpr uint32_t kDss = 0xeb00u;
constexpr uint32_t kUnmappable = 0x1000u;  // no process maps page 1

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    prefix_ = std::string("h8m") + std::to_string(GetCurrentProcessId()) + "_" + info->name();
    for (char& c : prefix_)
      if (!isalnum((unsigned char)c) && c != '_') c = '_';
    if (prefix_.size() > 60) prefix_.resize(60);
    qsTestSetEnv("QS_IPC_PREFIX", prefix_.c_str());
    dir_ = qsTestMakeTempDir("h8mon");
    ASSERT_FALSE(dir_.empty());
    makeDir(dir_ + "/etc");
    // The log opens its file once per process: every test of the process
    // shares one file and reads what was written after its start.
    logPath_ = processLog();
    qsTraceInit(logPath_.c_str(), LOG_DEBUG);
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(logPath_, ec);
    logStart_ = ec ? 0 : (size_t)size;
  }

  void TearDown() override {
    qsFreeServerBlocks();
    qsResetGuardState();
    unpublish();
    qsTestRemoveTree(dir_);
  }

  // Lays out a valid server memory of mode `mode` whose main thread is this
  // process, and publishes it as the first piece of server 0.
  void publish(int16_t mode = SHM_MODE_ONLINE, int serverNum = 0) {
    char name[32];
    ntShmPieceName(ntShmFirstKey(serverNum), name, sizeof name);
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name);
    ASSERT_NE(nullptr, mapping_);
    view_ = static_cast<char*>(MapViewOfFileEx(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0, nullptr));
    ASSERT_NE(nullptr, view_);
    memset(view_, 0, kSize);
    qsShmPut32(view_, SEGHDR_PIECE_KEYS, (uint32_t)-1);
    qsShmPut32(view_, SEGHDR_SIZE, kSize);
    qsShmPut32(view_, SEGHDR_PIECE_SIZE, kSize);
    qsShmPut32(view_, SEGHDR_MAP_ADDR, kBase);
    qsShmPut32(view_, SEGHDR_NEXT_KEY, (uint32_t)SHM_NO_NEXT_KEY);
    char* res = view_ + qsResidentHeaderOffset(kSize);
    qsShmPut16(res, RESHDR_MAGIC, RESHDR_MAGIC_VALUE);
    qsShmPut16(res, RESHDR_SEGMENTS, 1);
    qsShmPut32(res, RESHDR_RESIDENT_SIZE, 4096 * 1024);
    qsShmPut32(res, RESHDR_VIRTUAL_SIZE, 8192 * 1024);
    qsShmPut32(res, RESHDR_MESSAGE_SIZE, 512 * 1024);
    qsShmPut32(res, RESHDR_PIECE_SIZE, kSize);
    qsShmPut32(res, RESHDR_ROOT_ADDR, kBase + kRoot);
    qsShmPut32(root(), ROOT_PROCESS_ADDR, kBase + kProcess);
    qsShmPut32(root(), ROOT_NETWORK_ADDR, kBase + kNetwork);
    qsShmPut32(rec(kNetwork), NET_LISTEN_ADDR, kBase + kListen);
    qsShmPut32(root(), ROOT_RECOVERY_ADDR, kBase + kRecovery);
    qsShmPut32(rec(kProcess), PROC_MAIN_THREAD, (uint32_t)GetCurrentProcessId());
    setMode(mode);
  }

  void unpublish() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseFileMapping(mapping_);
    view_ = nullptr;
    mapping_ = nullptr;
  }

  char* rec(uint32_t offset) { return view_ + offset; }
  char* root() { return rec(kRoot); }
  void setMode(int16_t mode) { qsShmPut16(root(), ROOT_MODE, (uint16_t)mode); }

  // Creates the SIB of server 0 as start-up does.
  void newServer(const char* name = "qsim1", int lingerMinutes = 15) {
    std::string config = dir_ + "/etc/qsconfig";
    ASSERT_EQ(1, qsNewServer(name, 0, kBase, dir_.c_str(), config.c_str(), "", "VELTRANO-Qestra Version 7.23.TC1",
                             lingerMinutes));
  }

  SIB* sib() { return currentSib; }
  SnmpTableEntry& entry(int type) { return currentSib->snmpTable[type]; }

  // A directory of the test's own, mode aside (the tests only need it to be
  // there).
  static void makeDir(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
  }

  // Plain storage, so the file can still be named when the process ends.
  static const char* processLog() {
    static char path[512] = "";
    if (path[0] == '\0') {
      std::error_code ec;
      std::string file = (std::filesystem::temp_directory_path(ec) /
                          ("qs-monitor-test-" + std::to_string(GetCurrentProcessId()) + ".log")).string();
      snprintf(path, sizeof path, "%s", file.c_str());
      atexit([] { remove(processLog()); });
    }
    return path;
  }

  std::string log() const { return qsLogSince(logPath_, logStart_); }
  static int count(const std::string& text, const std::string& what) { return qsCountText(text, what); }
  int logCount(const std::string& what) const { return count(log(), what); }

  std::string prefix_;
  std::string dir_;
  std::string logPath_;
  size_t logStart_ = 0;
  HANDLE mapping_ = nullptr;
  char* view_ = nullptr;
};

}  // namespace qstest

#endif
