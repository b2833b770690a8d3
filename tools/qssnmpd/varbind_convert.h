/*
** Conversions between net-snmp's variables and the SNMP API's bindings.
** Sub-identifiers are 32 bits in the SNMP API and net-snmp's oid width
** (a long on this platform) in net-snmp.
*/
#ifndef QS_QSSNMPD_VARBIND_CONVERT_H
#define QS_QSSNMPD_VARBIND_CONVERT_H

#include "netsnmp_includes.h"

#include <vector>

#include "platform/snmp/snmp_api.h"

/* A net-snmp name as SNMP API sub-identifiers. False when a sub-identifier
** does not fit in 32 bits (no such name can be served). */
bool qsOidToIds(const oid* name, size_t length, std::vector<UINT>* out);

/* Compares an SNMP API name with a net-snmp one, as snmp_oid_compare does. */
int qsCompareIds(const UINT* a, size_t aLength, const oid* b, size_t bLength);

/* Sets the variable's value from the SNMP API value. False for a type net-snmp
** cannot carry (SEQUENCE) or when net-snmp runs out of memory. */
bool qsSetVariableValue(netsnmp_variable_list* variable, const AsnAny* value);

/* Sets the variable's name. */
bool qsSetVariableName(netsnmp_variable_list* variable, const AsnObjectIdentifier* name);

/* Appends name = value to a net-snmp variable list (as snmp_varlist_add_variable). */
bool qsAppendBinding(netsnmp_variable_list** list, const RFC1157VarBind* binding);

#endif
