// The monitoring core end to end: libqssnmp.so loaded into the test, driven
// through SnmpExtensionInit and SnmpExtensionQuery, reading a qssim.
// Watcher ticks are shortened (QS_WATCHER_TICK_US) so that the refresh tick
// of 5 s takes half a second and the start-up back-off passes quickly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/snmp/snmp_api.h"
#include "reglib/vltrreg.h"
#include "tests/support/qssim_fixture.h"

namespace {

const UINT kArc = QS_VENDOR_ENTERPRISE_ARC;
const UINT kApplIndex = kArc * 10000;

std::vector<UINT> appl(UINT column) { return {1, 3, 6, 1, 2, 1, 27, 1, 1, column, kApplIndex}; }
std::vector<UINT> rdbms(UINT table, UINT column) { return {1, 3, 6, 1, 2, 1, 39, 1, table, 1, column, kApplIndex}; }
std::vector<UINT> qs(UINT table, UINT column) { return {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, table, 1, column}; }
std::vector<UINT> with(std::vector<UINT> oid, std::vector<UINT> more) {
  oid.insert(oid.end(), more.begin(), more.end());
  return oid;
}

struct Answer {
  AsnInteger32 status = -1;
  std::vector<UINT> name;
  BYTE type = 0;
  long long number = 0;
  std::string text;
};

Answer query(BYTE request, const std::vector<UINT>& oid) {
  RFC1157VarBind bind;
  memset(&bind, 0, sizeof bind);
  std::vector<UINT> ids = oid;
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
  if (a.type == ASN_INTEGER) a.number = bind.value.asnValue.number;
  else if (a.type == ASN_COUNTER32 || a.type == ASN_GAUGE32 || a.type == ASN_TIMETICKS)
    a.number = bind.value.asnValue.counter;
  else if (a.type == ASN_OCTETSTRING)
    a.text.assign(reinterpret_cast<const char*>(bind.value.asnValue.string.stream), bind.value.asnValue.string.length);
  SnmpUtilVarBindFree(&bind);
  return a;
}

long long getNumber(const std::vector<UINT>& oid) {
  Answer a = query(SNMP_PDU_GET, oid);
  EXPECT_EQ(0, a.status);
  return a.number;
}
std::string getText(const std::vector<UINT>& oid) {
  Answer a = query(SNMP_PDU_GET, oid);
  EXPECT_EQ(0, a.status);
  return a.text;
}

bool waitFor(const std::function<bool()>& done, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class IntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/h8intXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    mkdir((dir_ + "/TMP").c_str(), 0700);
    setenv("QS_REGISTRY", (dir_ + "/machine.db").c_str(), 1);
    setenv("QS_USER_REGISTRY", (dir_ + "/user.db").c_str(), 1);
    setenv("QS_DRIVE_C", dir_.c_str(), 1);  // the default log directory C:\TMP
    setenv("QS_WATCHER_TICK_US", "1000", 1);
    setenv("QS_HOSTNAME", "testhost", 1);
  }
  void TearDown() override {
    qssimStop(sim_);
    if (HasFailure()) {
      // The agent's log says why; it goes with the test's output.
      std::string show = "cat '" + dir_ + "/TMP/qssnmp.qestra1.log' | tail -n 60";
      (void)system(show.c_str());
    }
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }

  // Starts qssim with its registry entries and loads the agent.
  void startServer(const std::string& tag) {
    ASSERT_TRUE(qssimStart(sim_, qssimDemoScenario(), tag, {"--register"})) << sim_.error;
    setenv("VELTRANODIR", sim_.installDir.c_str(), 1);
    // The agent needs every client environment value; the SQL hosts source
    // names this machine.
    char hosts[] = "VELTRANOSQLHOSTS=testhost";
    ASSERT_EQ(0, VltrRegSetEnv(HKEY_LOCAL_MACHINE, hosts, 1));
  }
  void startAgent() {
    HANDLE trap = nullptr;
    AsnObjectIdentifier view;
    ASSERT_TRUE(SnmpExtensionInit(0, &trap, &view));
  }
  bool operStatusBecomes(long long status, int ms = 15000) {
    return waitFor([&] { return query(SNMP_PDU_GET, appl(6)).number == status; }, ms);
  }

  std::string dir_;
  QssimInstance sim_;
};

TEST_F(IntegrationTest, RunningServerRowsMatchTheScenario) {
  startServer("IntRows");
  startAgent();
  // applTable: answered from the SIB once the watcher has started.
  EXPECT_EQ("qestra1", getText(appl(2)));
  EXPECT_EQ("VELTRANO-Qestra Version 7.23.TC1A5", getText(appl(4)));
  EXPECT_EQ(1, getNumber(appl(6)));
  EXPECT_EQ(5, getNumber(appl(8)));
  EXPECT_EQ(140, getNumber(appl(10)));
  EXPECT_EQ(3, getNumber(appl(14)));
  EXPECT_EQ(0, getNumber(appl(9)));
  // rdbmsSrvTable and rdbmsSrvInfoTable.
  EXPECT_EQ("Veltrano Software, Inc.", getText(rdbms(5, 2)));
  EXPECT_EQ("VELTRANO-Qestra", getText(rdbms(5, 3)));
  EXPECT_EQ(1215, getNumber(rdbms(6, 2)));
  EXPECT_EQ(15230, getNumber(rdbms(6, 3)));
  EXPECT_EQ(998877, getNumber(rdbms(6, 4)));
  EXPECT_EQ(4410, getNumber(rdbms(6, 5)));
  EXPECT_EQ(65001, getNumber(rdbms(6, 6)));
  EXPECT_EQ(20000, getNumber(rdbms(6, 7)));
  EXPECT_EQ(6000, getNumber(rdbms(6, 8)));
  EXPECT_EQ(9000, getNumber(rdbms(6, 11)));
  EXPECT_EQ(8800, getNumber(rdbms(6, 12)));
  EXPECT_EQ(12, getNumber(rdbms(6, 13)));
  EXPECT_EQ(200, getNumber(rdbms(6, 14)));
  // qsServerTable.
  EXPECT_EQ(4, getNumber(with(qs(1, 1), {kApplIndex})));  // online
  EXPECT_EQ(2048, getNumber(with(qs(1, 3), {kApplIndex})));
  EXPECT_EQ(4, getNumber(with(qs(1, 5), {kApplIndex})));
  EXPECT_EQ(300 + 250 + 70000 + 9000 + 1200 + 15, getNumber(with(qs(1, 9), {kApplIndex})));
  EXPECT_EQ(5, getNumber(with(qs(1, 33), {kApplIndex})));
  // qsSqlHostTable: the server's own entry.
  Answer host = query(SNMP_PDU_GETNEXT, qs(13, 4));
  EXPECT_EQ(0, host.status);
  EXPECT_EQ("qestra1", host.text);
  // qsSnmpTable: row 9 and 22 rows in all.
  std::vector<UINT> row9 = {kApplIndex, 9};
  EXPECT_EQ(2, getNumber(with(qs(14, 4), row9)));
  EXPECT_EQ(0, getNumber(with(qs(14, 5), row9)));
  EXPECT_EQ(0, getNumber(with(qs(14, 6), row9)));
  EXPECT_EQ(0, getNumber(with(qs(14, 9), row9)));
  EXPECT_EQ(34, getNumber(with(qs(14, 10), row9)));
  int rows = 0;
  std::vector<UINT> at = qs(14, 2);
  for (;;) {
    Answer a = query(SNMP_PDU_GETNEXT, at);
    std::vector<UINT> column = qs(14, 2);
    if (a.status != 0 || a.name.size() != column.size() + 2 ||
        !std::equal(column.begin(), column.end(), a.name.begin()))
      break;
    rows++;
    at = a.name;
  }
  EXPECT_EQ(22, rows);
}

TEST_F(IntegrationTest, ServerStartedLaterIsFoundByDiscovery) {
  // The registry entries come from a first run that is stopped again.
  startServer("IntLater");
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  auto started = std::chrono::steady_clock::now();
  startAgent();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(2, getNumber(appl(6)));
  EXPECT_EQ(0, query(SNMP_PDU_GET, rdbms(6, 3)).status == 0 ? 1 : 0);  // no info row while down
  ASSERT_EQ(0, qssimCtl(sim_, {"start"}));
  EXPECT_TRUE(operStatusBecomes(1));
  EXPECT_EQ(15230, getNumber(rdbms(6, 3)));
}

TEST_F(IntegrationTest, StopWhileUpThenRestart) {
  startServer("IntStop");
  startAgent();
  ASSERT_EQ(1, getNumber(appl(6)));
  // A server shuts down before it goes: the agent still has the old memory
  // mapped and sees the shutdown there.
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "4"}));
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  EXPECT_TRUE(operStatusBecomes(2));
  EXPECT_NE(0, getNumber(appl(7)));  // applLastChange
  EXPECT_NE(0, query(SNMP_PDU_GET, with(qs(1, 5), {kApplIndex})).status);
  ASSERT_EQ(0, qssimCtl(sim_, {"start"}));  // comes back in the last mode it had
  EXPECT_EQ(2, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "0"}));
  EXPECT_TRUE(operStatusBecomes(5));
  EXPECT_EQ(0, getNumber(appl(5)));  // applUptime: only restarting -> up sets it
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "3"}));
  EXPECT_TRUE(operStatusBecomes(1));
  EXPECT_NE(0, getNumber(appl(5)));
  EXPECT_EQ(4, getNumber(with(qs(1, 5), {kApplIndex})));
}

TEST_F(IntegrationTest, RenumberedServerIsFollowedToItsNewIndex) {
  startServer("IntRenum");
  startAgent();
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "4"}));
  ASSERT_EQ(0, qssimCtl(sim_, {"stop"}));
  ASSERT_TRUE(operStatusBecomes(2));
  ASSERT_EQ(0, qssimCtl(sim_, {"start", "--number", "1"}));
  ASSERT_EQ(0, qssimCtl(sim_, {"mode", "3"}));
  std::vector<UINT> status1 = {1, 3, 6, 1, 2, 1, 27, 1, 1, 6, kApplIndex + 1};
  EXPECT_TRUE(waitFor([&] { return query(SNMP_PDU_GET, status1).number == 1; }, 15000));
  EXPECT_NE(0, query(SNMP_PDU_GET, appl(6)).status);  // nothing left under the old index
  EXPECT_EQ(15230, getNumber({1, 3, 6, 1, 2, 1, 39, 1, 6, 1, 3, kApplIndex + 1}));
}

TEST_F(IntegrationTest, CrashedServerIsDownByTheMainThreadCheck) {
  startServer("IntCrash");
  startAgent();
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"crash"}));
  ASSERT_TRUE(qssimWaitExit(sim_, 5000));
  EXPECT_TRUE(operStatusBecomes(2));
}

TEST_F(IntegrationTest, SingleFaultCostsOneRetry) {
  startServer("IntFault");
  startAgent();
  std::vector<UINT> serverRow = {kApplIndex, 9};
  ASSERT_EQ(0, getNumber(with(qs(14, 11), serverRow)));
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "network", "on"}));
  // The row still answers with what was read before the fault.
  EXPECT_EQ(0, query(SNMP_PDU_GET, with(qs(1, 5), {kApplIndex})).status);
  EXPECT_EQ(1, getNumber(with(qs(14, 11), serverRow)));
  EXPECT_EQ(0, getNumber(with(qs(14, 12), serverRow)));
  for (int i = 0; i < 1000; i++) query(SNMP_PDU_GET, with(qs(1, 5), {kApplIndex}));
  EXPECT_EQ(1001, getNumber(with(qs(14, 11), serverRow)));
}

TEST_F(IntegrationTest, RebuildIsFollowedByReattach) {
  startServer("IntRebuild");
  startAgent();
  ASSERT_EQ(1, getNumber(appl(6)));
  ASSERT_EQ(0, qssimCtl(sim_, {"rebuild"}));
  // Written into the new memory only: seen once the agent has re-attached.
  ASSERT_EQ(0, qssimCtl(sim_, {"set", "diskReads", "777"}));
  EXPECT_TRUE(waitFor([&] { return query(SNMP_PDU_GET, rdbms(6, 3)).number == 777; }, 15000));
  EXPECT_EQ(1, getNumber(appl(6)));
}

}  // namespace
