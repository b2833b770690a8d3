// The down trap (rdbmsStateChange) with its queue of pending instances,
// and the watcher's timing services.
#include "agent/trap.h"

#include <string.h>

#include <mutex>

#include "agent/agent_state.h"
#include "platform/kobj/kobj.h"
#include "qssnmpapi/qstrace.h"

namespace {

const UINT kMaxTrapNameLength = 32;

UINT rdbmsTrapsIds[] = {1, 3, 6, 1, 2, 1, 39, 2};
/* rdbmsRelState.<rdbmsDbIndex>.<applIndex>; the instance starts as 0.0. */
UINT rdbmsRelStateIds[] = {1, 3, 6, 1, 2, 1, 39, 1, 9, 1, 1, 0, 0};

const AsnInteger32 kRelStateUnavailable = 5;

/* Guards every entry's pending flag together with its instances. Held only
** for those few words; nothing is logged or allocated under it. */
std::mutex trapLock;

/* The instances requested and not yet collected, per entry: a ring of
** (rdbmsDbIndex, applIndex) pairs, oldest at head. */
struct TrapInstance {
  UINT dbIndex;
  UINT applIndex;
};
TrapInstance trapQueue[PENDING_TRAP_COUNT][PENDING_TRAP_QUEUE_SIZE];
UINT trapQueueHead[PENDING_TRAP_COUNT];
UINT trapQueueCount[PENDING_TRAP_COUNT];

}  // namespace

extern "C" {

PendingTrap pendingTrapTable[PENDING_TRAP_COUNT] = {
    {0, 1, {sizeof rdbmsTrapsIds / sizeof(UINT), rdbmsTrapsIds},
     {sizeof rdbmsRelStateIds / sizeof(UINT), rdbmsRelStateIds}, SNMP_GENERICTRAP_ENTERSPECIFIC, 1,
     fn_QestraDownTrap},
};

void SendQestraDownTrap(int applIndex, int rdbmsDbIndex) {
  qsTrace(LOG_DEBUG, "Enter SendQestraDownTrap.\n");
  int dropped = 0;
  trapLock.lock();
  for (int e = 0; e < PENDING_TRAP_COUNT; e++) {
    PendingTrap& entry = pendingTrapTable[e];
    if (!entry.enabled) continue;
    // An entry whose pending flag was cleared holds nothing any more.
    if (entry.pending != 1) trapQueueCount[e] = 0;
    if (trapQueueCount[e] == PENDING_TRAP_QUEUE_SIZE) {
      dropped = 1;
      continue;
    }
    UINT tail = (trapQueueHead[e] + trapQueueCount[e]) % PENDING_TRAP_QUEUE_SIZE;
    trapQueue[e][tail] = {static_cast<UINT>(rdbmsDbIndex), static_cast<UINT>(applIndex)};
    trapQueueCount[e]++;
    UINT n = entry.variableName.idLength;
    entry.variableName.ids[n - 2] = static_cast<UINT>(rdbmsDbIndex);
    entry.variableName.ids[n - 1] = static_cast<UINT>(applIndex);
    entry.pending = 1;
  }
  trapLock.unlock();
  if (dropped)
    qsTrace(LOG_MAJOR, "SendQestraDownTrap - %d traps wait already; the trap for %d.%d is dropped.\n",
            PENDING_TRAP_QUEUE_SIZE, rdbmsDbIndex, applIndex);
  if (trapEvent != nullptr) SetEvent(trapEvent);
  qsTrace(LOG_DEBUG, "Leaving SendQestraDownTrap.\n");
}

int ProcessTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings, AsnInteger32* genericTrap,
                AsnInteger32* specificTrap) {
  qsTrace(LOG_DEBUG, "Enter ProcessTrap.\n");
  /* Take the flag and a snapshot of the instance in one step, so the trap
  ** never mixes the instance of two requests; build from the snapshot. */
  PendingTrap taken;
  UINT nameIds[kMaxTrapNameLength];
  bool found = false;
  trapLock.lock();
  for (int e = 0; e < PENDING_TRAP_COUNT; e++) {
    PendingTrap& entry = pendingTrapTable[e];
    UINT n = entry.variableName.idLength;
    if (entry.pending != 1 || n < 2 || n > kMaxTrapNameLength) {
      trapQueueCount[e] = 0;
      continue;
    }
    taken = entry;
    memcpy(nameIds, entry.variableName.ids, n * sizeof(UINT));
    if (trapQueueCount[e] > 0) {
      const TrapInstance& oldest = trapQueue[e][trapQueueHead[e]];
      nameIds[n - 2] = oldest.dbIndex;
      nameIds[n - 1] = oldest.applIndex;
      trapQueueHead[e] = (trapQueueHead[e] + 1) % PENDING_TRAP_QUEUE_SIZE;
      trapQueueCount[e]--;
    }
    entry.pending = trapQueueCount[e] > 0 ? 1 : 0;
    taken.variableName.ids = nameIds;
    found = true;
    break;
  }
  trapLock.unlock();

  int result = 0;
  if (found) {
    bindings->list = static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(sizeof(RFC1157VarBind)));
    bindings->len = 0;
    if (bindings->list == nullptr) {
      qsTrace(LOG_MAJOR, "ProcessTrap : Cannot Allocate memory \n");
    } else {
      bindings->len = 1;
      result = taken.builder(enterprise, &bindings->list[0], genericTrap, specificTrap, &taken) == 1 ? 1 : 0;
      if (!result) {
        /* Nothing is sent, so the host releases nothing: do it here. */
        SnmpUtilMemFree(bindings->list);
        bindings->list = nullptr;
        bindings->len = 0;
      }
    }
  }
  qsTrace(LOG_DEBUG, "Leaving ProcessTrap.\n");
  return result;
}

int fn_QestraDownTrap(AsnObjectIdentifier* enterprise, RFC1157VarBind* binding, AsnInteger32* genericTrap,
                      AsnInteger32* specificTrap, const PendingTrap* entry) {
  qsTrace(LOG_DEBUG, "Enter fn_QestraDownTrap.\n");
  if (!SnmpUtilOidCpy(enterprise, &entry->enterprise)) {
    qsTrace(LOG_MAJOR, "fn_QestraDownTrap : OIDCopy failed for enterprise\n");
    return 0;
  }
  if (!SnmpUtilOidCpy(&binding->name, &entry->variableName)) {
    qsTrace(LOG_MAJOR, "fn_QestraDownTrap : OIDCopy failed for Objectname\n");
    SnmpUtilOidFree(enterprise);
    return 0;
  }
  *genericTrap = entry->genericTrap;
  *specificTrap = entry->specificTrap;
  binding->value.asnType = ASN_INTEGER;
  binding->value.asnValue.number = kRelStateUnavailable;
  qsTrace(LOG_DEBUG, "Leaving fn_QestraDownTrap.\n");
  return 1;
}

void qsSetTimer(int value, int flag) {
  qsTrace(LOG_DEBUG, "Enter qsSetTimer[%d, %d].\n", value, flag);
  timerFlag = flag;
  timerValue = value;
  qsTrace(LOG_DEBUG, "Leave qsSetTimer.\n");
}

DWORD qsGetSysUpTime(void) {
  qsTrace(LOG_DEBUG, "Enter qsGetSysUpTime.\n");
  DWORD upTime = static_cast<DWORD>(GetTickCount() - timeZeroReference) / 10;
  qsTrace(LOG_DEBUG, "Leave qsGetSysUpTime - %lu.\n", static_cast<unsigned long>(upTime));
  return upTime;
}

}  // extern "C"
