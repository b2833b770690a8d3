// Object identifier copy, append, compare and release.
#include "platform/snmp/snmp_api.h"

#include <cstring>

namespace {

// Replaces dst's array by a new one holding a's then b's sub-identifiers.
INT qsOidJoin(AsnObjectIdentifier* dst, const UINT* a, UINT na, const UINT* b, UINT nb) {
  UINT total = na + nb;
  if (total < na) return 0;  // length overflow
  UINT* ids = nullptr;
  if (total > 0) {
    if (total > 0xFFFFFFFFu / sizeof(UINT)) return 0;
    ids = static_cast<UINT*>(SnmpUtilMemAlloc(total * static_cast<UINT>(sizeof(UINT))));
    if (ids == nullptr) return 0;
    if (na > 0) std::memcpy(ids, a, na * sizeof(UINT));
    if (nb > 0) std::memcpy(ids + na, b, nb * sizeof(UINT));
  }
  dst->ids = ids;
  dst->idLength = total;
  return 1;
}

}  // namespace

extern "C" INT SnmpUtilOidCpy(AsnObjectIdentifier* dst, const AsnObjectIdentifier* src) {
  if (dst == nullptr) return 0;
  dst->ids = nullptr;
  dst->idLength = 0;
  if (src == nullptr) return 0;
  if (src->idLength > 0 && src->ids == nullptr) return 0;
  return qsOidJoin(dst, src->ids, src->idLength, nullptr, 0);
}

// On failure dst keeps its old value: the caller still owns it and frees it.
extern "C" INT SnmpUtilOidAppend(AsnObjectIdentifier* dst, const AsnObjectIdentifier* src) {
  if (dst == nullptr || src == nullptr) return 0;
  if (src->idLength > 0 && src->ids == nullptr) return 0;
  if (dst->idLength > 0 && dst->ids == nullptr) return 0;
  if (src->idLength == 0) return 1;
  AsnObjectIdentifier joined = {0, nullptr};
  if (!qsOidJoin(&joined, dst->ids, dst->idLength, src->ids, src->idLength)) return 0;
  SnmpUtilMemFree(dst->ids);
  *dst = joined;
  return 1;
}

extern "C" INT SnmpUtilOidNCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT n) {
  UINT la = a != nullptr && a->ids != nullptr ? a->idLength : 0;
  UINT lb = b != nullptr && b->ids != nullptr ? b->idLength : 0;
  UINT common = la < lb ? la : lb;
  if (common > n) common = n;
  for (UINT i = 0; i < common; ++i) {
    if (a->ids[i] != b->ids[i]) return a->ids[i] < b->ids[i] ? -1 : 1;
  }
  // All compared are equal. If both could supply n, they are equal over n;
  // otherwise the one that ran out first sorts first.
  UINT ra = la < n ? la : n;
  UINT rb = lb < n ? lb : n;
  if (ra == rb) return 0;
  return ra < rb ? -1 : 1;
}

extern "C" INT SnmpUtilOidCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b) {
  UINT la = a != nullptr ? a->idLength : 0;
  UINT lb = b != nullptr ? b->idLength : 0;
  return SnmpUtilOidNCmp(a, b, la > lb ? la : lb);
}

extern "C" void SnmpUtilOidFree(AsnObjectIdentifier* oid) {
  if (oid == nullptr) return;
  SnmpUtilMemFree(oid->ids);
  oid->ids = nullptr;
  oid->idLength = 0;
}
