// The four entry points, driven as the host drives them, with no monitored
// server: every row getter reports no row.
#include <string.h>

#include <string>
#include <vector>

#include "agent_fixture.h"
#include "platform/snmp/snmp_api.h"

// Both variables are defined in the InitSubagent double: the first is the value it returns, the
// second counts its calls. They are plain globals and outlive a test, so the fixture's SetUp
// rewrites them.
extern int fakeInitSubagentResult;
extern int fakeInitSubagentCalls;

namespace {

using qstest::AgentTest;

const UINT V = QS_VENDOR_ENTERPRISE_ARC;

// The ids are copied out, so the result stays valid after the OID's own storage is freed or
// overwritten by the next call.
std::vector<UINT> idsOf(const AsnObjectIdentifier& oid) { return std::vector<UINT>(oid.ids, oid.ids + oid.idLength); }

// A binding as the host builds it: a newly allocated name and a value.
RFC1157VarBind makeBinding(std::vector<UINT> ids, AsnInteger32 value = 77) {
  RFC1157VarBind vb;
  memset(&vb, 0, sizeof vb);
  // The source OID only borrows the vector's storage, which is gone when this function returns.
  // SnmpUtilOidCpy therefore has to give the binding its own allocated name.
  AsnObjectIdentifier src = {static_cast<UINT>(ids.size()), ids.data()};
  EXPECT_TRUE(SnmpUtilOidCpy(&vb.name, &src));
  vb.value.asnType = ASN_INTEGER;
  vb.value.asnValue.number = value;
  return vb;
}

// Owns a variable-binding list for the length of a test. The array comes from SnmpUtilMemAlloc
// because the destructor hands it to SnmpUtilVarBindListFree, which frees the names, the values
// and the array. The bindings are copied shallowly, so ownership of their names moves here and the
// caller must not free them.
struct BindingList {
  explicit BindingList(std::vector<RFC1157VarBind> bindings) {
    list.len = static_cast<UINT>(bindings.size());
    list.list = static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(list.len * sizeof(RFC1157VarBind)));
    for (UINT i = 0; i < list.len; ++i) list.list[i] = bindings[i];
  }
  ~BindingList() { SnmpUtilVarBindListFree(&list); }
  RFC1157VarBindList list;
};

class EntryPointsTest : public AgentTest {
 protected:
  // Runs after the base set-up and puts the double back to success with no calls, so a test that
  // made it fail does not affect the next one.
  void SetUp() override {
    AgentTest::SetUp();
    fakeInitSubagentResult = 1;
    fakeInitSubagentCalls = 0;
  }
};

TEST_F(EntryPointsTest, ViewSequenceThenFalse) {
  HANDLE event = nullptr;
  AsnObjectIdentifier view = {0, nullptr};
  ASSERT_TRUE(SnmpExtensionInit(GetTickCount(), &event, &view));
  EXPECT_NE(event, nullptr);
  // The event handed to the host is the global handle itself, which the fixture's TearDown closes,
  // so the test must not close it.
  EXPECT_EQ(event, trapEvent);
  EXPECT_EQ(fakeInitSubagentCalls, 1);
  // Each view is copied at once, because the same variable is overwritten by the following
  // SnmpExtensionInitEx call.
  std::vector<std::vector<UINT>> views = {idsOf(view)};
  while (SnmpExtensionInitEx(&view)) views.push_back(idsOf(view));
  std::vector<std::vector<UINT>> want = {
      {1, 3, 6, 1, 2, 1, 27}, {1, 3, 6, 1, 2, 1, 39}, {1, 3, 6, 1, 4, 1, V, 1, 1}};
  EXPECT_EQ(views, want);
  // The last view is left as it was by the FALSE call.
  EXPECT_EQ(idsOf(view), want[2]);
}

TEST_F(EntryPointsTest, InitFailureIsLoggedAndTheFirstViewIsStillHandedOut) {
  // A zero result makes the start-up work fail while the event is still created and the view still
  // filled in.
  fakeInitSubagentResult = 0;
  off_t mark = qstest::logMark();
  HANDLE event = nullptr;
  AsnObjectIdentifier view = {0, nullptr};
  EXPECT_FALSE(SnmpExtensionInit(0, &event, &view));
  EXPECT_NE(event, nullptr);
  // Seven is the length of the first view, 1.3.6.1.2.1.27.
  EXPECT_EQ(view.idLength, 7u);
  std::string log = qstest::logSince(mark);
  EXPECT_NE(log.find("FATAL:  SnmpExtensionInit : Failed to Initialize.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("FATAL:  Initialization of Veltrano Subagent Failed.\n"), std::string::npos);
  // Shows that the failure came from the start-up work and not from creating the event.
  EXPECT_EQ(log.find("CreateEvent failed"), std::string::npos);
}

TEST_F(EntryPointsTest, GetNextPastEverythingAnswersTheEndOfMibName) {
  // Starting points: a prefix of the first column, the not-served index
  // column, a column in the middle, the last served column, and a name
  // beyond every view.
  std::vector<std::vector<UINT>> starts = {
      {1, 3, 6, 1, 2, 1, 27},
      {1, 3, 6, 1, 2, 1, 27, 1, 1, 1},
      {1, 3, 6, 1, 2, 1, 39, 1, 1, 1, 2},
      {1, 3, 6, 1, 4, 1, V, 1, 1, 1, 14, 1, 12, 9, 9},
      {1, 3, 6, 1, 6},
  };
  std::vector<RFC1157VarBind> bindings;
  for (const auto& s : starts) bindings.push_back(makeBinding(s, 42));
  BindingList request(bindings);
  // The starting values show which results are written: on success the status becomes 0 and the
  // index keeps its -1.
  AsnInteger32 status = -1, index = -1;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GETNEXT, &request.list, &status, &index));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index, -1);
  // The answer is the last view with its final arc raised by one, 1.1 becoming 1.2, so it lies
  // just past everything served and the host's walk moves on.
  std::vector<UINT> end = {1, 3, 6, 1, 4, 1, V, 1, 2};
  for (UINT i = 0; i < request.list.len; ++i) {
    EXPECT_EQ(idsOf(request.list.list[i].name), end) << "binding " << i;
    EXPECT_EQ(request.list.list[i].value.asnType, ASN_INTEGER);
    EXPECT_EQ(request.list.list[i].value.asnValue.number, 42);
  }
  // The static end-of-MIB name itself is unchanged by the answers.
  EXPECT_EQ(idsOf(endOfMibOid), (std::vector<UINT>{1, 3, 6, 1, 4, 1, V, 1, 1}));
}

// Each case puts a failing name first and a name in a served column second. Status 2 is noSuchName
// and 5 is genErr. A SET inside a view gives 5 and one outside every view gives 2, while a GET
// gives 2 in both places and only the log line tells the cause.
TEST_F(EntryPointsTest, FailingBindingStopsTheList) {
  struct {
    BYTE type;
    std::vector<UINT> name;
    AsnInteger32 status;
    const char* logLine;
  } cases[] = {
      {SNMP_PDU_GET, {1, 3, 6, 1, 2, 1, 1, 1, 0}, 2, "DEBUG:  SNMP Error : NO_SUCH_NAME for PDU Request 160.\n"},
      {SNMP_PDU_GET, {1, 3, 6, 1, 2, 1, 27, 1, 1, 2, 1}, 2, "DEBUG:  ProcessPDURequest: No Data Found.\n"},
      {SNMP_PDU_GET, {1, 3, 6, 1, 2, 1, 27, 1, 1, 2}, 2, "DEBUG:  ProcessPDURequest: No Data Found.\n"},
      {SNMP_PDU_GET, {1, 3, 6, 1, 9}, 2, "DEBUG:  SNMP Error : NO_SUCH_NAME for PDU Request 160.\n"},
      {SNMP_PDU_SET, {1, 3, 6, 1, 2, 1, 27, 1, 1, 2, 1}, 5, "DEBUG:  SNMP : PDU Request 163 (GN)\n"},
      {SNMP_PDU_SET, {1, 3, 6, 1, 2, 1, 1, 1, 0}, 2, "DEBUG:  SNMP Error : NO_SUCH_NAME for PDU Request 163.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logLine);
    // The log is shared by the whole process, so a new mark for each case keeps an earlier case's
    // identical line from satisfying the search.
    off_t mark = qstest::logMark();
    std::vector<UINT> second = {1, 3, 6, 1, 2, 1, 27, 1, 1, 3, 1};
    BindingList request({makeBinding(c.name, 1), makeBinding(second, 2)});
    AsnInteger32 status = -1, index = -1;
    EXPECT_TRUE(SnmpExtensionQuery(c.type, &request.list, &status, &index));
    EXPECT_EQ(status, c.status);
    // The error index counts from 1, so the first binding is reported as 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(idsOf(request.list.list[0].name), c.name);
    EXPECT_EQ(request.list.list[0].value.asnValue.number, 1);
    // The binding after the failing one is not processed.
    EXPECT_EQ(idsOf(request.list.list[1].name), second);
    EXPECT_EQ(request.list.list[1].value.asnValue.number, 2);
    EXPECT_NE(qstest::logSince(mark).find(c.logLine), std::string::npos) << qstest::logSince(mark);
  }
}

TEST_F(EntryPointsTest, EmptyListWritesNeitherOutValue) {
  RFC1157VarBindList empty = {nullptr, 0};
  // Two different odd values show that neither result is written when the list has no bindings.
  AsnInteger32 status = -7, index = -9;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GET, &empty, &status, &index));
  EXPECT_EQ(status, -7);
  EXPECT_EQ(index, -9);
}

TEST_F(EntryPointsTest, QueryLogsEntryAndLeave) {
  off_t mark = qstest::logMark();
  BindingList request({makeBinding({1, 3, 6, 1, 2, 1, 27})});
  AsnInteger32 status = -1, index = -1;
  SnmpExtensionQuery(SNMP_PDU_GETNEXT, &request.list, &status, &index);
  std::string log = qstest::logSince(mark);
  size_t enter = log.find("DEBUG:  Entering SnmpExtensionQuery (API)...\n");
  size_t leave = log.find("DEBUG:  Leaving SnmpExtensionQuery (API)...\n");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(enter, leave);
  EXPECT_NE(log.find("Process_PDU_Action: No Such Name for NEXT.\n"), std::string::npos);
  // The search stops before the error number, which depends on the thread's last error.
  EXPECT_NE(log.find("Leaving AcquireCommonMutex : Error "), std::string::npos);
}

}  // namespace
