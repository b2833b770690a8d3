// A stand-in for the management library under Wine, whose mgmtapi.dll
// exports SnmpMgrStrToOid as a stub that ends the process. The Windows tests
// put this DLL in their own Wine prefix in place of the system's; on a real
// machine the system's library serves the agent. It reads only what the
// agent passes: absolute dotted decimal names (".1.3.6.1"). The
// sub-identifiers come from the SNMP utility library's allocator, so the
// caller frees them with SnmpUtilOidFree as it would the system's.
#include <windows.h>
#include <snmp.h>

#include <cstdlib>

extern "C" BOOL WINAPI SnmpMgrStrToOid(LPSTR text, AsnObjectIdentifier* oid) {
  if (text == nullptr || oid == nullptr || text[0] != '.') return FALSE;
  UINT ids[128];
  UINT n = 0;
  const char* p = text + 1;
  while (*p != '\0') {
    if (*p < '0' || *p > '9' || n == sizeof ids / sizeof ids[0]) return FALSE;
    char* end = nullptr;
    unsigned long long v = std::strtoull(p, &end, 10);
    if (v > 0xffffffffULL) return FALSE;
    ids[n++] = static_cast<UINT>(v);
    p = end;
    if (*p == '.') {
      ++p;
      if (*p == '\0') return FALSE;
    } else if (*p != '\0') {
      return FALSE;
    }
  }
  if (n == 0) return FALSE;
  oid->ids = static_cast<UINT*>(SnmpUtilMemAlloc(n * sizeof(UINT)));
  if (oid->ids == nullptr) return FALSE;
  for (UINT i = 0; i < n; ++i) oid->ids[i] = ids[i];
  oid->idLength = n;
  return TRUE;
}
