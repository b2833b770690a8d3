/*
** The SNMP extension-agent interface on Windows: the system's types, the
** utility library (snmpapi) and the management library's SnmpMgrStrToOid
** (mgmtapi).
*/
#ifndef QS_PLATFORM_SNMP_API_H
#define QS_PLATFORM_SNMP_API_H

#include "platform/base/wintypes.h"

#include <snmp.h>
#include <mgmtapi.h>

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
inline BOOL SnmpMgrStrToOid(const char* text, AsnObjectIdentifier* oid) {
  return SnmpMgrStrToOid(const_cast<LPSTR>(text), oid);
}
#endif

#endif
