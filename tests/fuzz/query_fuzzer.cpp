// Fuzz target: SnmpExtensionQuery with any binding list the input spells
// (any request type, names near the served columns or anywhere, names of
// up to 160 sub-identifiers with extreme values, any value type and
// contents, empty and long lists), against a running qssim on the demo
// scenario, through the library's entry points as the host calls them.
//
// Besides crashes and sanitizer reports it checks what a host relies on:
// an error status of 0, 2 or 5; an error index inside the list when the
// status is not 0; answers of a successful GET-NEXT after their request's
// name (or the end-of-MIB name); every answer a well-formed binding.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/kobj/kobj.h"
#include "platform/registry/registry.h"
#include "platform/snmp/snmp_api.h"
#include "reglib/vltrreg.h"
#include "tests/fuzz/fuzz_workdir.h"
#include "tests/support/agent_key.h"
#include "tests/support/qssim_fixture.h"

namespace {

const UINT kArc = QS_VENDOR_ENTERPRISE_ARC;

// Where the served columns start: a name is often one of these plus a tail,
// so that inputs reach the handlers and not only the table search.
const std::vector<std::vector<UINT>> kBases = {
    {1, 3, 6, 1, 2, 1, 27, 1, 1},           // applEntry
    {1, 3, 6, 1, 2, 1, 27, 2, 1},           // assocEntry
    {1, 3, 6, 1, 2, 1, 39, 1},              // the RDBMS-MIB tables
    {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1},      // the private tables
    {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, 14},  // qsSnmpTable, the last one
    {1, 3, 6, 1, 4, 1, kArc, 1, 2},         // the end-of-MIB name
    {1, 3, 6, 1, 2, 1, 1},                  // not served
    {},
};
const UINT kApplIndex = kArc * 10000;
const std::vector<UINT> kEndOfMib = {1, 3, 6, 1, 4, 1, kArc, 1, 2};

std::string workDir;
QssimInstance* sim = nullptr;
int savedStderr = -1;
struct stat savedStderrStat;

// The agent's log takes standard error over whenever it (re)opens its file;
// libFuzzer's reports must still reach the terminal.
void keepStderr() {
  struct stat now;
  if (savedStderr >= 0 && (fstat(STDERR_FILENO, &now) != 0 || now.st_ino != savedStderrStat.st_ino ||
                           now.st_dev != savedStderrStat.st_dev)) {
    dup2(savedStderr, STDERR_FILENO);
  }
}

void tearDown() {
  keepStderr();
  if (sim != nullptr) {
    std::string prefix = sim->prefix;
    qssimStop(*sim);
    for (const std::string& n : qssimShmNames(prefix)) unlink(("/dev/shm/" + n).c_str());
  }
  qsFuzzRemoveWorkDir(workDir);
}

AsnInteger32 query(BYTE type, std::vector<UINT> name, AsnAny* value) {
  RFC1157VarBind bind;
  memset(&bind, 0, sizeof bind);
  AsnObjectIdentifier src = {static_cast<UINT>(name.size()), name.data()};
  SnmpUtilOidCpy(&bind.name, &src);
  bind.value.asnType = ASN_NULL;
  RFC1157VarBindList list = {&bind, 1};
  AsnInteger32 status = 0, index = 0;
  SnmpExtensionQuery(type, &list, &status, &index);
  if (value != nullptr) *value = bind.value;
  else SnmpUtilAsnAnyFree(&bind.value);
  SnmpUtilOidFree(&bind.name);
  return status;
}

std::vector<UINT> makeName(FuzzedDataProvider& in) {
  std::vector<UINT> name = kBases[in.ConsumeIntegralInRange<size_t>(0, kBases.size() - 1)];
  size_t tail = in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 4 : 160);
  for (size_t i = 0; i < tail && name.size() < 200; ++i) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: name.push_back(in.ConsumeIntegralInRange<UINT>(0, 20)); break;
      case 1: name.push_back(kApplIndex); break;
      case 2: name.push_back(4294967295u); break;
      case 3: name.push_back(kApplIndex + in.ConsumeIntegralInRange<UINT>(0, 300)); break;
      default: name.push_back(in.ConsumeIntegral<UINT>()); break;
    }
  }
  return name;
}

void makeValue(FuzzedDataProvider& in, AsnAny* v) {
  static const BYTE types[] = {ASN_NULL, ASN_INTEGER, ASN_OCTETSTRING, ASN_OBJECTIDENTIFIER, ASN_SEQUENCE,
                               ASN_IPADDRESS, ASN_COUNTER32, ASN_GAUGE32, ASN_TIMETICKS, ASN_OPAQUE};
  v->asnType = in.ConsumeBool() ? types[in.ConsumeIntegralInRange<size_t>(0, sizeof types - 1)]
                                : in.ConsumeIntegral<BYTE>();
  switch (v->asnType) {
    case ASN_OCTETSTRING: case ASN_SEQUENCE: case ASN_IPADDRESS: case ASN_OPAQUE: {
      std::string bytes = in.ConsumeRandomLengthString(300);
      v->asnValue.string.length = static_cast<UINT>(bytes.size());
      v->asnValue.string.stream = static_cast<BYTE*>(SnmpUtilMemAlloc(static_cast<UINT>(bytes.size() + 1)));
      if (v->asnValue.string.stream != nullptr) memcpy(v->asnValue.string.stream, bytes.data(), bytes.size());
      else v->asnValue.string.length = 0;
      v->asnValue.string.dynamic = TRUE;
      break;
    }
    case ASN_OBJECTIDENTIFIER: {
      std::vector<UINT> ids = makeName(in);
      AsnObjectIdentifier src = {static_cast<UINT>(ids.size()), ids.data()};
      SnmpUtilOidCpy(&v->asnValue.object, &src);
      break;
    }
    default:
      v->asnValue.number = in.ConsumeIntegral<AsnInteger32>();
      break;
  }
}

std::string oidText(const AsnObjectIdentifier& n) {
  std::string t;
  for (UINT i = 0; i < n.idLength && i < 40; ++i) t += "." + std::to_string(n.ids[i]);
  if (n.idLength > 40) t += "... (" + std::to_string(n.idLength) + " sub-identifiers)";
  return t;
}

// Says what broke the host's expectations, then stops the run with a crash
// that libFuzzer keeps as an artifact.
[[noreturn]] void fail(const char* what, BYTE type, AsnInteger32 status, AsnInteger32 index, const std::string& detail) {
  keepStderr();
  fprintf(stderr, "query_fuzzer: %s (request 0x%02X, status %d, index %d)\n%s\n", what, type, status, index,
          detail.c_str());
  abort();
}

bool isEndOfMib(const AsnObjectIdentifier& n) {
  return n.idLength == kEndOfMib.size() && memcmp(n.ids, kEndOfMib.data(), kEndOfMib.size() * sizeof(UINT)) == 0;
}

// A binding a host can read: a name with its sub-identifiers, a value of a
// known type whose string or OID parts are there.
bool wellFormed(const RFC1157VarBind& b) {
  if (b.name.idLength > 0 && b.name.ids == nullptr) return false;
  switch (b.value.asnType) {
    case ASN_OCTETSTRING: case ASN_SEQUENCE: case ASN_IPADDRESS: case ASN_OPAQUE:
      return b.value.asnValue.string.length == 0 || b.value.asnValue.string.stream != nullptr;
    case ASN_OBJECTIDENTIFIER:
      return b.value.asnValue.object.idLength == 0 || b.value.asnValue.object.ids != nullptr;
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A run that found a fault ends without its clean-up; the next one removes
  // what such runs left (their directories carry their process id).
  qsFuzzSweepWorkDirs("/tmp", "qs_query_fuzz_");
  workDir = qsFuzzMakeWorkDir("/tmp", "qs_query_fuzz_");
  if (workDir.empty()) abort();
  atexit(tearDown);
  mkdir((workDir + "/TMP").c_str(), 0700);
  setenv("QS_REGISTRY", (workDir + "/machine.db").c_str(), 1);
  setenv("QS_USER_REGISTRY", (workDir + "/user.db").c_str(), 1);
  setenv("QS_DRIVE_C", workDir.c_str(), 1);  // the agent's log goes to C:\TMP
  setenv("QS_HOSTNAME", "fuzzhost", 1);
  sim = new QssimInstance;
  if (!qssimStart(*sim, qssimDemoScenario(), "FuzzQuery", {"--register"})) {
    fprintf(stderr, "cannot start qssim: %s\n", sim->error.c_str());
    abort();
  }
  setenv("VELTRANODIR", sim->installDir.c_str(), 1);
  char hosts[] = "VELTRANOSQLHOSTS=fuzzhost";
  if (VltrRegSetEnv(HKEY_LOCAL_MACHINE, hosts, 1) != 0 || !qsWriteAgentValue("DEBUG_LEVEL", "WARN")) abort();
  savedStderr = dup(STDERR_FILENO);
  fstat(savedStderr, &savedStderrStat);
  HANDLE trapEvent = nullptr;
  AsnObjectIdentifier view = {0, nullptr};
  if (!SnmpExtensionInit(GetTickCount(), &trapEvent, &view)) abort();
  while (SnmpExtensionInitEx(&view)) {
  }
  // Inputs count only once the watcher has seen the server up.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    AsnAny v;
    if (query(SNMP_PDU_GET, {1, 3, 6, 1, 2, 1, 27, 1, 1, 6, kApplIndex}, &v) == 0 && v.asnValue.number == 1) break;
    if (std::chrono::steady_clock::now() > until) {
      keepStderr();
      fprintf(stderr, "the server never showed as up (log under %s/TMP)\n", workDir.c_str());
      abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  keepStderr();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const BYTE requestTypes[] = {SNMP_PDU_GET, SNMP_PDU_GETNEXT, SNMP_PDU_SET};
  BYTE type = in.ConsumeIntegralInRange<int>(0, 7) != 0
                  ? requestTypes[in.ConsumeIntegralInRange<size_t>(0, sizeof requestTypes - 1)]
                  : in.ConsumeIntegral<BYTE>();
  UINT count = in.ConsumeIntegralInRange<UINT>(0, in.ConsumeBool() ? 3 : 300);
  RFC1157VarBindList list = {nullptr, 0};
  std::vector<std::vector<UINT>> asked;
  if (count > 0) {
    list.list = static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(count * sizeof(RFC1157VarBind)));
    list.len = count;
    for (UINT i = 0; i < count; ++i) {
      asked.push_back(makeName(in));
      AsnObjectIdentifier src = {static_cast<UINT>(asked.back().size()), asked.back().data()};
      SnmpUtilOidCpy(&list.list[i].name, &src);
      makeValue(in, &list.list[i].value);
    }
  }
  const AsnInteger32 untouched = 0x5A5A5A5A;
  AsnInteger32 status = untouched, index = untouched;
  if (!SnmpExtensionQuery(type, &list, &status, &index)) abort();
  keepStderr();
  if (count == 0) {
    // Nothing processed: neither out value is written.
    if (status != untouched || index != untouched) fail("an empty list wrote the status", type, status, index, "");
  } else {
    if (status != 0 && status != 2 && status != 5) fail("unknown error status", type, status, index, "");
    if (status != 0 && (index < 1 || static_cast<UINT>(index) > count))
      fail("error index outside the list", type, status, index, "");
    UINT answered = status == 0 ? count : static_cast<UINT>(index) - 1;
    for (UINT i = 0; i < count; ++i) {
      if (!wellFormed(list.list[i])) fail("malformed binding", type, status, index, oidText(list.list[i].name));
    }
    if (type == SNMP_PDU_GETNEXT) {
      for (UINT i = 0; i < answered; ++i) {
        const AsnObjectIdentifier& got = list.list[i].name;
        AsnObjectIdentifier was = {static_cast<UINT>(asked[i].size()), asked[i].data()};
        if (!isEndOfMib(got) && SnmpUtilOidCmp(&got, &was) <= 0)
          fail("GET-NEXT answer not after its request", type, status, index,
               "binding " + std::to_string(i + 1) + ": asked " + oidText(was) + "\n  answered " + oidText(got));
      }
    }
  }
  SnmpUtilVarBindListFree(&list);
  return 0;
}
