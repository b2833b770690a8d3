/*
** Request processing: answers one variable binding of a GET or GET-NEXT by
** finding its column in mibVariableTable and calling that table's handler
** under COMMON_MUTEX and QSSNMP_Mutex (taken in that order). Every SET fails.
*/
#ifndef QS_AGENT_REQUEST_H
#define QS_AGENT_REQUEST_H

#include "platform/snmp/snmp_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers *binding for the request type (160 GET, 161 GET-NEXT, 163 SET).
** On success the binding's name and value are replaced by the answer's.
** Returns the binding's SNMP error status: 0 noError, 2 noSuchName, 5 genErr.
** Waits until the watcher is ready (agent_state.h) before taking the mutexes. */
int ProcessPDURequest(RFC1157VarBind* binding, int requestType);

#ifdef __cplusplus
}

/* The mibVariableTable entry a name belongs to or precedes, searched from
** start: the first entry whose column OID the name does not sort after over
** the column OID's length, or MIB_VARIABLE_COUNT past the last. *order gets
** that comparison: 0 when the name lies in the column, negative when it
** sorts before it. */
UINT qsFindColumn(const AsnObjectIdentifier* name, UINT start, int* order);
#endif

#endif
