// The SQL hosts table at sizes from 10 to 5,000 entries, in the library's
// own pieces linked into the program: the refresh that rebuilds the list
// from the registry (the watcher runs it holding both request mutexes, so
// its time is the longest a request waits for it), and a GET-NEXT walk of
// qsSqlHostTable through request processing (cost per binding). The server
// counts as up without a server behind it: these rows come from the
// registry only.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agent/agent_state.h"
#include "agent/common_objects.h"
#include "agent/request.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/sib.h"
#include "reglib/vltrreg.h"

namespace {

const UINT kArc = QS_VENDOR_ENTERPRISE_ARC;
std::string benchDir;
int entriesNow = -1;

// Replaces the registry's SQL hosts entries by n generated ones.
bool writeEntries(int n) {
  if (n == entriesNow) return true;
  std::string store = benchDir + "/machine-" + std::to_string(n) + ".db";
  setenv("QS_REGISTRY", store.c_str(), 1);
  std::vector<VltrSqlHostsRecord> records(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    VltrSqlHostsRecord& r = records[static_cast<size_t>(i)];
    memset(&r, 0, sizeof r);
    snprintf(r.serverName, sizeof r.serverName, "server%05d", i % 100000);
    snprintf(r.host, sizeof r.host, "host%05d.lan", i % 100000);
    snprintf(r.service, sizeof r.service, "svc%05d", i % 100000);
    snprintf(r.protocol, sizeof r.protocol, "qssoctcp");
  }
  if (n > 0 &&
      VltrRegSqlHostsEx(nullptr, VLTRREG_WRITE, VLTRREG_KEY_SQLHOSTS, static_cast<DWORD>(n), records.data()) != 0) {
    return false;
  }
  entriesNow = n;
  qsRefreshSqlHosts(0);
  return true;
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10, 100, 1000, 5000}) b->Arg(n);
}

// One refresh: the time both request mutexes are held for it.
void BM_RefreshSqlHosts(benchmark::State& state) {
  if (!writeEntries(static_cast<int>(state.range(0)))) {
    state.SkipWithError("cannot write the registry");
    return;
  }
  for (auto _ : state) qsRefreshSqlHosts(0);
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RefreshSqlHosts)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The whole table walked as a manager walks it, one GET-NEXT per binding,
// each carrying the last answer's name, until the walk leaves the table.
void BM_WalkSqlHostTable(benchmark::State& state) {
  if (!writeEntries(static_cast<int>(state.range(0)))) {
    state.SkipWithError("cannot write the registry");
    return;
  }
  const std::vector<UINT> table = {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, 13};
  int64_t bindings = 0;
  for (auto _ : state) {
    RFC1157VarBind b;
    memset(&b, 0, sizeof b);
    AsnObjectIdentifier start = {static_cast<UINT>(table.size()), const_cast<UINT*>(table.data())};
    SnmpUtilOidCpy(&b.name, &start);
    for (;;) {
      if (ProcessPDURequest(&b, SNMP_PDU_GETNEXT) != SNMP_ERRORSTATUS_NOERROR ||
          SnmpUtilOidNCmp(&b.name, &start, start.idLength) != 0) {
        break;
      }
      ++bindings;
      SnmpUtilAsnAnyFree(&b.value);
      b.value.asnType = ASN_NULL;
    }
    SnmpUtilVarBindFree(&b);
  }
  state.counters["bindings/s"] = benchmark::Counter(static_cast<double>(bindings), benchmark::Counter::kIsRate);
  // Seconds per binding (shown with an SI prefix: 2.5u is 2.5 us).
  state.counters["s/binding"] =
      benchmark::Counter(static_cast<double>(bindings), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkSqlHostTable)->Apply(sizes)->Unit(benchmark::kMillisecond);

bool setUp() {
  char tmpl[] = "/tmp/qssqlhostbenchXXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  benchDir = tmpl;
  setenv("QS_IPC_PREFIX", ("sqlhostbench" + std::to_string(getpid())).c_str(), 1);
  setenv("QS_USER_REGISTRY", (benchDir + "/user.db").c_str(), 1);
  setenv("QS_REGISTRY", (benchDir + "/machine-0.db").c_str(), 1);
  qsTraceInit((benchDir + "/agent.log").c_str(), LOG_WARN);
  std::string config = benchDir + "/qsconfig";
  if (qsNewServer("bench", 0, 0x0C000000u, benchDir.c_str(), config.c_str(), "", "VELTRANO-Qestra Version 7.23.TC1",
                  15) != 1) {
    return false;
  }
  currentSib->status = QS_STATUS_UP;
  // The request mutexes as the watcher leaves them between its passes.
  if (!CreateCommonMutex() || !qsCreateRequestMutex()) return false;
  qsReleaseRequestMutex();
  ReleaseCommonMutex();
  qsSignalWatcherReady();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int savedStderr = dup(STDERR_FILENO);
  bool ready = setUp();
  // The log takes over standard error when it opens.
  dup2(savedStderr, STDERR_FILENO);
  if (!ready) {
    fprintf(stderr, "cannot set up the SQL hosts benchmark (log under %s)\n", benchDir.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string prefix = "sqlhostbench" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + benchDir + "' /dev/shm/" + prefix + ".*";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", benchDir.c_str());
  return 0;
}
