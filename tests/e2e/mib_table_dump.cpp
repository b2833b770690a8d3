// Prints every entry of mibVariableTable as "name oid type access", one a
// line, for the check of the table against the MIB modules.
#include <cstdio>

#include "agent/mib_table.h"

int main() {
  for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i) {
    const MibVariable& v = mibVariableTable[i];
    std::printf("%s ", v.name);
    for (UINT k = 0; k < v.oid.idLength; ++k) std::printf("%s%u", k ? "." : "", v.oid.ids[k]);
    std::printf(" 0x%02x 0x%02x\n", v.type, v.access);
  }
  return 0;
}
