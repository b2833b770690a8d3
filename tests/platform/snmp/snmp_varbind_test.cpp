// Deep copies of values, bindings and lists, and their release (leaks and
// double frees show under the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/snmp/snmp_api.h"

namespace {

// Builds bindings of several value kinds, copies them singly and then as a list, and checks that
// the copies share no storage with their sources. qsTextValue makes a value that owns an allocated
// stream, and qsBinding joins a value to a parsed name. Ownership then moves from the local array
// to an allocated list, whose release frees it all. The second test covers empty lists and a
// stream that the value does not own.
AsnAny qsTextValue(BYTE type, const char* text) {
  AsnAny v;
  std::memset(&v, 0, sizeof(v));
  v.asnType = type;
  UINT n = static_cast<UINT>(std::strlen(text));
  // The stream carries no terminating null, so length alone bounds it. For "" this asks for 0
  // bytes.
  v.asnValue.string.stream = static_cast<BYTE*>(SnmpUtilMemAlloc(n));
  std::memcpy(v.asnValue.string.stream, text, n);
  v.asnValue.string.length = n;
  // Marks the stream as owned by the value, so that releasing the value frees it.
  v.asnValue.string.dynamic = TRUE;
  return v;
}

RFC1157VarBind qsBinding(const char* name, AsnAny value) {
  RFC1157VarBind vb;
  std::memset(&vb, 0, sizeof(vb));
  EXPECT_TRUE(SnmpMgrStrToOid(name, &vb.name));
  // A shallow assignment: the binding takes over the value's stream or ids, and the caller must
  // not free the value separately.
  vb.value = value;
  return vb;
}

TEST(SnmpUtilVarBind, CopiesEveryValueKindDeeply) {
  AsnAny number = {};
  number.asnType = ASN_INTEGER;
  number.asnValue.number = -42;
  AsnAny ticks = {};
  ticks.asnType = ASN_TIMETICKS;
  ticks.asnValue.ticks = 0xFFFFFFF0u;
  AsnAny oidValue = {};
  oidValue.asnType = ASN_OBJECTIDENTIFIER;
  ASSERT_TRUE(SnmpMgrStrToOid(".1.3.6.1.2.1.39", &oidValue.asnValue.object));
  AsnAny nullValue = {};
  nullValue.asnType = ASN_NULL;

  RFC1157VarBind sources[] = {
      qsBinding(".1.3.6.1.2.1.27.1.1.2.1", qsTextValue(ASN_OCTETSTRING, "qestra_0")),
      qsBinding(".1.3.6.1.2.1.27.1.1.3.1", qsTextValue(ASN_IPADDRESS, "\x7f\x01\x02\x03")),
      qsBinding(".1.3.6.1.2.1.27.1.1.4.1", qsTextValue(ASN_OPAQUE, "")),
      qsBinding(".1.3.6.1.2.1.27.1.1.5.1", number),
      qsBinding(".1.3.6.1.2.1.27.1.1.6.1", ticks),
      qsBinding(".1.3.6.1.2.1.27.1.1.7.1", oidValue),
      qsBinding(".1.3.6.1.2.1.27.1.1.8.1", nullValue),
  };
  for (RFC1157VarBind& src : sources) {
    RFC1157VarBind dst;
    ASSERT_TRUE(SnmpUtilVarBindCpy(&dst, &src));
    EXPECT_EQ(SnmpUtilOidCmp(&dst.name, &src.name), 0);
    // Equal ids at a different address show a deep copy; a shared pointer would be freed twice,
    // once with dst and once with the list.
    EXPECT_NE(dst.name.ids, src.name.ids);
    EXPECT_EQ(dst.value.asnType, src.value.asnType);
    switch (src.value.asnType) {
      case ASN_OCTETSTRING:
      case ASN_IPADDRESS:
      case ASN_OPAQUE:
        ASSERT_EQ(dst.value.asnValue.string.length, src.value.asnValue.string.length);
        // For the empty opaque value there are no bytes to compare, and nothing is asked of its
        // pointer.
        if (src.value.asnValue.string.length > 0) {
          EXPECT_NE(dst.value.asnValue.string.stream, src.value.asnValue.string.stream);
          EXPECT_EQ(std::memcmp(dst.value.asnValue.string.stream, src.value.asnValue.string.stream,
                                src.value.asnValue.string.length),
                    0);
        }
        break;
      case ASN_OBJECTIDENTIFIER:
        EXPECT_EQ(SnmpUtilOidCmp(&dst.value.asnValue.object, &src.value.asnValue.object), 0);
        EXPECT_NE(dst.value.asnValue.object.ids, src.value.asnValue.object.ids);
        break;
      case ASN_INTEGER:
        EXPECT_EQ(dst.value.asnValue.number, -42);
        break;
      case ASN_TIMETICKS:
        EXPECT_EQ(dst.value.asnValue.ticks, 0xFFFFFFF0u);
        break;
      default:
        break;
    }
    // Only the copy is released; the sources must stay whole, as they go into the list below.
    SnmpUtilVarBindFree(&dst);
    EXPECT_EQ(dst.name.ids, nullptr);
  }

  // The list copy owns its own copies: freeing the source first leaves it whole.
  RFC1157VarBindList src = {static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(sizeof(sources))),
                            static_cast<UINT>(sizeof(sources) / sizeof(sources[0]))};
  // A bytewise copy hands every name and value pointer to src.list. The array keeps stale
  // duplicates of them, so its elements must not be freed as well.
  std::memcpy(src.list, sources, sizeof(sources));
  RFC1157VarBindList copy;
  ASSERT_TRUE(SnmpUtilVarBindListCpy(&copy, &src));
  SnmpUtilVarBindListFree(&src);
  EXPECT_EQ(src.list, nullptr);
  EXPECT_EQ(src.len, 0u);
  ASSERT_EQ(copy.len, 7u);
  // Reads after the source was freed: had the copy shared its storage, this would touch released
  // memory. Entry 0 is the text binding, and entry 5 holds the OID value 1.3.6.1.2.1.39, which has
  // seven ids.
  EXPECT_EQ(std::memcmp(copy.list[0].value.asnValue.string.stream, "qestra_0", 8), 0);
  EXPECT_EQ(copy.list[5].value.asnValue.object.idLength, 7u);
  SnmpUtilVarBindListFree(&copy);
}

TEST(SnmpUtilVarBind, EmptyListsAndStaticStrings) {
  RFC1157VarBindList empty = {nullptr, 0}, copy = {reinterpret_cast<RFC1157VarBind*>(0x1), 5};
  // copy starts with a junk pointer and a length of 5, so copying an empty list must overwrite
  // both; otherwise the free below would walk five bindings at a bad address.
  ASSERT_TRUE(SnmpUtilVarBindListCpy(&copy, &empty));
  EXPECT_EQ(copy.list, nullptr);
  EXPECT_EQ(copy.len, 0u);
  SnmpUtilVarBindListFree(&copy);
  SnmpUtilVarBindListFree(nullptr);

  // A borrowed (non-dynamic) stream is never freed by the release.
  static BYTE text[] = "borrowed";
  AsnAny v = {};
  v.asnType = ASN_OCTETSTRING;
  // The length of 8 leaves out the null, and FALSE says the bytes belong to someone else.
  v.asnValue.string = AsnOctetString{text, 8, FALSE};
  // The pointer is cleared although the bytes stay; handing a static array to the allocator would
  // be an error.
  SnmpUtilAsnAnyFree(&v);
  EXPECT_EQ(v.asnValue.string.stream, nullptr);
}

}  // namespace
