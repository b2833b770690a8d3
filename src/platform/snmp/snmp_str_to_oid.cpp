// Dotted decimal text to an object identifier.
#include "platform/snmp/snmp_api.h"

namespace {

// SNMP never carries more sub-identifiers than this in one name.
constexpr UINT kQsMaxSubIds = 128;

}  // namespace

// Accepts "1.3.6" and ".1.3.6"; rejects an empty text, empty components
// ("1..3", "1.3."), characters other than digits and dots, and components
// beyond 32 bits. On failure the OID is left empty.
extern "C" BOOL SnmpMgrStrToOid(LPCSTR text, AsnObjectIdentifier* oid) {
  if (oid == nullptr) return FALSE;
  oid->idLength = 0;
  oid->ids = nullptr;
  if (text == nullptr) return FALSE;
  const char* p = text;
  if (*p == '.') ++p;
  if (*p == '\0') return FALSE;

  UINT ids[kQsMaxSubIds];
  UINT count = 0;
  for (;;) {
    if (*p < '0' || *p > '9') return FALSE;  // empty component or stray character
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<uint64_t>(*p - '0');
      if (value > 0xFFFFFFFFull) return FALSE;
      ++p;
    }
    if (count == kQsMaxSubIds) return FALSE;
    ids[count++] = static_cast<UINT>(value);
    if (*p == '\0') break;
    if (*p != '.') return FALSE;
    ++p;
  }

  AsnObjectIdentifier parsed = {count, ids};
  return SnmpUtilOidCpy(oid, &parsed) ? TRUE : FALSE;
}
