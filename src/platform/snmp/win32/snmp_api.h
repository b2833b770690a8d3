/*
** The SNMP extension-agent interface on Windows: the system's types and
** utility library (snmpapi). SnmpMgrStrToOid, the one call the agent takes
** from the management library, is our own parser of dotted decimal text (the
** only form the agent passes), built on the system's allocator: wine's
** management library has it only as a stub that ends the process.
*/
#ifndef QS_PLATFORM_SNMP_API_H
#define QS_PLATFORM_SNMP_API_H

#include "platform/base/wintypes.h"

#include <snmp.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Dotted decimal text ("1.3.6" or ".1.3.6") to a newly allocated OID;
** FALSE, with the OID left empty, for anything else. */
BOOL SnmpMgrStrToOid(LPCSTR text, AsnObjectIdentifier* oid);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* The system declares the sources of its copies and comparisons without
** const, though it only reads them; the library's code passes const ones. */
inline INT SnmpUtilOidCpy(AsnObjectIdentifier* dst, const AsnObjectIdentifier* src) {
  return SnmpUtilOidCpy(dst, const_cast<AsnObjectIdentifier*>(src));
}
inline INT SnmpUtilOidAppend(AsnObjectIdentifier* dst, const AsnObjectIdentifier* src) {
  return SnmpUtilOidAppend(dst, const_cast<AsnObjectIdentifier*>(src));
}
inline INT SnmpUtilOidNCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT n) {
  return SnmpUtilOidNCmp(const_cast<AsnObjectIdentifier*>(a), const_cast<AsnObjectIdentifier*>(b), n);
}
inline INT SnmpUtilOidCmp(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b) {
  return SnmpUtilOidCmp(const_cast<AsnObjectIdentifier*>(a), const_cast<AsnObjectIdentifier*>(b));
}
inline INT SnmpUtilAsnAnyCpy(AsnAny* dst, const AsnAny* src) { return SnmpUtilAsnAnyCpy(dst, const_cast<AsnAny*>(src)); }
inline INT SnmpUtilVarBindCpy(SnmpVarBind* dst, const SnmpVarBind* src) {
  return SnmpUtilVarBindCpy(dst, const_cast<SnmpVarBind*>(src));
}
inline INT SnmpUtilVarBindListCpy(SnmpVarBindList* dst, const SnmpVarBindList* src) {
  return SnmpUtilVarBindListCpy(dst, const_cast<SnmpVarBindList*>(src));
}
#endif

#endif
