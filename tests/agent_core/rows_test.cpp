// The entry points with a row to answer, from the getters' test double.
#include <string.h>

#include <vector>

#include "agent_fixture.h"
#include "getter_double.h"
#include "platform/snmp/snmp_api.h"
#include "qssnmpapi/rows.h"

namespace {

const UINT kAppl = QS_APPL_INDEX(0);

std::vector<UINT> idsOf(const AsnObjectIdentifier& oid) { return std::vector<UINT>(oid.ids, oid.ids + oid.idLength); }

RFC1157VarBind makeBinding(std::vector<UINT> ids, AsnInteger32 value) {
  RFC1157VarBind vb;
  memset(&vb, 0, sizeof vb);
  AsnObjectIdentifier src = {static_cast<UINT>(ids.size()), ids.data()};
  EXPECT_TRUE(SnmpUtilOidCpy(&vb.name, &src));
  vb.value.asnType = ASN_INTEGER;
  vb.value.asnValue.number = value;
  return vb;
}

class RowsTest : public qstest::AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    fake::reset();
    // Gives the application getter a single row, whose index becomes the last arc of the names
    // below. It follows the reset, so no row from an earlier test is left beside it.
    fake::addRow("QsGetApplRow", {kAppl});
    list.len = 3;
    list.list = static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(3 * sizeof(RFC1157VarBind)));
    // Not every allocator zeroes (Wine's does not), and TearDown frees all
    // three bindings, also those a test leaves unset.
    memset(list.list, 0, 3 * sizeof(RFC1157VarBind));
  }
  void TearDown() override {
    // Frees as many bindings as the length says, so a test that shortens the list must restore it
    // first.
    SnmpUtilVarBindListFree(&list);
    fake::reset();
    AgentTest::TearDown();
  }
  RFC1157VarBindList list = {nullptr, 0};
};

const std::vector<UINT> kApplName = {1, 3, 6, 1, 2, 1, 27, 1, 1, 2};

// The column is taken by value, so appending the index leaves the shared constant unchanged.
std::vector<UINT> instanceOf(std::vector<UINT> column, UINT index) {
  column.push_back(index);
  return column;
}

TEST_F(RowsTest, UnservedNameAtPositionTwoStopsTheList) {
  std::vector<UINT> third = instanceOf(kApplName, kAppl);
  // The first and third bindings name the same existing row, so only the failure between them can
  // explain a different outcome.
  list.list[0] = makeBinding(instanceOf(kApplName, kAppl), 1);
  list.list[1] = makeBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, 2);
  list.list[2] = makeBinding(third, 3);
  AsnInteger32 status = -1, index = -1;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GET, &list, &status, &index));
  EXPECT_EQ(status, 2);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(idsOf(list.list[0].name), instanceOf(kApplName, kAppl));
  // The type changes from the integer that was sent to a string, which shows that the first
  // binding was answered and keeps its answer although the query as a whole reports an error.
  EXPECT_EQ(list.list[0].value.asnType, ASN_OCTETSTRING);
  EXPECT_EQ(idsOf(list.list[1].name), (std::vector<UINT>{1, 3, 6, 1, 2, 1, 1, 1, 0}));
  EXPECT_EQ(idsOf(list.list[2].name), third);
  // Still the integer 3 it was sent with, so the third binding was never reached.
  EXPECT_EQ(list.list[2].value.asnType, ASN_INTEGER);
  EXPECT_EQ(list.list[2].value.asnValue.number, 3);
}

TEST_F(RowsTest, GetNextOfTheFirstViewAnswersTheFirstRow) {
  // Sends only the first of the three allocated bindings.
  list.len = 1;
  list.list[0] = makeBinding({1, 3, 6, 1, 2, 1, 27}, 9);
  AsnInteger32 status = -1, index = -1;
  EXPECT_TRUE(SnmpExtensionQuery(SNMP_PDU_GETNEXT, &list, &status, &index));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index, -1);
  // The view's root has no value of its own, so the answer moves on to the first served column,
  // 1.1.2, with the row's index appended.
  EXPECT_EQ(idsOf(list.list[0].name), instanceOf(kApplName, kAppl));
  EXPECT_EQ(list.list[0].value.asnType, ASN_OCTETSTRING);
  // Restored so that TearDown covers the full array again; the two unused bindings are zeroed.
  list.len = 3;
}

}  // namespace
