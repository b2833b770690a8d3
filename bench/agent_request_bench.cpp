// The agent's request path against a running qssim, through libqssnmp.so's
// entry points as the host calls them: single GETs and a whole GET-NEXT
// walk. One server and one agent serve the whole run (the library's state
// lives as long as the process); main sets them up before the benchmarks
// and removes what they made afterwards.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/kobj/kobj.h"
#include "platform/registry/registry.h"
#include "platform/snmp/snmp_api.h"
#include "reglib/vltrreg.h"
#include "tests/support/agent_key.h"
#include "tests/support/qssim_fixture.h"

namespace {

const UINT kArc = QS_VENDOR_ENTERPRISE_ARC;
const UINT kApplIndex = kArc * 10000;  // the demo server, number 0

typedef std::vector<UINT> Oid;

const Oid kApplName = {1, 3, 6, 1, 2, 1, 27, 1, 1, 2, kApplIndex};
const Oid kServerThreads = {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, 1, 1, 4, kApplIndex};
const Oid kWalkStart = {1, 3, 6, 1, 2, 1, 27};
const Oid kEndOfMib = {1, 3, 6, 1, 4, 1, kArc, 1, 2};

// A one-binding request as the host builds it: its own copy of the name,
// a NULL value; the answer replaces both.
struct Request {
  RFC1157VarBind bind;
  RFC1157VarBindList list;
  explicit Request(const Oid& oid) {
    memset(&bind, 0, sizeof bind);
    setName(oid);
    list = {&bind, 1};
  }
  ~Request() { SnmpUtilVarBindFree(&bind); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  void setName(const Oid& oid) {
    SnmpUtilVarBindFree(&bind);
    AsnObjectIdentifier src = {static_cast<UINT>(oid.size()), const_cast<UINT*>(oid.data())};
    SnmpUtilOidCpy(&bind.name, &src);
    bind.value.asnType = ASN_NULL;
  }
  AsnInteger32 send(BYTE type) {
    AsnInteger32 status = 0, index = 0;
    SnmpExtensionQuery(type, &list, &status, &index);
    return status;
  }
  bool nameIs(const Oid& oid) const {
    return bind.name.idLength == oid.size() && memcmp(bind.name.ids, oid.data(), oid.size() * sizeof(UINT)) == 0;
  }
};

// ---- the benchmarks ---------------------------------------------------------

void getEach(benchmark::State& state, const Oid& oid) {
  for (auto _ : state) {
    Request r(oid);
    AsnInteger32 status = r.send(SNMP_PDU_GET);
    if (status != SNMP_ERRORSTATUS_NOERROR) {
      state.SkipWithError("the GET failed");
      break;
    }
    benchmark::DoNotOptimize(r.bind.value.asnValue.number);
  }
}

void BM_GetApplName(benchmark::State& state) { getEach(state, kApplName); }
BENCHMARK(BM_GetApplName);

void BM_GetServerThreads(benchmark::State& state) { getEach(state, kServerThreads); }
BENCHMARK(BM_GetServerThreads);

// Every served object from the applTable to the end of the private MIB, as
// a manager's walk sends them: each request carries the last answer's name.
void BM_WalkAll(benchmark::State& state) {
  int64_t bindings = 0;
  int64_t perWalk = 0;
  for (auto _ : state) {
    Request r(kWalkStart);
    int64_t n = 0;
    for (;;) {
      if (r.send(SNMP_PDU_GETNEXT) != SNMP_ERRORSTATUS_NOERROR) {
        state.SkipWithError("a GET-NEXT failed");
        return;
      }
      if (r.nameIs(kEndOfMib)) break;
      ++n;
      // The value is the host's to drop; the name goes on.
      SnmpUtilAsnAnyFree(&r.bind.value);
      r.bind.value.asnType = ASN_NULL;
    }
    bindings += n;
    perWalk = n;
  }
  state.counters["bindings"] = benchmark::Counter(static_cast<double>(perWalk));
  state.counters["bindings/s"] = benchmark::Counter(static_cast<double>(bindings), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAll)->Unit(benchmark::kMillisecond);

// Names spread over the whole MIB as a manager's GET of 20 bindings asks
// them: every twentieth name of a walk, as bench/e2e_compare.py picks its
// GET of 20. Each binding is one request, as the host asks the library.
std::vector<Oid> spreadNames(size_t count) {
  std::vector<Oid> walked;
  Request r(kWalkStart);
  while (r.send(SNMP_PDU_GETNEXT) == SNMP_ERRORSTATUS_NOERROR && !r.nameIs(kEndOfMib)) {
    walked.emplace_back(r.bind.name.ids, r.bind.name.ids + r.bind.name.idLength);
    SnmpUtilAsnAnyFree(&r.bind.value);
    r.bind.value.asnType = ASN_NULL;
  }
  std::vector<Oid> names;
  size_t step = walked.size() / count > 0 ? walked.size() / count : 1;
  for (size_t i = 0; i < walked.size() && names.size() < count; i += step) names.push_back(walked[i]);
  return names;
}

// One GET per name, under both request mutexes as qssnmpd holds them
// around the bindings of one request (the library then takes them again,
// recursively, for each handler call); false when one fails. Kept out of
// line, so that a profiler can count what one pass costs (valgrind
// --toggle-collect).
__attribute__((noinline)) bool getEachOnce(const std::vector<Oid>& names) {
  static HANDLE common = OpenMutexA(SYNCHRONIZE, FALSE, "COMMON_MUTEX");
  static HANDLE request = OpenMutexA(SYNCHRONIZE, FALSE, "QSSNMP_Mutex");
  if (common == nullptr || request == nullptr) return false;
  WaitForSingleObject(common, INFINITE);
  WaitForSingleObject(request, INFINITE);
  bool ok = true;
  for (const Oid& oid : names) {
    Request r(oid);
    if (r.send(SNMP_PDU_GET) != SNMP_ERRORSTATUS_NOERROR) {
      ok = false;
      break;
    }
    benchmark::DoNotOptimize(r.bind.value.asnValue.number);
  }
  ReleaseMutex(request);
  ReleaseMutex(common);
  return ok;
}

void BM_GetSpread20(benchmark::State& state) {
  static const std::vector<Oid> names = spreadNames(20);
  for (auto _ : state) {
    if (!getEachOnce(names)) {
      state.SkipWithError("a GET failed");
      return;
    }
  }
  state.counters["bindings"] = benchmark::Counter(static_cast<double>(names.size()));
}
BENCHMARK(BM_GetSpread20);

// ---- one server and one agent for the run ------------------------------------

struct Environment {
  std::string dir;
  QssimInstance sim;
  int savedStderr = -1;
};

// The agent's log takes over standard error once it opens; the run's own
// messages go back to the terminal.
void restoreStderr(const Environment& env) {
  if (env.savedStderr >= 0) {
    fflush(stderr);
    dup2(env.savedStderr, STDERR_FILENO);
  }
}

bool setUp(Environment& env) {
  char tmpl[] = "/tmp/qsbenchXXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    perror("mkdtemp");
    return false;
  }
  env.dir = tmpl;
  mkdir((env.dir + "/TMP").c_str(), 0700);
  setenv("QS_REGISTRY", (env.dir + "/machine.db").c_str(), 1);
  setenv("QS_USER_REGISTRY", (env.dir + "/user.db").c_str(), 1);
  setenv("QS_DRIVE_C", env.dir.c_str(), 1);  // the agent's log goes to C:\TMP
  setenv("QS_HOSTNAME", "benchhost", 1);
  if (!qssimStart(env.sim, qssimDemoScenario(), "BenchAgent", {"--register"})) {
    fprintf(stderr, "cannot start qssim: %s\n", env.sim.error.c_str());
    return false;
  }
  setenv("VELTRANODIR", env.sim.installDir.c_str(), 1);
  char hosts[] = "VELTRANOSQLHOSTS=benchhost";
  // The production log level: the request path pays only the comparisons.
  if (VltrRegSetEnv(HKEY_LOCAL_MACHINE, hosts, 1) != 0 || !qsWriteAgentValue("DEBUG_LEVEL", "WARN")) {
    fprintf(stderr, "cannot write the registry\n");
    return false;
  }
  HANDLE trapEvent = nullptr;
  AsnObjectIdentifier view = {0, nullptr};
  if (!SnmpExtensionInit(GetTickCount(), &trapEvent, &view)) {
    restoreStderr(env);
    fprintf(stderr, "SnmpExtensionInit returned FALSE (log under %s/TMP)\n", env.dir.c_str());
    return false;
  }
  while (SnmpExtensionInitEx(&view)) {
  }
  // Served once the watcher has seen the server up.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    Request r({1, 3, 6, 1, 2, 1, 27, 1, 1, 6, kApplIndex});
    if (r.send(SNMP_PDU_GET) == SNMP_ERRORSTATUS_NOERROR && r.bind.value.asnValue.number == 1) break;
    if (std::chrono::steady_clock::now() > until) {
      restoreStderr(env);
      fprintf(stderr, "the server never showed as up\n");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  restoreStderr(env);
  return true;
}

void tearDown(Environment& env) {
  restoreStderr(env);
  std::string prefix = env.sim.prefix;
  qssimStop(env.sim);
  // The agent's own objects under the prefix (its mutex, its event) too.
  if (!prefix.empty())
    for (const std::string& n : qssimShmNames(prefix)) unlink(("/dev/shm/" + n).c_str());
  if (!env.dir.empty()) {
    std::string cmd = "rm -rf '" + env.dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", env.dir.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Environment env;
  env.savedStderr = dup(STDERR_FILENO);
  bool ready = setUp(env);
  if (ready) benchmark::RunSpecifiedBenchmarks();
  tearDown(env);
  benchmark::Shutdown();
  // The agent's threads run until the process ends: leave without running
  // exit-time destructors under them.
  fflush(nullptr);
  _exit(ready ? 0 : 1);
}
