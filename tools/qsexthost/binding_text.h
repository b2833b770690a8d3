/*
** Variable bindings as text, in the form net-snmp's snmpwalk prints them
** with numeric names and no MIB module loaded (-On): ".1.3.6.1... = TYPE: value".
** Comparing the host's output with a walk of the Linux agent then needs no
** translation.
*/
#ifndef QS_TOOLS_QSEXTHOST_BINDING_TEXT_H
#define QS_TOOLS_QSEXTHOST_BINDING_TEXT_H

#include <windows.h>
#include <snmp.h>

#include <string>

/* ".1.3.6.1.2.1" */
std::string extOidText(const AsnObjectIdentifier& oid);
/* "TYPE: value" (or "NULL") */
std::string extValueText(const AsnAny& value);
/* "name = TYPE: value" */
std::string extBindingText(const SnmpVarBind& vb);
/* Dotted decimal (a leading "." optional) into a newly allocated OID;
** false for anything else. Free with SnmpUtilOidFree. */
bool extParseOid(const std::string& text, AsnObjectIdentifier& oid);

#endif
