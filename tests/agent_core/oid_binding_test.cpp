// OID and binding routines. Ownership faults (a handed-over value released
// twice or never) show up under the sanitizer build.
#include <string.h>

#include <string>
#include <vector>

#include "agent/mib_table.h"
#include "agent/oid_binding.h"
#include "agent_fixture.h"

namespace {

std::vector<UINT> idsOf(const AsnObjectIdentifier& oid) { return std::vector<UINT>(oid.ids, oid.ids + oid.idLength); }

// Static storage, because the column's OID only points at these ids and must stay valid after
// column() returns.
UINT columnIds[] = {1, 3, 6, 1, 2, 1, 27, 1, 1, 2};

MibVariable column(BYTE type) {
  MibVariable v;
  memset(&v, 0, sizeof v);
  v.name = "testColumn";
  // The length has to match the ten arcs in columnIds.
  v.oid = {10, columnIds};
  v.type = type;
  v.access = SNMP_ACCESS_READ_ONLY;
  v.columnIndex = 1;
  return v;
}

// Two steps are needed: the first releases the name and value held inside the binding, the second
// the separately allocated structure.
void freeBinding(RFC1157VarBind* vb) {
  SnmpUtilVarBindFree(vb);
  SnmpUtilMemFree(vb);
}

// Goes by the stored length, so zero bytes inside the string are kept and no terminator is needed.
std::string textOf(const AsnOctetString& s) { return std::string(reinterpret_cast<char*>(s.stream), s.length); }

TEST(OidBinding, MakeOidFromDot) {
  qstest::startLog();
  AsnObjectIdentifier* oid = MakeOidFromDot(".1.3.6.1.4.1.32473");
  ASSERT_NE(oid, nullptr);
  EXPECT_EQ(idsOf(*oid), (std::vector<UINT>{1, 3, 6, 1, 4, 1, 32473}));
  // The ids and the structure around them are separate allocations, so both calls are needed, in
  // this order.
  SnmpUtilOidFree(oid);
  SnmpUtilMemFree(oid);

  // Marked after the successful conversion, so the lines found below come from the two failing
  // calls.
  off_t mark = qstest::logMark();
  EXPECT_EQ(MakeOidFromDot(".1.x"), nullptr);
  EXPECT_EQ(MakeOidFromDot(nullptr), nullptr);
  std::string log = qstest::logSince(mark);
  EXPECT_NE(log.find("MAJOR:  MakeOidfromDot. SnmpMgrStrToOid Failed (API).\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DEBUG:  Exit from MakeOidFroMDot.\n"), std::string::npos);
}

TEST(OidBinding, NumberValuesByType) {
  qstest::startLog();
  UINT instanceIds[] = {324730001, 7};
  AsnObjectIdentifier instance = {2, instanceIds};
  struct {
    BYTE type;
    AsnUnsigned32 raw;
  } cases[] = {{ASN_INTEGER, static_cast<AsnUnsigned32>(-5)},
               {ASN_COUNTER32, 0xFFFFFFFFu},
               {ASN_GAUGE32, 12},
               {ASN_TIMETICKS, 4000000000u}};
  for (const auto& c : cases) {
    MibVariable v = column(c.type);
    AsnUnsigned32 value = c.raw;
    // For numeric types the value is read through the pointer and stays the caller's; here it is a
    // local variable. The two instance arcs follow the ten column arcs, giving a name of twelve.
    RFC1157VarBind* vb = MakeMSVarBindWithValue(&v, &instance, &value);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(idsOf(vb->name), (std::vector<UINT>{1, 3, 6, 1, 2, 1, 27, 1, 1, 2, 324730001, 7}));
    EXPECT_EQ(vb->value.asnType, c.type);
    // The number members of the union share the same 32 bits, so one comparison serves each type.
    // The -5 case is compared as 4294967291.
    EXPECT_EQ(vb->value.asnValue.unsigned32, c.raw);
    freeBinding(vb);
  }
}

TEST(OidBinding, EmptyInstanceNamesTheColumn) {
  qstest::startLog();
  MibVariable v = column(ASN_INTEGER);
  AsnObjectIdentifier empty = {0, nullptr};
  AsnInteger32 value = 3;
  // An instance of length 0 adds no arcs, so the null ids pointer does no harm and the name is
  // just the ten column arcs.
  RFC1157VarBind* vb = MakeMSVarBindWithValue(&v, &empty, &value);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(idsOf(vb->name), idsOf(v.oid));
  freeBinding(vb);
}

TEST(OidBinding, HandedOverValuesAreTakenAndReleasedOnce) {
  qstest::startLog();
  UINT one[] = {1};
  AsnObjectIdentifier instance = {1, one};

  MibVariable text = column(ASN_OCTETSTRING);
  AsnOctetString* s = MakeOctetStringFromText("ol_demo");
  // For string and OID columns the binding takes over the value it is given. A duplicate is passed
  // so that the original stays with the test, which frees it below.
  RFC1157VarBind* vb = MakeMSVarBindWithValue(&text, &instance, DupOctetString(s));
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(textOf(vb->value.asnValue.string), "ol_demo");
  EXPECT_EQ(vb->value.asnValue.string.dynamic, TRUE);
  // Different streams mean that freeing the binding and freeing the original release different
  // memory.
  EXPECT_NE(vb->value.asnValue.string.stream, s->stream);
  freeBinding(vb);
  FreeOctetString(s);

  MibVariable oidColumn = column(ASN_OBJECTIDENTIFIER);
  AsnObjectIdentifier* o = MakeOidFromDot(".1.3.6.1.4.1.32473.3");
  // The same hand-over for an OID: the duplicate goes with the binding and the original is freed
  // by the test.
  vb = MakeMSVarBindWithValue(&oidColumn, &instance, DupOid(o));
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(idsOf(vb->value.asnValue.object), idsOf(*o));
  freeBinding(vb);
  SnmpUtilOidFree(o);
  SnmpUtilMemFree(o);
}

TEST(OidBinding, FailuresGiveNoBinding) {
  qstest::startLog();
  UINT one[] = {1};
  AsnObjectIdentifier instance = {1, one};
  off_t mark = qstest::logMark();
  MibVariable nullColumn = column(ASN_NULL);
  AsnInteger32 n = 1;
  // A type with no conversion gives no binding and is silent: the entry line is logged, but
  // neither an error nor a leave line.
  EXPECT_EQ(MakeMSVarBindWithValue(&nullColumn, &instance, &n), nullptr);
  std::string log = qstest::logSince(mark);
  EXPECT_NE(log.find("DEBUG:  Entering MakeMSVarBindWithValue. \n"), std::string::npos) << log;
  EXPECT_EQ(log.find("MAJOR"), std::string::npos) << log;
  EXPECT_EQ(log.find("Leaving"), std::string::npos) << log;

  MibVariable text = column(ASN_OCTETSTRING);
  // A null value for a string column also gives no binding, but this time an error is logged. The
  // old mark can be reused because the checks above found no MAJOR line before this call.
  EXPECT_EQ(MakeMSVarBindWithValue(&text, &instance, nullptr), nullptr);
  EXPECT_NE(qstest::logSince(mark).find("MAJOR:  MakeMSVarBind. Convert failed for OctetStr.\n"),
            std::string::npos);
}

TEST(OidBinding, OctetStrings) {
  // Empty text gives a real string of length 0 and null text gives null, so a caller can tell
  // empty from absent.
  AsnOctetString* empty = MakeOctetStringFromText("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 0u);
  EXPECT_EQ(empty->dynamic, TRUE);
  EXPECT_EQ(MakeOctetStringFromText(nullptr), nullptr);

  // The data contains zero bytes, so the length must be passed and cannot be found by looking for
  // a terminator.
  const BYTE date[11] = {0x07, 0xE8, 1, 2, 3, 4, 5, 0, '+', 0, 0};
  AsnOctetString* bytes = MakeOctetStringFromBytes(date, 11);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->length, 11u);
  EXPECT_EQ(memcmp(bytes->stream, date, 11), 0);

  // CopyOctetString replaces (and releases) the destination's old stream.
  AsnOctetString dst = {nullptr, 0, FALSE};
  ASSERT_EQ(CopyOctetString(&dst, empty), 1);
  ASSERT_EQ(CopyOctetString(&dst, bytes), 1);
  EXPECT_EQ(dst.length, 11u);
  EXPECT_EQ(memcmp(dst.stream, date, 11), 0);
  // The destination structure is on the stack, so only its stream is released.
  SnmpUtilMemFree(dst.stream);

  // Strings that are not ours to release are left alone.
  AsnOctetString borrowed = {const_cast<BYTE*>(date), 11, FALSE};
  FreeOctetString(&borrowed);
  FreeOctetString(nullptr);
  FreeOctetString(empty);
  FreeOctetString(bytes);
}

TEST(OidBinding, GetInstanceInteger) {
  UINT ids[] = {5, 0xFFFFFFFFu};
  AsnObjectIdentifier name = {2, ids};
  struct {
    UINT position;
    int action;
    int carry;
    int result;
    UINT value;
  } cases[] = {
      {0, SNMP_PDU_GET, 0, 1, 5},
      {0, SNMP_PDU_GETNEXT, 1, 1, 6},
      {1, SNMP_PDU_GETNEXT, 1, 1, 0},  // 32-bit wrap
      {0, SNMP_PDU_GET, 1, -1, 99},
  };
  // With GETNEXT a pending carry adds one to the arc and is cleared, so 5 becomes 6 and 0xFFFFFFFF
  // becomes 0 without passing the carry on. A carry that is still set on a GET is refused with -1,
  // and both the value (99) and the carry stay as they were.
  for (const auto& c : cases) {
    UINT value = 99;
    int carry = c.carry;
    EXPECT_EQ(GetInstanceInteger(&name, c.position, &value, c.action, &carry), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(carry, c.result == 1 ? 0 : c.carry);
  }
  // A null OID reads as 0 for any position.
  EXPECT_EQ(GetSubId(nullptr, 3), 0u);
  EXPECT_EQ(GetSubId(&name, 1), 0xFFFFFFFFu);
}

TEST(OidBinding, GetInstanceString) {
  struct {
    std::vector<UINT> ids;
    int action;
    int carry;
    int result;
    std::string want;
  } cases[] = {
      {{9, 3, 'a', 'b', 'c'}, SNMP_PDU_GET, 0, 1, "abc"},
      {{9, 3, 'a', 'b', 'c'}, SNMP_PDU_GETNEXT, 1, 1, "abd"},
      {{9, 2, 'a', 0xFF}, SNMP_PDU_GETNEXT, 1, 1, std::string("a\0", 2)},
      {{9, 1, 0x141}, SNMP_PDU_GET, 0, 1, "A"},  // low 8 bits
      {{9, 0}, SNMP_PDU_GETNEXT, 1, 1, ""},
      {{9, 3, 'a', 'b', 'c'}, SNMP_PDU_GET, 1, -1, ""},
  };
  // The arc at position 1 is the length and the characters follow it. With GETNEXT the carry
  // raises the last character, so abc becomes abd. 0xFF becomes 0 without changing the character
  // before it, and an empty string has nothing to raise but still clears the carry.
  for (const auto& c : cases) {
    AsnObjectIdentifier name = {static_cast<UINT>(c.ids.size()), const_cast<UINT*>(c.ids.data())};
    AsnOctetString* s = nullptr;
    int carry = c.carry;
    EXPECT_EQ(GetInstanceString(&name, 1, &s, c.action, &carry), c.result);
    if (c.result != 1) {
      // On failure no string is allocated, so there is nothing to free.
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(textOf(*s), c.want);
    EXPECT_EQ(s->dynamic, TRUE);
    FreeOctetString(s);
  }
}

}  // namespace
