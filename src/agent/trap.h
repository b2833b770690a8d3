/*
** The agent's one trap, rdbmsStateChange, raised when the monitored server
** goes down. The monitoring interface calls SendQestraDownTrap (on the
** watcher thread); the host, woken by trapEvent, calls SnmpExtensionTrap,
** which collects the trap through ProcessTrap. The server going down raises
** one request per database, usually before the host collects any, so each
** entry keeps its requested instances in a bounded queue, in request order:
** every collection takes the oldest one, and the entry stays pending while
** its queue holds instances. variableName carries the instance requested
** last. Queueing an instance with the pending flag, and taking the flag with
** the oldest instance, are each one step under the entry's own short lock;
** clearing pending drops whatever the queue held.
**
** Also the watcher's timing services: qsSetTimer and qsGetSysUpTime.
*/
#ifndef QS_AGENT_TRAP_H
#define QS_AGENT_TRAP_H

#include "platform/snmp/snmp_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PendingTrap PendingTrap;

/* Fills the host's out parameters from the entry: 1, or 0 on failure. */
typedef int (*PendingTrapBuilder)(AsnObjectIdentifier* enterprise, RFC1157VarBind* binding,
                                  AsnInteger32* genericTrap, AsnInteger32* specificTrap,
                                  const PendingTrap* entry);

struct PendingTrap {
  DWORD pending;                    /* 1 while waiting for collection */
  DWORD enabled;                    /* 1 when the trap may be raised */
  AsnObjectIdentifier enterprise;   /* rdbmsTraps */
  AsnObjectIdentifier variableName; /* rdbmsRelState.d.a; the last two are the instance */
  AsnInteger32 genericTrap;         /* 6 enterpriseSpecific */
  AsnInteger32 specificTrap;        /* 1 rdbmsStateChange */
  PendingTrapBuilder builder;
};

#define PENDING_TRAP_COUNT 1
extern PendingTrap pendingTrapTable[PENDING_TRAP_COUNT];

/* Instances an entry keeps before it is collected: one per database the
** server can list. A request beyond them is dropped with a LOG_MAJOR line. */
#define PENDING_TRAP_QUEUE_SIZE 10000

/* Queues instance rdbmsDbIndex.applIndex on every enabled entry, marks it
** pending and signals trapEvent. */
void SendQestraDownTrap(int applIndex, int rdbmsDbIndex);

/* Takes the oldest instance of the first pending entry (it is consumed
** whatever follows) and builds it into the out parameters; the list gets one newly allocated
** binding, owned by the caller. 1 when a trap was produced, else 0. */
int ProcessTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings, AsnInteger32* genericTrap,
                AsnInteger32* specificTrap);

/* The builder of the down trap: enterprise and binding name are new copies
** (caller-owned); the value is INTEGER 5 (unavailable). 1, or 0. */
int fn_QestraDownTrap(AsnObjectIdentifier* enterprise, RFC1157VarBind* binding, AsnInteger32* genericTrap,
                      AsnInteger32* specificTrap, const PendingTrap* entry);

/* Sets the watcher's next wait (timerValue, 10 ms ticks) and its mode
** (timerFlag: 0 keep using it, 1 use it for one pass). Watcher thread only. */
void qsSetTimer(int value, int flag);

/* Hundredths of a second since the host's time-zero reference; the tick
** difference is taken in unsigned 32-bit arithmetic, so it survives a wrap. */
DWORD qsGetSysUpTime(void);

#ifdef __cplusplus
}
#endif

#endif
