// net-snmp variables <-> SNMP API bindings.
#include "varbind_convert.h"

#include <cstdint>
#include <cstdlib>

static_assert(NS_ASN_INTEGER == ASN_INTEGER && NS_ASN_OCTET_STR == ASN_OCTETSTRING && NS_ASN_NULL == ASN_NULL &&
                  NS_ASN_OBJECT_ID == ASN_OBJECTIDENTIFIER && NS_ASN_IPADDRESS == ASN_IPADDRESS &&
                  NS_ASN_COUNTER == ASN_COUNTER32 && NS_ASN_GAUGE == ASN_GAUGE32 &&
                  NS_ASN_TIMETICKS == ASN_TIMETICKS && NS_ASN_OPAQUE == ASN_OPAQUE,
              "the SNMP API's application tags are the wire tags net-snmp uses");

bool qsOidToIds(const oid* name, size_t length, std::vector<UINT>* out) {
  // Sized once and written in place: this runs for every binding.
  out->resize(length);
  UINT* ids = out->data();
  for (size_t i = 0; i < length; ++i) {
    if (name[i] > UINT32_MAX) {
      out->resize(i);
      return false;
    }
    ids[i] = static_cast<UINT>(name[i]);
  }
  return true;
}

int qsCompareIds(const UINT* a, size_t aLength, const oid* b, size_t bLength) {
  size_t n = aLength < bLength ? aLength : bLength;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

namespace {
// The sub-identifiers in net-snmp's width, in the caller's array of
// MAX_OID_LEN (no allocation per name: this runs for every answer).
bool toOids(const AsnObjectIdentifier* in, oid* out) {
  if (in->idLength > MAX_OID_LEN || (in->idLength > 0 && in->ids == nullptr)) return false;
  for (UINT i = 0; i < in->idLength; ++i) out[i] = in->ids[i];
  return true;
}
}  // namespace

bool qsSetVariableName(netsnmp_variable_list* variable, const AsnObjectIdentifier* name) {
  if (name->idLength == 0 || name->idLength > MAX_OID_LEN || name->ids == nullptr) return false;
  // Straight into the variable's own storage, as snmp_set_var_objid puts a
  // name of this size, without converting into a buffer first.
  static_assert(sizeof variable->name_loc == MAX_OID_LEN * sizeof(oid), "a name of MAX_OID_LEN fits the variable");
  if (variable->name != variable->name_loc && variable->name != nullptr) free(variable->name);
  variable->name = variable->name_loc;
  for (UINT i = 0; i < name->idLength; ++i) variable->name_loc[i] = name->ids[i];
  variable->name_length = name->idLength;
  return true;
}

bool qsSetVariableValue(netsnmp_variable_list* variable, const AsnAny* value) {
  switch (value->asnType) {
    case ASN_INTEGER:
      return snmp_set_var_typed_integer(variable, NS_ASN_INTEGER, value->asnValue.number) == 0;
    case ASN_COUNTER32:
    case ASN_GAUGE32:
    case ASN_TIMETICKS:
      // The union's unsigned members share one 32-bit slot.
      return snmp_set_var_typed_integer(variable, value->asnType, static_cast<long>(value->asnValue.unsigned32)) == 0;
    case ASN_OCTETSTRING:
    case ASN_IPADDRESS:
    case ASN_OPAQUE: {
      const AsnOctetString& s = value->asnValue.string;
      if (s.length > 0 && s.stream == nullptr) return false;
      return snmp_set_var_typed_value(variable, value->asnType, s.length ? s.stream : reinterpret_cast<const u_char*>(""),
                                      s.length) == 0;
    }
    case ASN_OBJECTIDENTIFIER: {
      oid ids[MAX_OID_LEN];
      size_t length = value->asnValue.object.idLength;
      if (!toOids(&value->asnValue.object, ids)) return false;
      // A zero-length OID cannot be encoded; 0.0 is the conventional null OID.
      if (length == 0) {
        ids[0] = 0;
        ids[1] = 0;
        length = 2;
      }
      return snmp_set_var_typed_value(variable, NS_ASN_OBJECT_ID, ids, length * sizeof(oid)) == 0;
    }
    case ASN_NULL:
      return snmp_set_var_typed_value(variable, NS_ASN_NULL, nullptr, 0) == 0;
    default:
      return false;
  }
}

bool qsAppendBinding(netsnmp_variable_list** list, const RFC1157VarBind* binding) {
  netsnmp_variable_list* v = SNMP_MALLOC_TYPEDEF(netsnmp_variable_list);
  if (v == nullptr) return false;
  if (!qsSetVariableName(v, &binding->name) || !qsSetVariableValue(v, &binding->value)) {
    snmp_free_var(v);
    return false;
  }
  netsnmp_variable_list** tail = list;
  while (*tail != nullptr) tail = &(*tail)->next_variable;
  *tail = v;
  return true;
}
