// Attachment of the server's shared memory and the guarded read: one
// attachment and one guard state for the process, both serialised by the
// agent's request mutexes.
#include "qssnmpapi/shm_access.h"

#include <string>

#include "agent/common_objects.h"
#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "platform/base/ipc_name.h"
#include "platform/security/object_owner.h"
#include "platform/security/security.h"
#include "platform/guard/guard.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/sib.h"

#define QS_MAX_ATTEMPTS 3

static int activeRegion = 0;
static int attemptsLeft = 0;

// The platform guard gives a thread one region at a time; catches nest here
// by disarming the enclosing one while an inner one runs and arming it again
// afterwards (its jump target is still live on the stack).
static __attribute__((tls_model("initial-exec"))) thread_local QsGuardFrame* catchCurrent = nullptr;

extern "C" int qsCatchFaults(void (*body)(void* context), void* context) {
  QsGuardFrame* outer = catchCurrent;
  if (outer != nullptr) qsGuardLeave(outer);
  QsGuardFrame frame;
  if (!qsGuardEnter(&frame)) {
    if (outer != nullptr) qsGuardEnter(outer);
    return 0;
  }
  catchCurrent = &frame;
  volatile int completed = 0;
  if (QS_GUARD_TRY(frame)) {
    body(context);
    completed = 1;
  }
  qsGuardLeave(&frame);
  catchCurrent = outer;
  if (outer != nullptr) qsGuardEnter(outer);
  return completed;
}

// ---- attachment ------------------------------------------------------------

namespace {

struct RootCheck {
  char* root;
  int valid;
};

// The resident header names the root; a root whose mode is negative is not
// valid. The header and the root lie in memory the server may be rebuilding,
// so the check runs under the fault guard.
void qsCheckRoot(void* context) {
  RootCheck* check = static_cast<RootCheck*>(context);
  void* header = ntShmResidentHeader();
  if (header == nullptr) return;
  char* root = static_cast<char*>(qsShmAddrField(header, RESHDR_ROOT_ADDR));
  if (root == nullptr) return;
  if (qsShmI16(root, ROOT_MODE) < 0) return;
  check->root = root;
  check->valid = 1;
}

/* The last refused access to the server's memory that was reported, so the
** operator reads it at once and once per change, not at every retry. */
std::string reportedRefusal;

/* A mapping this account may not open is not a stopped server, though the
** status has to show down (the MIB has no "unknown"): say why, naming the
** object, the access refused and the group to join. */
void qsReportRefusedMemory(int serverNumber, int firstKey) {
  std::string why = qsObjectRefusal();
  if (why.empty() || why == reportedRefusal) return;
  reportedRefusal = why;
  char piece[16], posixName[128], group[64];
  ntShmPieceName(firstKey, piece, sizeof piece);
  if (!qsIpcName(piece, posixName, sizeof posixName)) posixName[0] = '\0';
  qsObjectGroupName(posixName, group, sizeof group);
  const QsSecurityInfo* me = qsSecurityInfo();
  qsTrace(LOG_MAJOR,
          "Error qsShmAttach[%d] - The server's shared memory %s cannot be opened for %s by the account %s: %s. "
          "The server may well be up, but applOperStatus shows down(2) until the agent can read it: add %s to "
          "the group %s (or to %s) and restart the agent.\n",
          serverNumber, posixName, ntShmWriteAccess() ? "reading and writing" : "reading",
          me->accountName[0] != '\0' ? me->accountName : "of this process", why.c_str(),
          me->accountName[0] != '\0' ? me->accountName : "the account", group[0] != '\0' ? group : "that owns it",
          me->adminGroup[0] != '\0' ? me->adminGroup : QS_ADMIN_GROUP_DEFAULT);
}

}  // namespace

extern "C" int qsShmAttach(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsShmAttach[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) {
    qsTrace(LOG_MAJOR, "Error qsShmAttach[%d] - Unexpected null Server table.\n", serverNumber);
    return 0;
  }
  int error = 0;
  qsClearObjectRefusal();
  if (!ntShmAttach(sib->shmBase, ntShmFirstKey(serverNumber), &error)) {
    qsTrace(LOG_MAJOR, "qsShmAttach[%d, 0x%lx] - Error %d.\n", serverNumber, (unsigned long)sib->shmBase, error);
    if (error == NT_SHM_EACCES) qsReportRefusedMemory(serverNumber, ntShmFirstKey(serverNumber));
    return 0;
  }
  if (!reportedRefusal.empty()) {
    qsTrace(LOG_INFO, "qsShmAttach[%d] - The server's shared memory can be read again.\n", serverNumber);
    reportedRefusal.clear();
  }
  RootCheck check = {nullptr, 0};
  if (!qsCatchFaults(qsCheckRoot, &check) || !check.valid) {
    ntShmDetachAll();
    qsTrace(LOG_MAJOR, "Error qsShmAttach[%d, 0x%lx] - Bad Shared Memory.\n", serverNumber,
            (unsigned long)sib->shmBase);
    sib->shmRoot = nullptr;
    return 0;
  }
  sib->shmRoot = check.root;
  qsTrace(LOG_DEBUG, "Leave qsShmAttach[%d].\n", serverNumber);
  return 1;
}

extern "C" void qsShmDetach(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsShmDetach[%d].\n", serverNumber);
  ResetShmEvent();
  ntShmDetachAll();
  SIB* sib = qsGetSib(serverNumber);
  if (sib != nullptr) sib->shmRoot = nullptr;
  qsTrace(LOG_DEBUG, "Leave qsShmDetach[%d].\n", serverNumber);
}

extern "C" int qsShmReattach(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsShmReattach[%d].\n", serverNumber);
  qsShmDetach(serverNumber);
  int attached = qsShmAttach(serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsShmReattach[%d, %d].\n", serverNumber, attached);
  return attached;
}

extern "C" int qsServerShmRefresh(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsServerShmRefresh - [%d].\n", serverNumber);
  esqlDisconnectServer();
  if (!qsShmReattach(serverNumber)) {
    qsTrace(LOG_MAJOR, "QsServerShmRefresh : Failed to reattach to shared memory.\n");
    return 0;
  }
  qsServerUp(serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsServerShmRefresh - [%d].\n", serverNumber);
  return 1;
}

extern "C" int QsSnmpSHMTimeout(void) {
  qsTrace(LOG_DEBUG, "Enter QsSnmpSHMTimeout.\n");
  int serverNumber = currentSib != nullptr ? currentSib->serverNumber : 0;
  int result = qsServerShmRefresh(serverNumber);
  qsTrace(LOG_DEBUG, "Leave QsSnmpSHMTimeout.\n");
  return result;
}

extern "C" char* qsShmRoot(int serverNumber) {
  SIB* sib = qsGetSib(serverNumber);
  return sib != nullptr ? sib->shmRoot : nullptr;
}

// ---- guarded regions ---------------------------------------------------------

extern "C" int enable_signal(int region) {
  qsTrace(LOG_DEBUG, "Enter enable_signal[%d].\n", region);
  if (region < QS_TT_FIRST || region > QS_TT_LAST) {
    qsTrace(LOG_MAJOR, "Error enable_signal - Unknown region parameter %d.\n", region);
    return 0;
  }
  if (activeRegion != 0) {
    qsTrace(LOG_MAJOR, "Error enable_signal - Illegal Nesting (Using region %d).\n", activeRegion);
    return 0;
  }
  activeRegion = region;
  if (qsGetterCallStartsAttempts()) attemptsLeft = QS_MAX_ATTEMPTS;
  qsTrace(LOG_DEBUG, "Leave enable_signal - Ok.\n");
  return 1;
}

extern "C" void disable_signal(void) {
  qsTrace(LOG_DEBUG, "Enter disable_signal.\n");
  if (activeRegion == 0)
    qsTrace(LOG_MAJOR, "Error disable_signal - Handling not enabled. Should not Occur.\n");
  else
    activeRegion = 0;
  qsTrace(LOG_DEBUG, "Leave disable_signal.\n");
}

extern "C" int qsActiveRegion(void) { return activeRegion; }

extern "C" void qsResetGuardState(void) {
  activeRegion = 0;
  attemptsLeft = 0;
  qsResetGetterCall();
}

extern "C" int qsRetryRegion(int serverNumber, int region) {
  qsTrace(LOG_DEBUG, "Enter qsRetryRegion[%d, %d].\n", serverNumber, region);
  if (!qsShmReattach(serverNumber)) {
    qsTrace(LOG_MAJOR, "Error qsRetryRegion - Can't reattach to shm.\n");
    return 0;
  }
  if (attemptsLeft < 1 || attemptsLeft > QS_MAX_ATTEMPTS) {
    qsTrace(LOG_MAJOR, "Error qsRetryRegion - Illegal retry count %d.\n", attemptsLeft);
    return 0;
  }
  attemptsLeft--;
  SIB* sib = qsGetSib(serverNumber);
  SnmpTableEntry* entry = nullptr;
  if (sib != nullptr && sib->snmpTable != nullptr && region >= QS_TT_FIRST && region <= QS_TT_LAST)
    entry = &sib->snmpTable[region];
  if (entry != nullptr) entry->retries++;
  const char* name = qsTableTypeName(region);
  if (attemptsLeft > 0) {
    qsTrace(LOG_DEBUG, "qsRetryRegion - Access attempt %d/%d on %s Failed. Retrying\n",
            QS_MAX_ATTEMPTS - attemptsLeft, QS_MAX_ATTEMPTS, name);
    return 1;
  }
  qsTrace(LOG_MAJOR, "qsRetryRegion - Access attempt %d/%d on %s Failed. Giving Up.\n",
          QS_MAX_ATTEMPTS - attemptsLeft, QS_MAX_ATTEMPTS, name);
  if (entry != nullptr) entry->failures++;
  return 0;
}

extern "C" int qsGuardedCall(int serverNumber, void (*body)(void* context), void* context, int* retryResult) {
  // Without a root there is nothing to read: the block would fault on its
  // first read, so it takes the fault path without running.
  if (qsShmRoot(serverNumber) != nullptr && qsCatchFaults(body, context)) return 1;
  int region = activeRegion;
  qsTrace(LOG_MAJOR, "Exception Caught in %d. Retrying.\n", region);
  int retry = qsRetryRegion(serverNumber, region);
  if (retryResult != nullptr) *retryResult = retry;
  return 0;
}

extern "C" int qsCatalogQueriesAllowed(const char* shmRoot) {
  return qsShmU16(shmRoot, ROOT_CKPT_FLAG) == 0 && qsShmU32(shmRoot, ROOT_BLOCK_WORD) == 0;
}

extern "C" int qsCatalogQueriesOpen(int serverNumber, int region) {
  if (!enable_signal(region)) return 0;
  int allowed = 0;
  qsGuardedRead(serverNumber, [&] { allowed = qsCatalogQueriesAllowed(qsShmRoot(serverNumber)); });
  disable_signal();
  return allowed;
}
