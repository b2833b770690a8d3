/*
** The library's traps under net-snmp. A thread waits on the library's trap
** event and wakes the agent loop through an eventfd (the library's threads
** and this one never call net-snmp); the agent loop then calls
** SnmpExtensionTrap until FALSE and sends each trap as an SNMPv2 trap whose
** snmpTrapOID.0 is the notification the SNMPv1 fields name. Traps that
** cannot be sent yet (the AgentX master is away) wait in a queue and go out
** when the master is back.
*/
#ifndef QS_QSSNMPD_TRAP_RELAY_H
#define QS_QSSNMPD_TRAP_RELAY_H

#include <string>

#include "platform/snmp/snmp_api.h"

/* Starts the waiting thread and watches its eventfd. A null event means the
** library raises no trap: nothing is started. Call after init_snmp. */
bool qsStartTrapRelay(HANDLE trapEvent, PFNSNMPEXTENSIONTRAP trapEntry);

/* Whether traps can go out now (always in the standalone role; while
** connected in the AgentX role). Queued traps are sent on the next flush. */
void qsSetTrapPathOpen(bool open);

/* Sends queued traps when the path is open. Runs on the agent loop. */
void qsFlushTraps(void);

/* Stops the waiting thread. */
void qsStopTrapRelay(void);

/* The SNMPv2 notification OID for SNMPv1 trap fields, as dotted text:
** enterprise.specific for enterprise-specific traps (the library's
** enterprise is the notifications' parent, rdbmsTraps, so this is the
** MIB's notification), snmpTraps.(generic + 1) for the generic ones. */
std::string qsTrapOidText(const AsnObjectIdentifier* enterprise, AsnInteger32 generic, AsnInteger32 specific);

#endif
