/*
** A limit on how many of net-snmp's own log lines reach the host's log.
**
** net-snmp writes one line for many malformed packets ("Bad PDU type
** received", "bad type returned"), so whoever can send datagrams to the
** agent could otherwise fill the log at the rate they send. Lines pass
** while a burst allowance lasts; it refills at a steady rate, and the first
** line that passes after some were held back says how many were.
*/
#ifndef QS_QSSNMPD_LOG_LIMIT_H
#define QS_QSSNMPD_LOG_LIMIT_H

/* Up to this many lines at once, then this many per minute. */
#define HOST_LOG_LIMIT_BURST 20
#define HOST_LOG_LIMIT_PER_MINUTE 30

/* True when the next net-snmp line may be logged; *heldBack is then the
** number of lines dropped since the last one that passed (0 if none).
** Safe to call from any thread. */
bool qsNetsnmpLineAllowed(unsigned long* heldBack);

#endif
