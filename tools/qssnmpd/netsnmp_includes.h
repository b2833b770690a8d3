/*
** net-snmp's agent headers, made to live beside the SNMP API header.
**
** Both define type tags under the same names (ASN_INTEGER, ASN_NULL, ...),
** and net-snmp's ASN_SEQUENCE is the universal tag number (0x10) where the
** SNMP API's is the encoded one (0x30). The net-snmp values the host needs
** are kept under NS_ names, then the clashing macros are dropped so that
** "platform/snmp/snmp_api.h" may follow. Include this first, and never
** together with "qssnmpapi/qstrace.h" (net-snmp pulls in <syslog.h>).
*/
#ifndef QS_QSSNMPD_NETSNMP_INCLUDES_H
#define QS_QSSNMPD_NETSNMP_INCLUDES_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>

enum : unsigned char {
  NS_ASN_INTEGER = ASN_INTEGER,
  NS_ASN_OCTET_STR = ASN_OCTET_STR,
  NS_ASN_NULL = ASN_NULL,
  NS_ASN_OBJECT_ID = ASN_OBJECT_ID,
  NS_ASN_IPADDRESS = ASN_IPADDRESS,
  NS_ASN_COUNTER = ASN_COUNTER,
  NS_ASN_GAUGE = ASN_GAUGE,
  NS_ASN_TIMETICKS = ASN_TIMETICKS,
  NS_ASN_OPAQUE = ASN_OPAQUE,
};

#undef ASN_INTEGER
#undef ASN_NULL
#undef ASN_SEQUENCE
#undef ASN_IPADDRESS
#undef ASN_TIMETICKS
#undef ASN_OPAQUE
#undef ASN_COUNTER32
#undef ASN_GAUGE32

#endif
