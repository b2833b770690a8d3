// The integration tests' common ground: requests through SnmpExtensionQuery
// as the host makes them, a private qssim with its registry entries, the
// agent's log read back from a position, and a watchdog that ends a test
// which hangs (a request can wait for the watcher for ever) after removing
// what the test made.
#ifndef QS_TESTS_INTEGRATION_INTEGRATION_FIXTURE_H
#define QS_TESTS_INTEGRATION_INTEGRATION_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kobj/kobj.h"
#include "platform/registry/registry.h"
#include "platform/snmp/snmp_api.h"
#include "reglib/vltrreg.h"
#include "tests/support/qssim_fixture.h"

namespace qsint {

const UINT kArc = QS_VENDOR_ENTERPRISE_ARC;
const UINT kApplIndex = kArc * 10000;

typedef std::vector<UINT> Oid;

inline Oid appl(UINT column, UINT index = kApplIndex) { return {1, 3, 6, 1, 2, 1, 27, 1, 1, column, index}; }
inline Oid rdbms(UINT table, UINT column, UINT index = kApplIndex) {
  return {1, 3, 6, 1, 2, 1, 39, 1, table, 1, column, index};
}
inline Oid qs(UINT table, UINT column) { return {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, table, 1, column}; }
inline Oid with(Oid oid, const Oid& more) {
  oid.insert(oid.end(), more.begin(), more.end());
  return oid;
}

struct Answer {
  AsnInteger32 status = -1;
  Oid name;
  BYTE type = 0;
  long long number = 0;
  std::string text;
  Oid object;
};

// One binding, one request, as the host sends it; the answer is copied out
// and freed as the host frees it.
inline Answer query(BYTE request, const Oid& oid) {
  RFC1157VarBind bind;
  memset(&bind, 0, sizeof bind);
  Oid ids = oid;
  AsnObjectIdentifier src = {static_cast<UINT>(ids.size()), ids.data()};
  SnmpUtilOidCpy(&bind.name, &src);
  bind.value.asnType = ASN_NULL;
  RFC1157VarBindList list = {&bind, 1};
  AsnInteger32 status = 0, index = 0;
  SnmpExtensionQuery(request, &list, &status, &index);
  Answer a;
  a.status = status;
  a.name.assign(bind.name.ids, bind.name.ids + bind.name.idLength);
  a.type = bind.value.asnType;
  if (a.type == ASN_INTEGER) {
    a.number = bind.value.asnValue.number;
  } else if (a.type == ASN_COUNTER32 || a.type == ASN_GAUGE32 || a.type == ASN_TIMETICKS) {
    a.number = bind.value.asnValue.counter;
  } else if (a.type == ASN_OCTETSTRING) {
    a.text.assign(reinterpret_cast<const char*>(bind.value.asnValue.string.stream), bind.value.asnValue.string.length);
  } else if (a.type == ASN_OBJECTIDENTIFIER) {
    a.object.assign(bind.value.asnValue.object.ids, bind.value.asnValue.object.ids + bind.value.asnValue.object.idLength);
  }
  SnmpUtilVarBindFree(&bind);
  return a;
}

inline long long getNumber(const Oid& oid) {
  Answer a = query(SNMP_PDU_GET, oid);
  EXPECT_EQ(0, a.status);
  return a.number;
}
inline std::string getText(const Oid& oid) {
  Answer a = query(SNMP_PDU_GET, oid);
  EXPECT_EQ(0, a.status);
  return a.text;
}

inline bool waitFor(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

// A request made on a thread of its own, as the host's request thread
// would; the test looks at whether and when it was answered. The state is
// shared, so a request that never returns outlives the test harmlessly.
struct PendingRequest {
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    Answer answer;
    std::chrono::steady_clock::time_point answeredAt;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  void start(BYTE request, const Oid& oid) {
    std::shared_ptr<State> s = state;
    std::thread([s, request, oid] {
      Answer a = query(request, oid);
      std::lock_guard<std::mutex> g(s->lock);
      s->answer = a;
      s->answeredAt = std::chrono::steady_clock::now();
      s->done = true;
      s->changed.notify_all();
    }).detach();
  }
  bool done() {
    std::lock_guard<std::mutex> g(state->lock);
    return state->done;
  }
  bool waitDone(int ms) {
    std::unique_lock<std::mutex> g(state->lock);
    return state->changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return state->done; });
  }
};

class IntegrationTest : public ::testing::Test {
 protected:
  // A test that has not ended by then is stuck: it is ended, cleaned up.
  static constexpr int kWatchdogSeconds = 90;

  void SetUp() override {
    dir_ = qssimTempDir("qsint");
    ASSERT_FALSE(dir_.empty());
    fixtureSetEnv("QS_REGISTRY", (dir_ + "/machine.db").c_str());
    fixtureSetEnv("QS_USER_REGISTRY", (dir_ + "/user.db").c_str());
    fixtureClearRegistry();
    // The default log directory C:\TMP, without the logs of an earlier test
    // where drive C is the system's.
    logDir_ = fixtureDriveC(dir_) + "/TMP";
    std::error_code ec;
    std::filesystem::create_directory(logDir_, ec);
    removeLogs();
    // One watcher tick of 10 ms lasts 1 ms: the refresh tick of 5 s takes
    // half a second. Tests that need other paces set it before the agent
    // starts (it is read once).
    fixtureSetEnv("QS_WATCHER_TICK_US", "1000");
    machine_ = fixtureLocalMachine();
    watchdog_ = std::thread([this] { watch(); });
  }

  void TearDown() override {
    {
      std::lock_guard<std::mutex> g(watchLock_);
      finished_ = true;
    }
    watchChanged_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    qssimStop(sim_);
    if (HasFailure()) showLogTail();
    removeLogs();
    fixtureClearRegistry();
    qssimRemoveDir(dir_);
  }

  // Starts qssim on a scenario with its registry entries.
  bool startServer(const std::string& tag, const std::string& scenario = qssimDemoScenario(),
                   const std::string& serverName = "qestra1") {
    serverName_ = serverName;
    if (!qssimStart(sim_, scenario, tag, {"--register"})) {
      ADD_FAILURE() << sim_.error;
      return false;
    }
    fixtureSetEnv("VELTRANODIR", sim_.installDir.c_str());
    // The SQL hosts source names this machine.
    std::string hosts = "VELTRANOSQLHOSTS=" + machine_;
    if (VltrRegSetEnv(HKEY_LOCAL_MACHINE, &hosts[0], 1) != 0) {
      ADD_FAILURE() << "cannot set VELTRANOSQLHOSTS";
      return false;
    }
    // Every line in the log, and a short refresh time for the watcher's
    // one-shot waits.
    return setAgentValue("DEBUG_LEVEL", "DEBUG") && setAgentValue("REFRESH_TIME", "5");
  }

  // A value of the agent's own registry key (read when the agent starts).
  static bool setAgentValue(const char* name, const std::string& value) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrano\\QsSnmpSubagent\\CurrentVersion\\Environment", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
      rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
      RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) ADD_FAILURE() << "cannot set the agent value " << name << ": " << rc;
    return rc == ERROR_SUCCESS;
  }

  // The host's start: time zero now, the trap event, the first view. A
  // FALSE start leaves no watcher, and every request would wait for it.
  bool startAgent() {
    timeZero_ = GetTickCount();
    AsnObjectIdentifier view = {0, nullptr};
    if (!SnmpExtensionInit(timeZero_, &trapEvent_, &view)) {
      ADD_FAILURE() << "SnmpExtensionInit returned FALSE";
      return false;
    }
    return true;
  }

  bool operStatusBecomes(long long status, UINT index = kApplIndex, int ms = 15000) {
    return waitFor([&] { return query(SNMP_PDU_GET, appl(6, index)).number == status; }, ms);
  }

  // ---- the agent's log ----
  std::string logPath() const { return logDir_ + "/qssnmp." + serverName_ + ".log"; }
  size_t logSize() const {
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(logPath(), ec);
    return ec ? 0 : static_cast<size_t>(size);
  }
  std::string logFrom(size_t from) const {
    std::ifstream in(logPath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits until text is in the log after from; its position, or npos.
  size_t waitForLog(const std::string& text, size_t from, int ms) {
    size_t at = std::string::npos;
    waitFor(
        [&] {
          at = logFrom(from).find(text);
          return at != std::string::npos;
        },
        ms);
    return at == std::string::npos ? at : from + at;
  }

  // The agent's current sysUpTime as the host computes it.
  DWORD upTime() const { return (GetTickCount() - timeZero_) / 10u; }

  // 1 when the server's memory is mapped into this process.
  bool serverMemoryMapped() const { return qssimMappedViews(sim_.prefix) > 0; }

  std::string dir_;
  std::string logDir_;   // C:\TMP
  std::string machine_;  // this machine's name in the SQL hosts source
  std::string serverName_ = "qestra1";
  QssimInstance sim_;
  DWORD timeZero_ = 0;
  HANDLE trapEvent_ = nullptr;

 private:
  void showLogTail() const {
    std::ifstream in(logPath(), std::ios::binary);
    std::deque<std::string> tail;
    for (std::string line; std::getline(in, line);) {
      tail.push_back(line);
      if (tail.size() > 80) tail.pop_front();
    }
    for (const std::string& line : tail) fprintf(stderr, "%s\n", line.c_str());
  }

  // The agent's logs in C:\TMP (qssnmp.<server>.log).
  void removeLogs() const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(logDir_, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.compare(0, 7, "qssnmp.") == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) {
        std::error_code e2;
        std::filesystem::remove(it->path(), e2);
      }
    }
  }

  void watch() {
    std::unique_lock<std::mutex> g(watchLock_);
    if (watchChanged_.wait_for(g, std::chrono::seconds(kWatchdogSeconds), [&] { return finished_; })) return;
    fprintf(stderr, "test still running after %d s: ended\n", kWatchdogSeconds);
    showLogTail();
    fixtureSignalChild(sim_.process, true);
    if (!sim_.prefix.empty())
      for (const std::string& n : qssimShmNames(sim_.prefix)) fixtureRemoveShared(n);
    qssimRemoveDir(dir_);
    if (!sim_.installDir.empty()) {
      qssimRemoveDir(sim_.installDir);
      std::remove((sim_.installDir + ".log").c_str());
    }
    fflush(nullptr);
    std::_Exit(1);
  }

  std::thread watchdog_;
  std::mutex watchLock_;
  std::condition_variable watchChanged_;
  bool finished_ = false;
};

}  // namespace qsint

#endif
