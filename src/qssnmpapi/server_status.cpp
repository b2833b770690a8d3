// Server status: the mode read from the root record (after a check that the
// server's main thread still lives), discovery through the server's
// information file while it is down, the transitions between the states and
// their side effects (caches, attachment, down trap, polling back-off).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent/common_objects.h"
#include "agent/trap.h"
#include "oslib/shm_layout.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

// The installation's directory for the server's scratch files, where the
// list of further installation directories to search is kept.
static const char VLTRTMP[] = "tmp";

// Down-polling waits stop growing at this many hundredths of a second.
#define QS_DOWN_RETRY_CAP 6000

// ---- status from shared memory ------------------------------------------------

// 1 when the server's main thread (a process on this platform) is gone or
// invalid. A process we may not signal still exists.
static int qsMainThreadGone(int32_t mainThread) {
  // Zero and negative numbers cannot name a server process, so they count as gone without asking
  // the system.
  if (mainThread <= 0) return 1;
  return qsProcessGone(mainThread);
}

// Folds the server's modes into the agent's few states; online and read-only both count as up, and
// an unlisted mode counts as down. It reads the recovery record in shared memory, so the caller
// must hold the guarded block.
static int qsStatusFromMode(const char* root, int mode) {
  switch (mode) {
    case SHM_MODE_INITIALISING: return QS_STATUS_RESTARTING;
    case SHM_MODE_QUIESCENT: return QS_STATUS_HALTED;
    case SHM_MODE_RECOVERING: {
      // Recovery in state 3 with nothing left to count is treated as up already. Without a
      // recovery record the server is still restarting.
      const void* recovery = qsShmAddrField(root, ROOT_RECOVERY_ADDR);
      if (recovery != nullptr && qsShmI32(recovery, RECOV_STATE) == 3 && qsShmI32(recovery, RECOV_COUNT) == 0)
        return QS_STATUS_UP;
      return QS_STATUS_RESTARTING;
    }
    case SHM_MODE_ONLINE: return QS_STATUS_UP;
    case SHM_MODE_SHUTTING_DOWN: return QS_STATUS_DOWN;
    case SHM_MODE_READ_ONLY: return QS_STATUS_UP;
    default: return QS_STATUS_DOWN;
  }
}

// Only reports and leaves the SIB alone; acting on a change is the work of qsCheckServerStatus.
// Down is also the answer when enable_signal refuses, when no shared memory is attached, when the
// main thread is gone and when the read faults.
extern "C" int qsGetSrvStatus(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsGetSrvStatus[%d].\n", serverNumber);
  if (!enable_signal(QS_TT_APPL)) return QS_STATUS_DOWN;
  int status = QS_STATUS_DOWN;
  int mode = -1;
  if (qsShmRoot(serverNumber) != nullptr) {
    int found = QS_STATUS_DOWN;
    int foundMode = -1;
    int completed = qsGuardedRead(serverNumber, [&] {
      const char* root = qsShmRoot(serverNumber);
      const void* process = qsShmAddrField(root, ROOT_PROCESS_ADDR);
      // Must come before the mode is read: shared memory can outlive its server and still show the
      // last mode, such as online. The early return leaves found at down and foundMode at -1. If
      // there is no process record, the mode alone decides.
      if (process != nullptr && qsMainThreadGone(qsShmI32(process, PROC_MAIN_THREAD))) return;
      foundMode = qsShmI16(root, ROOT_MODE);
      found = qsStatusFromMode(root, foundMode);
    });
    // A fault gives down, whatever was read before it.
    if (completed) {
      status = found;
      mode = foundMode;
    }
  }
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave qsGetSrvStatus[%d] - Mode %d Status %d.\n", serverNumber, mode, status);
  return status;
}

// ---- discovery ---------------------------------------------------------------

namespace {

// Result of one discovery, zeroed before the search. found means that an information file could be
// opened, not that it held each record type; fields without a record stay 0 or empty.
struct ServerInfo {
  int found;
  int serverNumber;
  DWORD shmBase;
  char installDir[255];
  char configPath[256];
  char sqlhostsPath[256];
};

// inMax bounds the read, since the source need not be terminated, and outSize bounds the write.
// outSize must be at least 1. A text of 300 characters copied to a 255-byte field keeps 254 and
// the terminator.
void qsCopyText(char* out, size_t outSize, const char* in, size_t inMax) {
  size_t n = strnlen(in, inMax);
  if (n >= outSize) n = outSize - 1;
  memcpy(out, in, n);
  out[n] = '\0';
}

// Reads the 136-byte records of an open information file.
void qsReadInfoRecords(FILE* f, ServerInfo* info) {
  unsigned char record[INFOREC_BYTES];
  // A short read ends the loop, so an incomplete record at the end of the file is ignored. If a
  // record type occurs twice, the later one wins.
  while (fread(record, 1, sizeof record, f) == sizeof record) {
    // The same slot holds a server number or a text, depending on the record type. The text may
    // fill it to the end of the record, hence the explicit maximum.
    const char* text = reinterpret_cast<const char*>(record + INFOREC_VALUE);
    size_t textMax = INFOREC_BYTES - INFOREC_VALUE;
    switch (qsShmI16(record, INFOREC_TYPE)) {
      case INFOREC_TYPE_SERVER:
        info->serverNumber = qsShmI32(record, INFOREC_VALUE);
        info->shmBase = qsShmU32(record, INFOREC_SHMBASE);
        break;
      case INFOREC_TYPE_CONFIG: qsCopyText(info->configPath, sizeof info->configPath, text, textMax); break;
      case INFOREC_TYPE_SQLHOSTS: qsCopyText(info->sqlhostsPath, sizeof info->sqlhostsPath, text, textMax); break;
      default: break;
    }
  }
}

// Tries the information file and its copy in one installation directory.
int qsDiscoverIn(const char* dir, const char* serverName, ServerInfo* info) {
  // The order matters: the copy is tried only when the main file cannot be opened. For the server
  // alpha the names are .infos.alpha and then .infos.alpha.1.
  static const char* const formats[] = {"%s/etc/.infos.%s", "%s/etc/.infos.%s.1"};
  for (const char* format : formats) {
    char path[600];
    snprintf(path, sizeof path, format, dir, serverName);
    FILE* f = qsFopen(path, "rb");
    if (f == nullptr) continue;
    info->found = 1;
    // The installation directory is the one being searched, not a value read from the file.
    qsCopyText(info->installDir, sizeof info->installDir, dir, strlen(dir));
    qsReadInfoRecords(f, info);
    fclose(f);
    return 1;
  }
  return 0;
}

// Looks for the server's information file in the installation directories:
// the lines of the directory list when it can be read, else VELTRANODIR.
void qsDiscoverServer(const SIB* sib, ServerInfo* info) {
  memset(info, 0, sizeof *info);
  // A name that could lead the file name out of the etc directory finds
  // nothing.
  const char* name = sib->serverName;
  if (name[0] == '\0' || strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr) return;
  const char* home = getenv("VELTRANODIR");
  // The environment variable has precedence; the directory stored in the SIB, perhaps by an
  // earlier discovery, is the fallback. With neither, found stays 0.
  if (home == nullptr || home[0] == '\0') home = sib->installDir;
  if (home[0] == '\0') return;

  char listPath[600];
  snprintf(listPath, sizeof listPath, "%s\\%s\\%s", home, VLTRTMP, ".vltrdirs");
  // Once the list opens, only its lines are searched; the home directory is then tried only if it
  // is listed itself.
  FILE* list = qsFopen(listPath, "r");
  if (list == nullptr) {
    qsDiscoverIn(home, name, info);
    return;
  }
  char line[257];
  while (fgets(line, sizeof line, list) != nullptr) {
    size_t n = strlen(line);
    // Removing the newline and then a carriage return accepts both line-ending styles, as well as
    // a last line without any ending.
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
    if (n == 0) continue;
    // The first directory with a readable information file wins, so the order of the list sets the
    // priority.
    if (qsDiscoverIn(line, name, info)) break;
  }
  fclose(list);
}

}  // namespace

// Check for a server last known as down: find its information file, take over the values, attach
// and ask for the status. Shared memory stays attached only if the answer is not down. The end of
// the function adjusts the polling wait.
extern "C" int qsExternCheckServer(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsExternCheckServer[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) {
    qsTrace(LOG_DEBUG, "Leave qsExternCheckServer[%d] Status %d.\n", serverNumber, QS_STATUS_DOWN);
    return QS_STATUS_DOWN;
  }
  ServerInfo info;
  qsDiscoverServer(sib, &info);
  int status = QS_STATUS_DOWN;
  if (info.found) {
    // The number comes from a file and is about to index serverTable, so it has to lie between 0
    // and QS_MAX_SERVERS - 1.
    if (info.serverNumber < 0 || info.serverNumber >= QS_MAX_SERVERS) {
      qsTrace(LOG_MAJOR, "qsExternCheckServer - Illegal server number %d from discovery.\n", info.serverNumber);
      return QS_STATUS_DOWN;
    }
    // The server came back under another number. The SIB moves to the new slot and the old slot is
    // emptied, so the caller must take the number from the SIB afterwards. This round still
    // answers down; attaching is left to the next check.
    if (info.serverNumber != serverNumber) {
      qsTrace(LOG_MAJOR, "qsExternCheckServer[%d] - New Server Number %d.\n", serverNumber, info.serverNumber);
      serverTable[info.serverNumber] = sib;
      serverTable[serverNumber] = nullptr;
      sib->serverNumber = info.serverNumber;
      qsTrace(LOG_DEBUG, "Leave qsExternCheckServer[%d] Status %d.\n", info.serverNumber, QS_STATUS_DOWN);
      return QS_STATUS_DOWN;
    }
    sib->shmBase = info.shmBase;
    qsCopyText(sib->installDir, sizeof sib->installDir, info.installDir, sizeof info.installDir);
    qsCopyText(sib->configPath, sizeof sib->configPath, info.configPath, sizeof info.configPath);
    qsCopyText(sib->sqlhostsPath, sizeof sib->sqlhostsPath, info.sqlhostsPath, sizeof info.sqlhostsPath);
    if (qsShmAttach(serverNumber)) {
      status = qsGetSrvStatus(serverNumber);
      // Shared memory of a server that is not running is released at once.
      if (status == QS_STATUS_DOWN) qsShmDetach(serverNumber);
    }
  }
  if (status == QS_STATUS_DOWN) {
    sib->downTime += (unsigned int)sib->downRetryTime;
    // The wait grows by one refreshTime per failed check. With refreshTime 1500 and a start at 0
    // the waits are 1500, 3000, 4500, 6000 and then stay at 6000. The cap is tested before the
    // addition, so the wait can pass it: 2500 leads to 2500, 5000, 7500.
    if (sib->downRetryTime < QS_DOWN_RETRY_CAP) sib->downRetryTime += sib->refreshTime;
    // lingerMinutes is turned into hundredths of a second: 5 minutes are 30000. A value of 0
    // switches the limit off. At the limit the counters start over and this branch sets no timer.
    if (sib->lingerMinutes != 0 && sib->downTime >= (unsigned int)sib->lingerMinutes * 6000u) {
      qsTrace(LOG_FATAL, "qsExternCheckServer - Server down for >= %d minute(s).\n", sib->lingerMinutes);
      sib->downRetryTime = sib->refreshTime;
      sib->downTime = 0;
    } else {
      qsSetTimer(sib->downRetryTime, 1);
    }
  } else {
    // Any state other than down returns to the normal interval and clears the back-off, so the
    // next outage begins with short waits.
    qsSetTimer(sib->refreshTime, 0);
    sib->downRetryTime = 0;
    sib->downTime = 0;
  }
  qsTrace(LOG_DEBUG, "Leave qsExternCheckServer[%d] Status %d.\n", serverNumber, status);
  return status;
}

// ---- transitions ---------------------------------------------------------------

extern "C" int qsSetClockBase(int serverNumber) {
  // 0 is returned only for a refusal here. A read that faults still returns 1 but stores a base of
  // 0, which qsRefreshApplTable takes as unknown.
  if (!enable_signal(QS_TT_APPL)) return 0;
  DWORD serverClock = 0;
  int completed = qsGuardedRead(serverNumber, [&] {
    const void* process = qsShmAddrField(qsShmRoot(serverNumber), ROOT_PROCESS_ADDR);
    serverClock = qsShmU32(process, PROC_CLOCK);
  });
  disable_signal();
  SIB* sib = qsGetSib(serverNumber);
  if (sib != nullptr) {
    // Server seconds minus agent seconds, in hundredths, modulo 2^32.
    sib->clockBase = completed ? (DWORD)((serverClock - qsGetSysUpTime() / 100u) * 100u) : 0;
  }
  return 1;
}

// Runs on the change to up, with shared memory attached. The database and backup tables need
// catalog queries and are skipped if these cannot be opened; the sqlhosts data and the clock base
// are refreshed either way.
extern "C" void qsServerUp(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsServerUp[%d].\n", serverNumber);
  qsReadConfig(serverNumber);
  if (qsCatalogQueriesOpen(serverNumber, QS_TT_APPL)) {
    qsRefreshDbTables(serverNumber);
    qsRefreshBarTable(serverNumber);
  }
  qsRefreshSqlHosts(serverNumber);
  if (!qsSetClockBase(serverNumber)) return;
  qsTrace(LOG_DEBUG, "Leave qsServerUp[%d].\n", serverNumber);
}

// Called for every new state other than up, so also for halted and restarting. Values tied to the
// ended run are dropped; with a clock base of 0, qsRefreshApplTable reports no last activity until
// qsSetClockBase has run again.
extern "C" void qsServerDown(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsServerDown[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib != nullptr) {
    sib->dbspaceCache = nullptr;
    sib->clockBase = 0;
    if (sib->snmpTable != nullptr) {
      for (int type = 0; type < QS_TT_COUNT; type++) {
        SnmpTableEntry* e = &sib->snmpTable[type];
        // Types without a period keep their countdown as it is, while the hold countdown is
        // restarted for every type.
        if (e->period > 0) e->countdown = e->period;
        e->holdCountdown = e->hold;
      }
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsServerDown[%d].\n", serverNumber);
}

extern "C" void qsSendQestraDownTrap(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsSendQestraDownTrap[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  int position = 1;
  // One trap per database. The index is the base plus the position counted from 1, so the third
  // entry gets base + 3 and the numbering depends on the list order. Without a SIB the loop does
  // not run.
  for (DatabaseEntry* db = sib != nullptr ? sib->dbList : nullptr; db != nullptr; db = db->next, position++) {
    db->state = QS_REL_STATE_UNAVAILABLE;
    SendQestraDownTrap(QS_APPL_INDEX(serverNumber), QS_DB_INDEX_BASE(serverNumber) + position);
  }
  qsTrace(LOG_DEBUG, "Leave qsSendQestraDownTrap[%d].\n", serverNumber);
}

// One step of the state machine: find the present state, compare it with the stored one, run the
// side effects of a change and store the result. Returns 1 only when the server is up at the end.
extern "C" int qsCheckServerStatus(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsCheckServerStatus[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) {
    qsTrace(LOG_DEBUG, "Return qsCheckServerStatus[%d] - Nok.\n", serverNumber);
    return 0;
  }
  int old = sib->status;
  int now;
  if (old == QS_STATUS_DOWN) {
    now = qsExternCheckServer(serverNumber);
    serverNumber = sib->serverNumber;  // discovery may have moved the SIB
  } else {
    now = qsGetSrvStatus(serverNumber);
  }
  if (now == old) {
    if (now == QS_STATUS_UP) {
      // Reached only by a server that was up before and still is; a change to up goes through
      // qsServerUp instead.
      SignalShmEvent();
      qsTrace(LOG_DEBUG, "Return qsCheckServerStatus[%d] - Ok.\n", serverNumber);
      return 1;
    }
    qsTrace(LOG_DEBUG, "Return qsCheckServerStatus[%d] - Nok.\n", serverNumber);
    return 0;
  }
  qsTrace(LOG_MAJOR, "qsCheckServerStatus[%d] - Status changed from %d to %d.\n", serverNumber, old, now);
  // Taken once, before the side effects, so that upSince below can take over the same moment.
  sib->lastChange = qsGetSysUpTime();
  if (old == QS_STATUS_UP) {
    qsTrace(LOG_MAJOR, "qsCheckServerStatus[%d] - Server not Up.\n", serverNumber);
    // Needed only when leaving up: the SQL connection is closed and the databases are reported
    // before qsServerDown resets the SIB's caches.
    esqlDisconnectServer();
    qsSendQestraDownTrap(serverNumber);
  }
  if (old == QS_STATUS_DOWN) {
    // The status is read again after attaching, so a server that vanished since discovery ends as
    // down and takes the down path below.
    if (qsShmAttach(serverNumber)) {
      now = qsGetSrvStatus(serverNumber);
    } else {
      now = QS_STATUS_DOWN;
      qsShmDetach(serverNumber);
    }
  }
  if (now == QS_STATUS_UP) {
    // upSince moves only if the restarting state was seen first; a change from down or halted
    // straight to up leaves it alone.
    if (old == QS_STATUS_RESTARTING) sib->upSince = sib->lastChange;
    qsServerUp(serverNumber);
  } else {
    // Halted and restarting keep the attachment, because the next check reads their mode through
    // qsGetSrvStatus, which needs it.
    if (now == QS_STATUS_DOWN) qsShmDetach(serverNumber);
    qsServerDown(serverNumber);
  }
  // Stored last, so code called by the side effects above still finds the old status in the SIB.
  sib->status = now;
  if (now == QS_STATUS_UP) {
    qsTrace(LOG_DEBUG, "Return qsCheckServerStatus[%d] - Ok.\n", serverNumber);
    return 1;
  }
  qsTrace(LOG_DEBUG, "Return qsCheckServerStatus[%d] - Nok.\n", serverNumber);
  return 0;
}
