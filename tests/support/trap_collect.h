// Collecting one trap the way the host does: one call of SnmpExtensionTrap,
// the answer copied out, and what the library handed over released with the
// SNMP API's own free functions.
#ifndef QS_TESTS_SUPPORT_TRAP_COLLECT_H
#define QS_TESTS_SUPPORT_TRAP_COLLECT_H

#include <vector>

#include "platform/snmp/snmp_api.h"

struct CollectedTrap {
  BOOL produced = FALSE;
  std::vector<UINT> enterprise;
  AsnInteger32 generic = -1;
  AsnInteger32 specific = -1;
  AsnTimeticks stamp = 0xDEADBEEF;  // shows whether the call wrote the stamp
  UINT bindings = 0;
  std::vector<UINT> name;
  BYTE type = 0;
  AsnInteger32 value = 0;
};

inline CollectedTrap qsCollectTrap() {
  AsnObjectIdentifier enterprise = {0, nullptr};
  RFC1157VarBindList list = {nullptr, 0};
  CollectedTrap t;
  t.produced = SnmpExtensionTrap(&enterprise, &t.generic, &t.specific, &t.stamp, &list);
  if (t.produced) {
    t.enterprise.assign(enterprise.ids, enterprise.ids + enterprise.idLength);
    t.bindings = list.len;
    if (list.len > 0) {
      t.name.assign(list.list[0].name.ids, list.list[0].name.ids + list.list[0].name.idLength);
      t.type = list.list[0].value.asnType;
      t.value = list.list[0].value.asnValue.number;
    }
    SnmpUtilOidFree(&enterprise);
    SnmpUtilVarBindListFree(&list);
  }
  return t;
}

#endif
