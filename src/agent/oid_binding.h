/*
** Object identifiers and variable bindings: the small routines with which
** the table handlers read index components out of a request's name and
** build the answering binding, and with which the fetch steps turn the
** monitoring interface's texts, byte fields and dotted OID texts into SNMP
** values.
**
** Everything handed out here comes from SnmpUtilMemAlloc and is released
** with SnmpUtilMemFree or the SnmpUtil* release calls, because the host
** releases the answers it receives the same way. An octet string made here
** has dynamic = 1 and owns its stream; its length never counts a NUL.
*/
#ifndef QS_AGENT_OID_BINDING_H
#define QS_AGENT_OID_BINDING_H

#include "platform/snmp/snmp_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defined in agent/mib_table.h (struct MibVariable { ... }). */
typedef struct MibVariable MibVariable;

/* Dotted decimal text (".1.3.6...") to a newly allocated OID (structure and
** sub-identifiers), or null. Release with SnmpUtilOidFree and then
** SnmpUtilMemFree of the structure. */
AsnObjectIdentifier* MakeOidFromDot(const char* dottedText);

/* A new binding named column OID + instance whose value is taken from
** value by the column's type: INTEGER, Counter, Gauge and TimeTicks read a
** borrowed 32-bit number; OCTET STRING, SEQUENCE, IpAddress and Opaque take
** over an AsnOctetString* from DupOctetString; OBJECT IDENTIFIER takes over an
** AsnObjectIdentifier* from DupOid. A handed-over value is released exactly
** once, on success and on failure. Null on failure or for any other type. */
RFC1157VarBind* MakeMSVarBindWithValue(const MibVariable* variable, const AsnObjectIdentifier* instance,
                                       void* value);

/* Releases a string made here (stream and structure). Does nothing for null
** or when dynamic is not exactly 1. */
void FreeOctetString(AsnOctetString* string);

/* Copies src into dst (a binding's value): releases dst's old stream, then
** takes src's length, bytes and dynamic. 1, or 0 when allocation fails. */
int CopyOctetString(AsnOctetString* dst, const AsnOctetString* src);

/* A new octet string of exactly n bytes copied from bytes, or null. */
AsnOctetString* MakeOctetStringFromBytes(const BYTE* bytes, UINT n);

/* A new octet string holding text without its NUL; null text gives null. */
AsnOctetString* MakeOctetStringFromText(const char* text);

/* A new copy of an OID (structure and sub-identifiers), or null. */
AsnObjectIdentifier* DupOid(const AsnObjectIdentifier* oid);

/* A new copy of an octet string with the same length and dynamic, or null. */
AsnOctetString* DupOctetString(const AsnOctetString* string);

/* Reads the sub-identifier at position (counted from 0) of name plus *carry
** (32-bit unsigned wrap) into *value and clears *carry. -1 when action is
** GET and *carry is not 0, else 1. The caller guarantees the position lies
** inside the name. */
int GetInstanceInteger(const AsnObjectIdentifier* name, UINT position, UINT* value, int action, int* carry);

/* Reads a string index at position: a length L, then L sub-identifiers, one
** character each (low 8 bits). *value becomes a new octet string (release
** with FreeOctetString). *carry is added to the last character (8-bit wrap)
** when L > 0, and cleared. -1 when action is GET with a carry or allocation
** fails, else 1. The caller guarantees positions up to position + L lie
** inside the name. */
int GetInstanceString(const AsnObjectIdentifier* name, UINT position, AsnOctetString** value, int action,
                      int* carry);

/* The sub-identifier at position, or 0 when oid is null. The caller
** guarantees the position lies inside the OID. */
UINT GetSubId(const AsnObjectIdentifier* oid, UINT position);

#ifdef __cplusplus
}
#endif

#endif
