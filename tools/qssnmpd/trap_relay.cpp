// The library's traps: waiting on its event, collecting, queueing, sending.
#include "trap_relay.h"

#include "varbind_convert.h"

#include <atomic>
#include <deque>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "host_log.h"
#include "platform/kobj/kobj.h"

namespace {

// A library that keeps answering TRUE is faulty; one wake-up collects at
// most this many traps and leaves the rest for the next signal.
const int maxTrapsPerSignal = 1000;
// Traps kept while they cannot be sent; the oldest go first when it overflows.
const size_t maxQueuedTraps = 10000;

// Name of the first binding in each list: its value is the OID that says which notification this
// is.
const oid snmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
// Prefix of the standard notifications, completed with one more number in notificationOid.
const oid snmpTrapsOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 5};

PFNSNMPEXTENSIONTRAP trapCall = nullptr;
HANDLE event = nullptr;
int wakeFd = -1;
std::atomic<bool> stopping{false};
std::thread waiter;
bool pathOpen = false;
// The queue and pathOpen have no lock: the waiter thread touches neither, and must stay that way.
std::deque<netsnmp_variable_list*> queued;

// Runs on its own thread and only turns the library's event into an eventfd write; collecting and
// sending happen in onTrapSignal. The 250 ms slices let it notice stopping even when no trap
// comes.
void waitForTraps() {
  bool failedOnce = false;
  while (!stopping.load()) {
    DWORD r = WaitForSingleObject(event, 250);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
      uint64_t one = 1;
      if (write(wakeFd, &one, sizeof one) != sizeof one) qsHostLog(HOST_LOG_ERROR, "cannot wake the agent loop for a trap");
    } else if (r == WAIT_FAILED) {
      if (!failedOnce) qsHostLog(HOST_LOG_ERROR, "waiting on the library's trap event failed (error %u)", GetLastError());
      failedOnce = true;
      // A failed wait returns at once, so without this pause the loop would spin.
      usleep(1000 * 1000);
    }
  }
}

// The generic numbers start at 0 and the standard notifications at 1, hence the plus one: generic
// 3 (linkUp) gives 1.3.6.1.6.3.1.1.5.4.
std::vector<oid> notificationOid(const AsnObjectIdentifier* enterprise, AsnInteger32 generic, AsnInteger32 specific) {
  std::vector<oid> id;
  if (generic == SNMP_GENERICTRAP_ENTERSPECIFIC) {
    if (enterprise->ids != nullptr) id.assign(enterprise->ids, enterprise->ids + enterprise->idLength);
    id.push_back(static_cast<oid>(specific));
  } else {
    id.assign(snmpTrapsOid, snmpTrapsOid + OID_LENGTH(snmpTrapsOid));
    id.push_back(static_cast<oid>(generic + 1));
  }
  return id;
}

// One trap from the library as an SNMPv2 variable list, or null.
netsnmp_variable_list* collectOne(bool* more) {
  AsnObjectIdentifier enterprise = {0, nullptr};
  AsnInteger32 generic = 0, specific = 0;
  AsnTimeticks stamp = 0;
  RFC1157VarBindList bindings = {nullptr, 0};
  *more = trapCall(&enterprise, &generic, &specific, &stamp, &bindings) != FALSE;
  // Null with *more false means the library has nothing left; null with *more true, further down,
  // means one trap was dropped and the next may still be collected.
  if (!*more) return nullptr;
  netsnmp_variable_list* vars = nullptr;
  std::vector<oid> trapOid = notificationOid(&enterprise, generic, specific);
  bool ok = snmp_varlist_add_variable(&vars, snmpTrapOid, OID_LENGTH(snmpTrapOid), NS_ASN_OBJECT_ID, trapOid.data(),
                                      trapOid.size() * sizeof(oid)) != nullptr;
  for (UINT i = 0; ok && i < bindings.len; ++i) ok = qsAppendBinding(&vars, &bindings.list[i]);
  // The text is made before the enterprise OID it reads is freed, and serves both log lines below.
  std::string text = qsTrapOidText(&enterprise, generic, specific);
  SnmpUtilOidFree(&enterprise);
  SnmpUtilVarBindListFree(&bindings);
  if (!ok) {
    qsHostLog(HOST_LOG_ERROR, "cannot convert the library's trap %s; dropped", text.c_str());
    snmp_free_varbind(vars);
    return nullptr;
  }
  qsHostLog(HOST_LOG_INFO, "trap %s collected", text.c_str());
  return vars;
}

void onTrapSignal(int fd, void*) {
  uint64_t count = 0;
  // Reading resets the eventfd's counter; otherwise it would stay readable and the loop would call
  // back at once. Several writes before this read merge into one call, which is why the loop below
  // collects until the library has no more.
  if (read(fd, &count, sizeof count) < 0) { /* spurious wake-up */
  }
  bool more = true;
  for (int n = 0; more && n < maxTrapsPerSignal; ++n) {
    netsnmp_variable_list* vars = collectOne(&more);
    if (vars == nullptr) continue;
    if (queued.size() >= maxQueuedTraps) {
      qsHostLog(HOST_LOG_WARN, "trap queue full: the oldest trap is dropped");
      snmp_free_varbind(queued.front());
      queued.pop_front();
    }
    queued.push_back(vars);
  }
  // Runs even when nothing was collected, so traps queued earlier get another chance.
  qsFlushTraps();
}

}  // namespace

std::string qsTrapOidText(const AsnObjectIdentifier* enterprise, AsnInteger32 generic, AsnInteger32 specific) {
  std::vector<oid> id = notificationOid(enterprise, generic, specific);
  std::string text;
  for (size_t i = 0; i < id.size(); ++i) text += (i ? "." : "") + std::to_string(id[i]);
  return text;
}

bool qsStartTrapRelay(HANDLE trapEvent, PFNSNMPEXTENSIONTRAP trapEntry) {
  // Counts as success: no thread or descriptor is made, and qsStopTrapRelay then finds nothing to
  // undo.
  if (trapEvent == nullptr) {
    qsHostLog(HOST_LOG_WARN, "the library gave no trap event: no traps will be sent");
    return true;
  }
  trapCall = trapEntry;
  event = trapEvent;
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    qsHostLog(HOST_LOG_ERROR, "cannot make the trap eventfd");
    return false;
  }
  if (register_readfd(wakeFd, onTrapSignal, nullptr) != 0) {
    qsHostLog(HOST_LOG_ERROR, "cannot watch the trap eventfd");
    return false;
  }
  // Started last, because the thread reads trapEvent's copy and wakeFd without a lock.
  waiter = std::thread(waitForTraps);
  return true;
}

// Sends nothing itself: waiting traps leave with the next qsFlushTraps, called directly or after a
// trap signal.
void qsSetTrapPathOpen(bool open) { pathOpen = open; }

void qsFlushTraps(void) {
  if (queued.empty()) return;
  if (!pathOpen) {
    qsHostLog(HOST_LOG_INFO, "%zu trap(s) wait for the AgentX master", queued.size());
    return;
  }
  while (!queued.empty()) {
    netsnmp_variable_list* vars = queued.front();
    queued.pop_front();
    // send_v2trap reports no result, so each trap gets one attempt; the list remains ours to free.
    send_v2trap(vars);
    qsHostLog(HOST_LOG_INFO, "trap sent");
    snmp_free_varbind(vars);
  }
}

void qsStopTrapRelay(void) {
  stopping.store(true);
  // Joined before wakeFd is closed, so that the waiter cannot write to a closed or reused
  // descriptor.
  if (waiter.joinable()) waiter.join();
  for (netsnmp_variable_list* vars : queued) snmp_free_varbind(vars);
  queued.clear();
  if (wakeFd >= 0) {
    unregister_readfd(wakeFd);
    close(wakeFd);
    wakeFd = -1;
  }
}
