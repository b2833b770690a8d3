// Deep copies and releases of values, bindings and binding lists.
#include "platform/snmp/snmp_api.h"

#include <cstring>

namespace {

// Copy and free both rely on this list. A string type missing here would be copied as a scalar,
// sharing the source's stream pointer.
bool qsAnyHoldsString(BYTE type) {
  return type == ASN_OCTETSTRING || type == ASN_SEQUENCE || type == ASN_IPADDRESS || type == ASN_OPAQUE;
}

}  // namespace

extern "C" INT SnmpUtilAsnAnyCpy(AsnAny* dst, const AsnAny* src) {
  if (dst == nullptr) return 0;
  // Whatever dst held is overwritten, not freed. The zeroed stream and dynamic flag keep a failed
  // copy fit for SnmpUtilAsnAnyFree.
  std::memset(dst, 0, sizeof(*dst));
  if (src == nullptr) return 0;
  dst->asnType = src->asnType;
  if (qsAnyHoldsString(src->asnType)) {
    const AsnOctetString& s = src->asnValue.string;
    if (s.length > 0) {
      if (s.stream == nullptr) return 0;
      BYTE* copy = static_cast<BYTE*>(SnmpUtilMemAlloc(s.length));
      if (copy == nullptr) {
        dst->asnType = ASN_NULL;
        return 0;
      }
      std::memcpy(copy, s.stream, s.length);
      dst->asnValue.string.stream = copy;
    }
    dst->asnValue.string.length = s.length;
    // The copy owns its stream whatever the source's flag says. An empty string succeeds with a
    // null stream and dynamic FALSE.
    dst->asnValue.string.dynamic = dst->asnValue.string.stream != nullptr ? TRUE : FALSE;
    return 1;
  }
  if (src->asnType == ASN_OBJECTIDENTIFIER) {
    if (!SnmpUtilOidCpy(&dst->asnValue.object, &src->asnValue.object)) {
      dst->asnType = ASN_NULL;
      return 0;
    }
    return 1;
  }
  dst->asnValue = src->asnValue;  // scalars
  return 1;
}

extern "C" void SnmpUtilAsnAnyFree(AsnAny* any) {
  if (any == nullptr) return;
  if (qsAnyHoldsString(any->asnType)) {
    // A stream not marked dynamic belongs to someone else and is only dropped.
    if (any->asnValue.string.dynamic) SnmpUtilMemFree(any->asnValue.string.stream);
    any->asnValue.string.stream = nullptr;
    any->asnValue.string.length = 0;
    any->asnValue.string.dynamic = FALSE;
  } else if (any->asnType == ASN_OBJECTIDENTIFIER) {
    SnmpUtilOidFree(&any->asnValue.object);
  }
  // With ASN_NULL set, a second call finds nothing to free.
  any->asnType = ASN_NULL;
}

extern "C" INT SnmpUtilVarBindCpy(RFC1157VarBind* dst, const RFC1157VarBind* src) {
  if (dst == nullptr) return 0;
  std::memset(dst, 0, sizeof(*dst));
  dst->value.asnType = ASN_NULL;
  if (src == nullptr) return 0;
  if (!SnmpUtilOidCpy(&dst->name, &src->name)) return 0;
  if (!SnmpUtilAsnAnyCpy(&dst->value, &src->value)) {
    // The name was already copied, so it must be released here or it would leak.
    SnmpUtilOidFree(&dst->name);
    dst->value.asnType = ASN_NULL;
    return 0;
  }
  return 1;
}

extern "C" void SnmpUtilVarBindFree(RFC1157VarBind* vb) {
  if (vb == nullptr) return;
  SnmpUtilOidFree(&vb->name);
  SnmpUtilAsnAnyFree(&vb->value);
}

extern "C" INT SnmpUtilVarBindListCpy(RFC1157VarBindList* dst, const RFC1157VarBindList* src) {
  if (dst == nullptr) return 0;
  dst->list = nullptr;
  dst->len = 0;
  if (src == nullptr) return 0;
  if (src->len == 0) return 1;
  // The division bounds len so that the 32-bit product below cannot wrap into a too small
  // allocation.
  if (src->list == nullptr || src->len > 0xFFFFFFFFu / sizeof(RFC1157VarBind)) return 0;
  RFC1157VarBind* list =
      static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(src->len * static_cast<UINT>(sizeof(RFC1157VarBind))));
  if (list == nullptr) return 0;
  for (UINT i = 0; i < src->len; ++i) {
    if (!SnmpUtilVarBindCpy(&list[i], &src->list[i])) {
      // The binding that failed has released its own parts, so only those before it are freed. dst
      // is filled in after the loop and so stays empty on failure.
      for (UINT j = 0; j < i; ++j) SnmpUtilVarBindFree(&list[j]);
      SnmpUtilMemFree(list);
      return 0;
    }
  }
  dst->list = list;
  dst->len = src->len;
  return 1;
}

extern "C" void SnmpUtilVarBindListFree(RFC1157VarBindList* list) {
  if (list == nullptr) return;
  if (list->list != nullptr) {
    // Bindings go before the array that holds them; the RFC1157VarBindList structure itself stays
    // with the caller.
    for (UINT i = 0; i < list->len; ++i) SnmpUtilVarBindFree(&list->list[i]);
    SnmpUtilMemFree(list->list);
  }
  list->list = nullptr;
  list->len = 0;
}
