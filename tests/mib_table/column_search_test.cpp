// Request processing's column search: the binary search over the served
// columns finds, from every start position, the entry a scan from that
// position finds, with the same comparison result.
#include <gtest/gtest.h>

#include <vector>

#include "agent/mib_table.h"
#include "agent/request.h"

namespace {

// The scan the search replaces: the first entry from start the name does
// not sort after.
UINT scanColumns(const AsnObjectIdentifier* name, UINT start, int* order) {
  *order = 1;
  for (UINT i = start; i < MIB_VARIABLE_COUNT; ++i) {
    *order = SnmpUtilOidNCmp(name, &mibVariableTable[i].oid, mibVariableTable[i].oid.idLength);
    if (*order <= 0) return i;
  }
  return MIB_VARIABLE_COUNT;
}

// Names around every column: the column itself, its prefixes, instances,
// its neighbours at the last sub-identifier, the extremes of a
// sub-identifier, and names before and after everything served.
std::vector<std::vector<UINT>> probeNames() {
  std::vector<std::vector<UINT>> names = {{}, {0}, {1}, {1, 3}, {1, 3, 6, 1, 2, 1, 1, 1, 0}, {2}, {UINT32_MAX}};
  for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i) {
    const AsnObjectIdentifier& c = mibVariableTable[i].oid;
    std::vector<UINT> column(c.ids, c.ids + c.idLength);
    for (size_t n = 1; n <= column.size(); ++n) names.emplace_back(column.begin(), column.begin() + n);
    for (UINT instance : {0u, 1u, 7u, UINT32_MAX}) {
      std::vector<UINT> withInstance = column;
      withInstance.push_back(instance);
      names.push_back(withInstance);
      withInstance.push_back(instance);
      names.push_back(withInstance);
    }
    std::vector<UINT> before = column, after = column;
    if (before.back() > 0) before.back()--;
    after.back()++;
    names.push_back(before);
    names.push_back(after);
    std::vector<UINT> top = column;
    top.back() = UINT32_MAX;
    names.push_back(top);
  }
  return names;
}

TEST(ColumnSearch, FindsWhatAScanFromTheSameStartFinds) {
  for (std::vector<UINT>& ids : probeNames()) {
    AsnObjectIdentifier name = {static_cast<UINT>(ids.size()), ids.data()};
    for (UINT start = 0; start <= MIB_VARIABLE_COUNT; ++start) {
      int wantOrder = 0;
      int gotOrder = 0;
      UINT want = scanColumns(&name, start, &wantOrder);
      UINT got = qsFindColumn(&name, start, &gotOrder);
      ASSERT_EQ(got, want) << "name of " << ids.size() << " ids, start " << start;
      if (want < MIB_VARIABLE_COUNT) {
        ASSERT_EQ(gotOrder < 0, wantOrder < 0) << "start " << start;
        ASSERT_EQ(gotOrder == 0, wantOrder == 0) << "start " << start;
      }
    }
  }
}

}  // namespace
