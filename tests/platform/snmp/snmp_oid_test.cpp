// Dotted text parsing and OID comparison, copy and append.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/snmp/snmp_api.h"

namespace {

// Drives OID parsing, comparison, copy, append and release, and the memory calls. An
// AsnObjectIdentifier is a count and a pointer, and who owns the ids depends on its source: qsView
// borrows a vector's storage, which must not go to SnmpUtilOidFree, while SnmpMgrStrToOid and
// SnmpUtilOidCpy give ids that must. qsIds copies ids back into a vector so that results compare
// by value.
std::vector<UINT> qsIds(const AsnObjectIdentifier& oid) {
  return std::vector<UINT>(oid.ids, oid.ids + oid.idLength);
}

// The vector must outlive the view and not be resized meanwhile, or ids would dangle. An empty
// vector gives a length of 0 and a null pointer.
AsnObjectIdentifier qsView(std::vector<UINT>& ids) {
  return AsnObjectIdentifier{static_cast<UINT>(ids.size()), ids.empty() ? nullptr : ids.data()};
}

// Builds texts for the length limit: 3 gives "1.2.3". With 128 ids the text is accepted and its
// last id is 128; with 129 it is refused.
std::string qsDotted(UINT count) {
  std::string s;
  for (UINT i = 0; i < count; ++i) s += (i == 0 ? "" : ".") + std::to_string(i + 1);
  return s;
}

// Each id must fit 32 bits: 4294967295 passes, while 4294967296 is refused and does not wrap to 0.
// One leading dot is allowed, but an empty id, a sign or a space fails the whole text. Leading
// zeros do not mean octal: 007 is 7.
TEST(SnmpMgrStrToOid, TableOfTexts) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<UINT> ids;
  } cases[] = {
      {".1.3.6.1.4.1", true, {1, 3, 6, 1, 4, 1}},
      {"1.3.6", true, {1, 3, 6}},
      {"0", true, {0}},
      {".4294967295", true, {4294967295u}},
      {"1.007", true, {1, 7}},
      {"", false, {}},
      {".", false, {}},
      {"..1", false, {}},
      {"1..3", false, {}},
      {"1.3.", false, {}},
      {"1.a.3", false, {}},
      {"1.-3", false, {}},
      {" 1.3", false, {}},
      {"1.3 ", false, {}},
      {"1.4294967296", false, {}},
      {"1.99999999999999999999999", false, {}},
      {qsDotted(128), true, {}},
      {qsDotted(129), false, {}},
  };
  for (const Case& c : cases) {
    // Starts with junk so that a failed parse has to reset both fields; left as it is, the pointer
    // would reach SnmpUtilOidFree below.
    AsnObjectIdentifier oid = {99, reinterpret_cast<UINT*>(0x1)};
    BOOL ok = SnmpMgrStrToOid(c.text.c_str(), &oid);
    EXPECT_EQ(ok != FALSE, c.ok) << "text '" << c.text << "'";
    if (!c.ok) {
      EXPECT_EQ(oid.idLength, 0u) << c.text;
      EXPECT_EQ(oid.ids, nullptr) << c.text;
    } else if (!c.ids.empty()) {
      EXPECT_EQ(qsIds(oid), c.ids) << c.text;
    } else {
      EXPECT_EQ(oid.idLength, 128u);
      EXPECT_EQ(oid.ids[127], 128u);
    }
    SnmpUtilOidFree(&oid);
  }
  AsnObjectIdentifier oid;
  EXPECT_FALSE(SnmpMgrStrToOid(nullptr, &oid));
  EXPECT_FALSE(SnmpMgrStrToOid("1.3", nullptr));
}

// Reduces a result to -1, 0 or 1, so the table relies only on the sign of the comparison and not
// on its size.
int qsSign(int v) { return (v > 0) - (v < 0); }

TEST(SnmpUtilOidNCmp, TableOfComparisons) {
  struct Case {
    std::vector<UINT> a, b;
    UINT n;
    int want;
  } cases[] = {
      {{1, 3, 6}, {1, 3, 6}, 3, 0},
      {{1, 3, 6}, {1, 3, 7}, 3, -1},
      {{1, 3, 7}, {1, 3, 6}, 3, 1},
      {{1, 3, 6}, {1, 3, 7}, 2, 0},          // difference beyond n is not seen
      {{1, 3}, {1, 3, 6}, 3, -1},            // shorter ran out before n: sorts first
      {{1, 3, 6}, {1, 3}, 3, 1},
      {{1, 3}, {1, 3, 6}, 2, 0},             // both had n to compare
      {{1, 3}, {1, 3}, 10, 0},               // both ran out equally
      {{1, 3, 6, 1}, {1, 3, 6}, 10, 1},
      {{}, {1}, 1, -1},
      {{}, {}, 5, 0},
      {{2}, {1, 9, 9}, 3, 1},                // a bigger early id wins over length
      {{0xFFFFFFFFu}, {0}, 1, 1},            // unsigned comparison
      {{1, 3, 6}, {1, 3, 6}, 0, 0},
  };
  // Not const, because qsView needs a vector it can take a writable pointer from.
  for (Case& c : cases) {
    AsnObjectIdentifier a = qsView(c.a), b = qsView(c.b);
    EXPECT_EQ(qsSign(SnmpUtilOidNCmp(&a, &b, c.n)), c.want)
        << "a=" << c.a.size() << " ids, b=" << c.b.size() << " ids, n=" << c.n;
  }
}

TEST(SnmpUtilOidCmp, ComparesWholeNames) {
  // y is x with a 0 added: the extra id counts even though its value is 0, so the longer name
  // sorts after.
  std::vector<UINT> x = {1, 3, 6}, y = {1, 3, 6, 0}, z = {1, 3, 6};
  AsnObjectIdentifier a = qsView(x), b = qsView(y), c = qsView(z);
  EXPECT_LT(SnmpUtilOidCmp(&a, &b), 0);
  EXPECT_GT(SnmpUtilOidCmp(&b, &a), 0);
  EXPECT_EQ(SnmpUtilOidCmp(&a, &c), 0);
}

TEST(SnmpUtilOid, CopyAppendFree) {
  std::vector<UINT> base = {1, 3, 6, 1}, tail = {4, 1, 32473};
  AsnObjectIdentifier b = qsView(base), t = qsView(tail);
  AsnObjectIdentifier dst;
  ASSERT_TRUE(SnmpUtilOidCpy(&dst, &b));
  // The copy needs storage of its own, as the append below extends it and the free releases it.
  EXPECT_NE(dst.ids, base.data());
  ASSERT_TRUE(SnmpUtilOidAppend(&dst, &t));
  EXPECT_EQ(qsIds(dst), (std::vector<UINT>{1, 3, 6, 1, 4, 1, 32473}));

  AsnObjectIdentifier empty = {0, nullptr};
  ASSERT_TRUE(SnmpUtilOidAppend(&dst, &empty));
  EXPECT_EQ(dst.idLength, 7u);
  SnmpUtilOidFree(&dst);
  EXPECT_EQ(dst.ids, nullptr);
  EXPECT_EQ(dst.idLength, 0u);

  // Appending to an empty name and copying an empty name.
  ASSERT_TRUE(SnmpUtilOidCpy(&dst, &empty));
  EXPECT_EQ(dst.idLength, 0u);
  ASSERT_TRUE(SnmpUtilOidAppend(&dst, &t));
  EXPECT_EQ(qsIds(dst), tail);
  SnmpUtilOidFree(&dst);
  SnmpUtilOidFree(nullptr);

  // A length that claims ids it does not have is refused.
  AsnObjectIdentifier broken = {3, nullptr};
  EXPECT_FALSE(SnmpUtilOidCpy(&dst, &broken));
  EXPECT_EQ(dst.ids, nullptr);
}

TEST(SnmpUtilMem, ZeroFilledAndFreeable) {
  BYTE* p = static_cast<BYTE*>(SnmpUtilMemAlloc(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  p = static_cast<BYTE*>(SnmpUtilMemReAlloc(p, 128));
  ASSERT_NE(p, nullptr);
  SnmpUtilMemFree(p);
  SnmpUtilMemFree(nullptr);
  // A request for no bytes still gives a pointer, so a null result is not mistaken for an empty
  // block.
  void* z = SnmpUtilMemAlloc(0);
  EXPECT_NE(z, nullptr);
  SnmpUtilMemFree(z);
}

}  // namespace
