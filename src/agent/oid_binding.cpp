// Object identifiers, octet strings and variable bindings for the table
// handlers and their fetch steps. Memory comes from the SNMP allocator, since
// the host releases the answers with the SnmpUtil* calls.
#include "agent/oid_binding.h"

#include <string.h>

#include "agent/mib_table.h"
#include "qssnmpapi/qstrace.h"

namespace {

// Types whose value pointer is an AsnOctetString*. setValue and freeHandedOver both ask here, so
// adding a type changes how its value is stored and how it is released at the same time.
bool holdsOctetString(BYTE type) {
  return type == ASN_OCTETSTRING || type == ASN_SEQUENCE || type == ASN_IPADDRESS || type == ASN_OPAQUE;
}

// Types whose value pointer is only borrowed: setValue reads one 32-bit number through it and
// freeHandedOver leaves it alone, so the caller may pass the address of a record field or a local
// variable.
bool holdsNumber(BYTE type) {
  return type == ASN_INTEGER || type == ASN_COUNTER32 || type == ASN_GAUGE32 || type == ASN_TIMETICKS;
}

// Releases an OID made by DupOid or MakeOidFromDot: array and structure.
void freeWholeOid(AsnObjectIdentifier* oid) {
  if (oid == nullptr) return;
  // The sub-identifiers go first, because the only pointer to them lives in the structure that the
  // next call gives back.
  SnmpUtilOidFree(oid);
  SnmpUtilMemFree(oid);
}

// Releases a value handed over to MakeMSVarBindWithValue, by its type.
void freeHandedOver(BYTE type, void* value) {
  // The two tests exclude each other. A number type matches neither, so its borrowed value stays
  // with the caller.
  if (holdsOctetString(type)) FreeOctetString(static_cast<AsnOctetString*>(value));
  if (type == ASN_OBJECTIDENTIFIER) freeWholeOid(static_cast<AsnObjectIdentifier*>(value));
}

// Builds column OID + instance into the binding's name in one allocation;
// logs the step that failed.
bool buildName(RFC1157VarBind* binding, const MibVariable* variable, const AsnObjectIdentifier* instance) {
  const AsnObjectIdentifier* column = &variable->oid;
  // A null instance is allowed and names the bare column.
  UINT extra = instance != nullptr ? instance->idLength : 0;
  UINT total = column->idLength + extra;
  // The second test catches a wrapped sum: 12 + 0xFFFFFFFA gives 6, which is less than extra. The
  // third keeps the byte count below from wrapping: the largest total let through is 0x3FFFFFFF,
  // or 0xFFFFFFFC bytes.
  if ((column->idLength > 0 && column->ids == nullptr) || total < extra || total > 0xFFFFFFFFu / sizeof(UINT)) {
    qsTrace(LOG_MAJOR, "MakeMSVarBind. SNMP_oidcpy failed (API).\n");
    return false;
  }
  if (extra > 0 && instance->ids == nullptr) {
    qsTrace(LOG_MAJOR, "MakeMSVarBind. SNMP_oidappend failed (API).\n");
    return false;
  }
  UINT* ids = static_cast<UINT*>(SnmpUtilMemAlloc(total * static_cast<UINT>(sizeof(UINT))));
  if (ids == nullptr) {
    qsTrace(LOG_MAJOR, "MakeMSVarBind. SNMP_oidcpy failed (API).\n");
    return false;
  }
  if (column->idLength > 0) memcpy(ids, column->ids, column->idLength * sizeof(UINT));
  // The instance starts right behind the column: with a column of 12 sub-identifiers and an
  // instance of 2, the column fills 0 to 11, the instance 12 and 13, and total is 14.
  if (extra > 0) memcpy(ids + column->idLength, instance->ids, extra * sizeof(UINT));
  // The name is set only after every step that can fail, so a false return leaves it unset and the
  // caller must not free it.
  binding->name.ids = ids;
  binding->name.idLength = total;
  return true;
}

// Sets the binding's value from the value argument; a handed-over value is
// released here whatever the outcome.
bool setValue(RFC1157VarBind* binding, BYTE type, void* value) {
  binding->value.asnType = type;
  if (holdsNumber(type)) {
    if (value == nullptr) return false;
    // INTEGER is signed and goes to its own member of the union; the other number types share the
    // unsigned one.
    if (type == ASN_INTEGER) {
      binding->value.asnValue.number = *static_cast<const AsnInteger32*>(value);
    } else {
      binding->value.asnValue.unsigned32 = *static_cast<const AsnUnsigned32*>(value);
    }
    return true;
  }
  if (holdsOctetString(type)) {
    AsnOctetString* source = static_cast<AsnOctetString*>(value);
    // A handed-over string of ours gives its bytes to the binding as they are.
    if (source != nullptr && source->dynamic == TRUE && (source->stream != nullptr || source->length == 0)) {
      // This copies the pointer, not the bytes. The binding owns the stream from here on, which is
      // why only the source structure is released below; FreeOctetString would take the bytes away
      // from the binding.
      binding->value.asnValue.string = *source;
      // Without a stream, which the test above lets through only for length 0, there is nothing
      // for the binding to own.
      if (source->stream == nullptr) binding->value.asnValue.string.dynamic = FALSE;
      SnmpUtilMemFree(source);
      return true;
    }
    bool ok = source != nullptr && CopyOctetString(&binding->value.asnValue.string, source);
    if (!ok) qsTrace(LOG_MAJOR, "MakeMSVarBind. Convert failed for OctetStr.\n");
    FreeOctetString(source);
    return ok;
  }
  if (type == ASN_OBJECTIDENTIFIER) {
    AsnObjectIdentifier* source = static_cast<AsnObjectIdentifier*>(value);
    if (source == nullptr || (source->idLength > 0 && source->ids == nullptr)) {
      qsTrace(LOG_MAJOR, "MakeMSVarBind. Convert failed for oid.\n");
      freeWholeOid(source);
      return false;
    }
    // The handed-over OID's array becomes the binding's.
    binding->value.asnValue.object = *source;
    // Only the structure goes back here; freeWholeOid would also release the array the binding has
    // just taken over.
    SnmpUtilMemFree(source);
    return true;
  }
  binding->value.asnType = ASN_NULL;
  return false;
}

}  // namespace

extern "C" AsnObjectIdentifier* MakeOidFromDot(const char* dottedText) {
  AsnObjectIdentifier* oid = static_cast<AsnObjectIdentifier*>(SnmpUtilMemAlloc(sizeof(AsnObjectIdentifier)));
  if (oid == nullptr) {
    qsTrace(LOG_MAJOR, "MakeOidFromDot : Failed to allocate memory.\n");
    qsTrace(LOG_DEBUG, "Exit from MakeOidFroMDot.\n");
    return nullptr;
  }
  // Empty before the parse: not every allocator clears, and a failed parse
  // may leave the OID untouched, which the free below must not follow.
  oid->idLength = 0;
  oid->ids = nullptr;
  if (!SnmpMgrStrToOid(dottedText, oid)) {
    qsTrace(LOG_MAJOR, "MakeOidfromDot. SnmpMgrStrToOid Failed (API).\n");
    freeWholeOid(oid);
    qsTrace(LOG_DEBUG, "Exit from MakeOidFroMDot.\n");
    return nullptr;
  }
  qsTrace(LOG_DEBUG, "Leaving MakeOidFromDot.\n");
  return oid;
}

// Builds the structure, then the name, then the value. If the structure or the name fails, the
// value is released here through freeHandedOver; once setValue has been called, the value is its
// business and must not be touched again.
extern "C" RFC1157VarBind* MakeMSVarBindWithValue(const MibVariable* variable, const AsnObjectIdentifier* instance,
                                                  void* value) {
  qsTrace(LOG_DEBUG, "Entering MakeMSVarBindWithValue. \n");
  if (variable == nullptr) return nullptr;
  RFC1157VarBind* binding = static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(sizeof(RFC1157VarBind)));
  if (binding == nullptr) {
    qsTrace(LOG_MAJOR, "MakeMSVarBind. Failed to allocate Memory.\n");
    freeHandedOver(variable->type, value);
    return nullptr;
  }
  binding->value.asnType = ASN_NULL;
  if (!buildName(binding, variable, instance)) {
    freeHandedOver(variable->type, value);
    // The name is still unset when buildName fails, so SnmpUtilVarBindFree would follow an
    // undefined pointer; only the structure is released.
    SnmpUtilMemFree(binding);
    return nullptr;
  }
  if (!setValue(binding, variable->type, value)) {
    SnmpUtilVarBindFree(binding);
    SnmpUtilMemFree(binding);
    return nullptr;
  }
  qsTrace(LOG_DEBUG, "Leaving MakeMSVarBindFromData.\n");
  return binding;
}

extern "C" void FreeOctetString(AsnOctetString* string) {
  if (string == nullptr || string->dynamic != 1) return;
  if (string->stream != nullptr) SnmpUtilMemFree(string->stream);
  SnmpUtilMemFree(string);
}

extern "C" int CopyOctetString(AsnOctetString* dst, const AsnOctetString* src) {
  if (dst == nullptr || src == nullptr) return 0;
  // A stream the destination does not own is not ours to release.
  if (dst->stream != nullptr && dst->dynamic) SnmpUtilMemFree(dst->stream);
  dst->stream = nullptr;
  dst->length = src->length;
  dst->dynamic = FALSE;
  BYTE* bytes = static_cast<BYTE*>(SnmpUtilMemAlloc(src->length));
  if (bytes == nullptr) {
    dst->length = 0;
    return 0;
  }
  if (src->length > 0 && src->stream != nullptr) memcpy(bytes, src->stream, src->length);
  dst->stream = bytes;
  dst->dynamic = src->dynamic;
  return 1;
}

extern "C" AsnOctetString* MakeOctetStringFromBytes(const BYTE* bytes, UINT n) {
  // Null bytes with n = 0 are accepted and give an empty string; DupOctetString relies on this for
  // a string without a stream.
  if (bytes == nullptr && n > 0) return nullptr;
  AsnOctetString* string = static_cast<AsnOctetString*>(SnmpUtilMemAlloc(sizeof(AsnOctetString)));
  if (string == nullptr) return nullptr;
  string->stream = static_cast<BYTE*>(SnmpUtilMemAlloc(n));
  if (string->stream == nullptr) {
    SnmpUtilMemFree(string);
    return nullptr;
  }
  if (n > 0) memcpy(string->stream, bytes, n);
  string->length = n;
  string->dynamic = TRUE;
  return string;
}

extern "C" AsnOctetString* MakeOctetStringFromText(const char* text) {
  if (text == nullptr) return nullptr;
  // strlen leaves the NUL out, so "abc" gives length 3 and a stream of three bytes that is not
  // terminated.
  return MakeOctetStringFromBytes(reinterpret_cast<const BYTE*>(text), static_cast<UINT>(strlen(text)));
}

extern "C" AsnObjectIdentifier* DupOid(const AsnObjectIdentifier* oid) {
  if (oid == nullptr) return nullptr;
  AsnObjectIdentifier* copy = static_cast<AsnObjectIdentifier*>(SnmpUtilMemAlloc(sizeof(AsnObjectIdentifier)));
  if (copy == nullptr) return nullptr;
  if (!SnmpUtilOidCpy(copy, oid)) {
    SnmpUtilMemFree(copy);
    return nullptr;
  }
  return copy;
}

extern "C" AsnOctetString* DupOctetString(const AsnOctetString* string) {
  if (string == nullptr) return nullptr;
  // A source without a stream is copied as an empty string, whatever length it states.
  AsnOctetString* copy = MakeOctetStringFromBytes(string->stream, string->stream != nullptr ? string->length : 0);
  if (copy == nullptr) return nullptr;
  copy->length = string->stream != nullptr ? string->length : 0;
  copy->dynamic = string->dynamic;
  return copy;
}

extern "C" int GetInstanceInteger(const AsnObjectIdentifier* name, UINT position, UINT* value, int action,
                                  int* carry) {
  // The carry is an increment the caller wants added to this component: sub-identifier 5 with
  // carry 1 reads as 6, and 0xFFFFFFFF with carry 1 wraps to 0. A GET has to match its name
  // exactly, so a pending carry fails it.
  if (action == SNMP_PDU_GET && *carry != 0) return -1;
  *value = GetSubId(name, position) + static_cast<UINT>(*carry);
  *carry = 0;
  return 1;
}

// Sub-identifiers 3, 97, 98, 99 at position read as "abc" with carry 0 and as "abd" with carry 1.
// The length itself is not changed by the carry.
extern "C" int GetInstanceString(const AsnObjectIdentifier* name, UINT position, AsnOctetString** value,
                                 int action, int* carry) {
  if (action == SNMP_PDU_GET && *carry != 0) return -1;
  UINT length = GetSubId(name, position);
  AsnOctetString* string = static_cast<AsnOctetString*>(SnmpUtilMemAlloc(sizeof(AsnOctetString)));
  if (string == nullptr) return -1;
  string->stream = static_cast<BYTE*>(SnmpUtilMemAlloc(length));
  if (string->stream == nullptr) {
    SnmpUtilMemFree(string);
    return -1;
  }
  string->length = length;
  string->dynamic = TRUE;
  // The characters start one past the length. The cast keeps the low 8 bits, so sub-identifier 353
  // is stored as 97.
  for (UINT k = 0; k < length; ++k) string->stream[k] = static_cast<BYTE>(GetSubId(name, position + 1 + k));
  // Only the last character is raised. At 255 it becomes 0 and nothing moves on into the character
  // before it.
  if (length > 0) string->stream[length - 1] = static_cast<BYTE>(string->stream[length - 1] + *carry);
  *carry = 0;
  *value = string;
  return 1;
}

extern "C" UINT GetSubId(const AsnObjectIdentifier* oid, UINT position) {
  if (oid == nullptr) return 0;
  return oid->ids[position];
}
