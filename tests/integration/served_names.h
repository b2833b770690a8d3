// Names as the request tests judge them: prefixes, the column a served name
// belongs to, and dotted text for failure messages.
#ifndef QS_TESTS_INTEGRATION_SERVED_NAMES_H
#define QS_TESTS_INTEGRATION_SERVED_NAMES_H

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/integration_fixture.h"

namespace qsint {

inline bool startsWith(const Oid& name, const Oid& prefix) {
  return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

// The column OID's length of a served name: applTable columns are 10 arcs
// long, RDBMS-MIB columns 11, private ones 13.
inline size_t columnLength(const Oid& name) {
  if (startsWith(name, {1, 3, 6, 1, 2, 1, 27})) return 10;
  if (startsWith(name, {1, 3, 6, 1, 2, 1, 39})) return 11;
  return 13;
}

inline std::string show(const Oid& oid) {
  std::string s;
  for (UINT id : oid) s += "." + std::to_string(id);
  return s;
}

// Every served name, in the order of a walk by GET-NEXT from the first view;
// *endOfMib is the answer past the last served column, which ends the walk.
inline std::vector<Oid> walkServed(Oid* endOfMib) {
  *endOfMib = query(SNMP_PDU_GETNEXT, {1, 3, 6, 1, 4, 1, kArc, 1, 1, 1, 99}).name;
  std::vector<Oid> names;
  Oid at = {1, 3, 6, 1, 2, 1, 27};
  for (int step = 0; step < 200000; ++step) {
    Answer a = query(SNMP_PDU_GETNEXT, at);
    EXPECT_EQ(0, a.status) << show(at);
    if (a.status != 0 || a.name == *endOfMib) break;
    EXPECT_LT(at, a.name);
    if (a.name <= at) break;
    names.push_back(a.name);
    at = a.name;
  }
  return names;
}

}  // namespace qsint

#endif
