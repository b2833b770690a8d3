/*
** One pass of the agent loop, and the watchdog that ends the host soon
** after a stop signal whatever its peers do.
**
** net-snmp's AgentX subagent hands each PDU it reads from the master to the
** agent through an internal queue (a pipe and a list that is walked to its
** end on every push) and takes one PDU off it per pass, while one read of
** the master's socket may bring a thousand. A master that floods would grow
** that queue without bound (memory) and make each push cost as much as the
** backlog (time). A pass here is net-snmp's own agent_check_and_process,
** except that while the queue holds its bound the master's socket is left
** out of the read set: the master's further PDUs wait in its own socket,
** where its back-pressure applies, until the queue has drained.
*/
#ifndef QS_QSSNMPD_AGENT_LOOP_H
#define QS_QSSNMPD_AGENT_LOOP_H

/* PDUs the internal queue may hold before the master is no longer read. */
#define QS_INTAKE_BOUND 64

/* One pass: waits for a socket, a timer or the worker's eventfd and
** handles what is ready. With boundIntake, sockets are not read while the
** internal queue is full. Returns what select returned. */
int qsAgentLoopOnce(bool boundIntake);

/* Starts a thread that ends the process graceMs after qsStopWatchdogArm:
** the agent loop may be stuck in a write to a master that no longer reads,
** and a stop must not wait for it. */
bool qsStartStopWatchdog(int graceMs);

/* From the signal handler: async-signal-safe. */
void qsStopWatchdogArm(void);

#endif
