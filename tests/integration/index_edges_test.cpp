// GET and GET-NEXT at the edges of the index space through the library's
// entry points, against a running qssim. What the agent serves is taken
// from a reference walk (GET-NEXT from the first view to the end), whatever
// tables have rows today; then, for the first and the last instance of
// every column, each sub-identifier of the instance in turn is set to 0, 2^31-1, 2^31 and 2^32-1, the instance kept whole and
// cut after it. The expectation comes from the walk alone: a GET answers
// iff the name was walked, a GET-NEXT answers the first walked name after
// the request, and the end of the MIB only when none follows.
#include <algorithm>
#include <map>
#include <set>

#include "tests/integration/served_names.h"

namespace qsint {
namespace {

const UINT kEdges[] = {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

class IndexEdgeIntegrationTest : public IntegrationTest {
 protected:
  std::vector<Oid> walk() { return walkServed(&endOfMib); }
  Oid endOfMib;
};

TEST_F(IndexEdgeIntegrationTest, GetAndGetNextAnswerByTheWalkAtEveryEdge) {
  ASSERT_TRUE(startServer("IntEdges"));
  ASSERT_TRUE(startAgent());
  ASSERT_TRUE(operStatusBecomes(1));

  std::vector<Oid> served = walk();
  ASSERT_FALSE(served.empty());
  ASSERT_TRUE(std::is_sorted(served.begin(), served.end()));
  ASSERT_LT(served.back(), endOfMib);

  // The first and the last instance of every column.
  std::map<Oid, std::pair<Oid, Oid>> columns;  // column OID -> its first and last names
  std::set<Oid> tables;
  for (const Oid& name : served) {
    Oid columnOid(name.begin(), name.begin() + static_cast<long>(columnLength(name)));
    tables.insert(Oid(columnOid.begin(), columnOid.end() - 2));
    auto it = columns.find(columnOid);
    if (it == columns.end()) {
      columns[columnOid] = {name, name};
    } else {
      it->second.second = name;
    }
  }
  ASSERT_GE(tables.size(), 6u);  // the tables that had rows when this was written

  int requests = 0;
  for (const auto& c : columns) {
    for (const Oid& row : {c.second.first, c.second.second}) {
      size_t length = c.first.size();
      std::set<Oid> asks;
      for (size_t k = length; k < row.size(); ++k) {
        for (UINT v : kEdges) {
          Oid whole = row;
          whole[k] = v;
          asks.insert(whole);
          asks.insert(Oid(whole.begin(), whole.begin() + static_cast<long>(k) + 1));
        }
      }
      for (const Oid& x : asks) {
        SCOPED_TRACE(show(x));
        requests++;
        Answer got = query(SNMP_PDU_GET, x);
        bool exists = std::binary_search(served.begin(), served.end(), x);
        EXPECT_EQ(exists ? 0 : SNMP_ERRORSTATUS_NOSUCHNAME, got.status) << "GET";
        if (exists) {
          EXPECT_EQ(x, got.name) << "GET";
        }

        Answer next = query(SNMP_PDU_GETNEXT, x);
        auto after = std::upper_bound(served.begin(), served.end(), x);
        EXPECT_EQ(0, next.status) << "GET-NEXT";
        if (after == served.end()) {
          EXPECT_EQ(endOfMib, next.name) << "GET-NEXT answered " << show(next.name);
        } else {
          EXPECT_EQ(*after, next.name) << "GET-NEXT answered " << show(next.name) << ", want " << show(*after);
        }
      }
    }
  }
  EXPECT_GT(requests, 0);
}

}  // namespace
}  // namespace qsint
