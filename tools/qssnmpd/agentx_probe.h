/*
** Why the AgentX master cannot be reached: the host connects to the master's
** socket itself, outside net-snmp, to learn the system's error number and
** to say what usually causes it.
*/
#ifndef QS_QSSNMPD_AGENTX_PROBE_H
#define QS_QSSNMPD_AGENTX_PROBE_H

#include <string>

/* The master's socket as net-snmp would use it: empty means its default
** (/var/agentx/master). Accepts "PATH", "unix:PATH", "tcp:HOST:PORT". */
std::string qsAgentxSocketPath(const std::string& socketName);

/* Connects to the master's socket and closes at once. True when it
** connects; otherwise cause holds the errno text and a hint, e.g. "No such
** file or directory (errno 2): nothing listens there; is snmpd running with
** 'master agentx' and this agentXSocket?". */
bool qsProbeAgentxSocket(const std::string& socketName, std::string* cause);

#endif
