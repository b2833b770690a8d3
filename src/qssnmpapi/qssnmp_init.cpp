// Start-up of the monitoring interface: the log, the version check, the
// security layer and the server information block of the configured server.
#include <stdio.h>
#include <string.h>

#include <new>

#include "agent/agent_config.h"
#include "agent/trap.h"
#include "platform/kobj/kobj.h"
#include "oslib/nt_shm.h"
#include "platform/os/env.h"
#include "platform/security/security.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "platform/base/text_cut.h"
#include "qssnmpapi/sib.h"

// Start-up is one chain: QsSnmpInit collects the configured values, sets up the log, checks
// version and security, and passes everything to qsNewServer. That fills one SIB, publishes it in
// serverTable and currentSib, gives it its table of refresh countdowns and loads the first data.
// The periodic refresh later works from the same SIB. Shared memory that cannot be attached is not
// a failure: the timer is set all the same and start-up succeeds.
#define QS_STR2(x) #x
// The extra step expands the argument first; with QS_STR2 alone the private OID would end in the
// macro's name instead of its number.
#define QS_STR(x) QS_STR2(x)

// The server versions this agent reads; compared over their first 28
// characters ("VELTRANO-Qestra Version 7.23").
static const char* const acceptedVersions[] = {"VELTRANO-Qestra Version 7.23.TC1A5"};
// The count ends just after "7.23", so the release suffix plays no part.
#define QS_VERSION_COMPARE 28
// The subagent's own version: productVersionText from its 25th character.
#define QS_OWN_VERSION_OFFSET 24
// Fifteen characters hold a name such as "VELTRANO-Qestra" without the version text after it.
#define QS_PRODUCT_NAME_LENGTH 15

// N comes from the array itself, so the bound cannot disagree with the buffer, and a plain pointer
// does not compile. Null is copied as an empty text.
template <size_t N>
static void qsCopyText(char (&out)[N], const char* in) {
  qsCutText(out, N, in != nullptr ? in : "");
}

extern "C" int qsVerifyVersion(const char* version) {
  qsTrace(LOG_DEBUG, "Enter qsVerifyVersion '%s'.\n", version != nullptr ? version : "");
  if (version != nullptr) {
    for (const char* accepted : acceptedVersions) {
      // "VELTRANO-Qestra Version 7.23.UC2" passes, since it differs only after character 28;
      // "VELTRANO-Qestra Version 7.24" fails on the last one compared. A null version is refused.
      if (strncmp(version, accepted, QS_VERSION_COMPARE) == 0) {
        qsTrace(LOG_DEBUG, "Leave qsVerifyVersion - Ok.\n");
        return 1;
      }
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsVerifyVersion - Nok.\n");
  return 0;
}

// The SIB must already be published, as it is looked up by number. The array is indexed directly
// by table type, and a missing SIB ends in the same message as a failed allocation.
extern "C" int qsInitSnmpTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsInitSnmpTable[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  SnmpTableEntry* table = sib != nullptr ? new (std::nothrow) SnmpTableEntry[QS_TT_COUNT] : nullptr;
  if (table == nullptr) {
    qsTrace(LOG_MAJOR, "Error qsInitSnmpTable[%d] - No Memory.\n", serverNumber);
    return 0;
  }
  for (int type = 0; type < QS_TT_COUNT; type++) {
    SnmpTableEntry* e = &table[type];
    memset(e, 0, sizeof *e);
    e->tableType = type;
    e->name = qsTableTypeName(type);
    // The periodic refresh skips a period of 0 or less, so -1 marks a type that is not scheduled.
    e->period = (type >= QS_TT_FIRST && type <= QS_TT_LAST) ? qsTableTypes[type].period : -1;
    // The first refresh comes after a full period: 3 counts down to 2, 1 and 0, and the refresher
    // runs on the third pass.
    e->countdown = e->period > 0 ? e->period : 0;
    // The rows of this one table are the table types themselves, so their number is known now; the
    // others start at 0.
    e->rows = type == QS_TT_SNMP ? QS_TT_LAST : 0;
    e->columns = qsTableTypes[type].columns;
  }
  sib->snmpTable = table;
  qsTrace(LOG_DEBUG, "Leave qsInitSnmpTable[%d].\n", serverNumber);
  return 1;
}

// The strings are built in the SIB and not on the stack, so they outlive this call.
extern "C" void qsPutEnvironment(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsPutEnvironment[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib != nullptr) {
    // sizeof the prefix counts its NUL, so 13 bytes are set aside. In a 256-byte buffer that would
    // leave 243 characters for the directory: 12 + 243 + 1 = 256.
    snprintf(sib->envInstallDir, sizeof sib->envInstallDir, "VELTRANODIR=%.*s",
             (int)(sizeof sib->envInstallDir - sizeof "VELTRANODIR="), sib->installDir);
    if (qsPutEnv(sib->envInstallDir) != 0)
      qsTrace(LOG_MAJOR, "Error qsPutEnvironment - Could not set %s.\n", sib->envInstallDir);
    snprintf(sib->envServer, sizeof sib->envServer, "VELTRANOSERVER=%.*s",
             (int)(sizeof sib->envServer - sizeof "VELTRANOSERVER="), sib->serverName);
    if (qsPutEnv(sib->envServer) != 0)
      qsTrace(LOG_MAJOR, "Error qsPutEnvironment - Could not set %s.\n", sib->envServer);
  }
  qsTrace(LOG_DEBUG, "Leave qsPutEnvironment[%d].\n", serverNumber);
}

// The texts are copied into the SIB, so the caller's buffers may go away afterwards. Returns 0 for
// a bad or occupied slot or lack of memory, and 1 even when the server cannot be reached yet.
extern "C" int qsNewServer(const char* serverName, int serverNumber, DWORD shmBase, const char* installDir,
                           const char* configPath, const char* sqlhostsPath, const char* version, long lingerMinutes) {
  qsTrace(LOG_DEBUG, "Enter qsNewServer[%s, %d, 0x%lx, %s, %s, %s, %s, %ld].\n", serverName, serverNumber,
          (unsigned long)shmBase, installDir, configPath, sqlhostsPath, version, lingerMinutes);
  // The range is tested first, so the table is never indexed out of bounds.
  if (serverNumber < 0 || serverNumber >= QS_MAX_SERVERS || serverTable[serverNumber] != nullptr) {
    qsTrace(LOG_MAJOR, "Fatal qsNewServer - Server structue not null.\n");
    return 0;
  }
  SIB* sib = new (std::nothrow) SIB;
  if (sib == nullptr) {
    qsTrace(LOG_MAJOR, "Fatal qsNewServer - No Memory.\n");
    return 0;
  }
  // Whatever is not set below starts as zero or null, among it snmpTable until qsInitSnmpTable
  // fills it.
  memset(sib, 0, sizeof *sib);
  sib->serverNumber = serverNumber;
  qsCopyText(sib->serverName, serverName);
  sib->shmBase = shmBase;
  sib->lingerMinutes = (int)lingerMinutes;
  qsCopyText(sib->installDir, installDir);
  qsCopyText(sib->sqlhostsPath, sqlhostsPath);
  qsCopyText(sib->configPath, configPath);
  sib->refreshTime = 500;
  sib->tickPeriod = 1;
  // With both values 1, qsRefreshTick counts down to 0 on every tick and so runs the periodic
  // refresh each time.
  sib->tickCountdown = 1;
  qsCopyText(sib->version, version);
  // Stands until the shared memory is attached; the early return below relies on it.
  sib->status = QS_STATUS_DOWN;
  qsCopyText(sib->privateMibOid, ".1.3.6.1.4.1." QS_STR(QS_VENDOR_ENTERPRISE_ARC));
  qsCopyText(sib->vendorName, "Veltrano Software, Inc.");
  snprintf(sib->productName, sizeof sib->productName, "%.*s", QS_PRODUCT_NAME_LENGTH, productVersionText);
  qsCopyText(sib->contact, "veltrano");
  // Published before the helpers run, because they receive only the server number and find the SIB
  // through it.
  serverTable[serverNumber] = sib;
  currentSib = sib;

  if (!qsInitSnmpTable(serverNumber)) {
    qsTrace(LOG_MAJOR, "Fatal qsNewServer - No memory for Snmp Tables. Exiting!\n");
    return 0;
  }
  // The environment and the SQL hosts come before the attach, so both are in place even when it
  // fails.
  qsPutEnvironment(serverNumber);
  qsRefreshSqlHosts(serverNumber);
  if (!qsShmAttach(serverNumber)) {
    qsSetTimer(sib->refreshTime, 0);
    qsTrace(LOG_DEBUG, "Leave qsNewServer - qsShmAttach Error, but Ok.\n");
    return 1;
  }
  sib->status = qsGetSrvStatus(serverNumber);
  qsReadConfig(serverNumber);
  if (sib->status == QS_STATUS_UP) {
    // Without the clock base a server already running at start-up would
    // show no last inbound activity until it restarted.
    qsSetClockBase(serverNumber);
    qsRefreshApplTable(serverNumber);
    // The same gate the periodic refresh uses for tables that need the catalog; when it is closed,
    // these two wait for their countdown.
    if (qsCatalogQueriesOpen(serverNumber, QS_TT_APPL)) {
      qsRefreshDbTables(serverNumber);
      qsRefreshBarTable(serverNumber);
    }
  }
  qsSetTimer(sib->refreshTime, 0);
  qsTrace(LOG_DEBUG, "Leave qsNewServer - Ok.\n");
  return 1;
}

extern "C" int QsSnmpInit(int argc, char** argv) {
  qsTrace(LOG_DEBUG, "Enter QsSnmpInit.\n");
  char serverName[256] = "";
  int serverNumber = 0;
  DWORD shmBase = 0;
  char installDir[256] = "";
  char configPath[256] = "";
  char sqlhostsPath[256] = "";
  char version[256] = "";
  int lingerMinutes = 0;
  char logDir[256] = "";
  // The agent configuration is the start-up value source; the arguments are
  // not looked at.
  (void)argc;
  (void)argv;
  int ok = GetAgentParameters(serverName, &serverNumber, &shmBase, installDir, configPath, sqlhostsPath, version,
                              &lingerMinutes, logDir);
  // Defaults are filled in before the log name is built. The substitute server name is also the
  // one passed on to qsNewServer.
  if (serverName[0] == '\0') qsCopyText(serverName, "unknown");
  if (logDir[0] == '\0') qsCopyText(logDir, "/tmp");

  char logFile[256];
  qsTraceFileName(logFile, sizeof logFile, logDir, serverName);
  qsTraceInit(logFile, agentConfig.logThreshold);

  // Judged only now, after the log is set up, so that the reason can be written there.
  if (!ok) {
    qsTrace(LOG_MAJOR, "Error QsSnmpInit - Illegal command line args. Exiting!\n");
    return 0;
  }
  qsTrace(LOG_INFO, "QsSnmp Version %s\n", productVersionText + QS_OWN_VERSION_OFFSET);
  if (!qsVerifyVersion(version)) {
    qsTrace(LOG_MAJOR, "Error QsSnmpInit - Unknown version %s. Exiting!\n", version);
    return 0;
  }
  qsTrace(LOG_INFO, "QsSnmpInit - Started pid %d [%s %d %ld %s %s %s \"%s\" %ld %s].\n", (int)GetCurrentThreadId(),
          serverName, serverNumber, (long)shmBase, installDir, configPath, sqlhostsPath, version, (long)lingerMinutes,
          logDir);
  // Must precede qsNewServer, which refuses a slot that is not null.
  for (SIB*& slot : serverTable) slot = nullptr;

  if (qsSecurityInit() != QS_SECURITY_OK) {
    qsTrace(LOG_MAJOR, "NTAuthProcessInit - Failed to get auth !\n");
    return 0;
  }
  // Decided before qsNewServer attaches the shared memory: 1 for a server administrator, 0 for
  // anyone else.
  ntShmSetWriteAccess(qsIsServerAdministrator() ? 1 : 0);

  if (!qsNewServer(serverName, serverNumber, shmBase, installDir, configPath, sqlhostsPath, version, lingerMinutes)) {
    qsTrace(LOG_MAJOR, "Error QsSnmpInit - Initialization error. Exiting!\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Return QsSnmpInit - Ok.\n");
  return 1;
}
