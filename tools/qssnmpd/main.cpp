// qssnmpd: loads the extension agent library and serves its views through
// net-snmp, as an AgentX subagent or as a standalone SNMPv1/v2c agent.
#include "netsnmp_includes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

#include "agentx_probe.h"
#include "agent_loop.h"
#include "extension_library.h"
#include "host_log.h"
#include "host_options.h"
#include "log_limit.h"
#include "query_worker.h"
#include "startup_check.h"
#include "trap_relay.h"
#include "view_handler.h"

namespace {

const char* const appName = "qssnmpd";
const int kStopGraceMs = 1500;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t hangupSeen = 0;
int workerFd = -1;
bool agentxConnected = false;
// The master answered a registration with duplicateRegistration (263):
// another agent serves the same subtrees there.
bool duplicateRegistration = false;
const int kAgentxDuplicateRegistration = 263;

// Wakes the agent loop out of select; write is async-signal-safe.
void wakeAgentLoop(void) {
  uint64_t one = 1;
  if (workerFd >= 0 && write(workerFd, &one, sizeof one) < 0) {
  }
}

void onStopSignal(int sig) {
  stopSignal = sig;
  qsStopWatchdogArm();
  wakeAgentLoop();
}

void onHangup(int) {
  hangupSeen = 1;
  wakeAgentLoop();
}

void installSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: select returns on a signal
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = onHangup;
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// net-snmp's log lines, at their own priority, through the host's log.
int onNetsnmpLog(int, int, void* serverArg, void*) {
  const struct snmp_log_message* m = static_cast<const struct snmp_log_message*>(serverArg);
  if (m == nullptr || m->msg == nullptr) return 1;
  // net-snmp reports a refused AgentX registration only in this line.
  long refusal = 0;
  if (std::sscanf(m->msg, "registering pdu failed: %ld", &refusal) == 1 && refusal == kAgentxDuplicateRegistration)
    duplicateRegistration = true;
  // Malformed packets make net-snmp log a line each: a sender must not be
  // able to fill the log.
  unsigned long heldBack = 0;
  if (!qsNetsnmpLineAllowed(&heldBack)) return 1;
  if (heldBack > 0) qsHostLog(HOST_LOG_WARN, "net-snmp: %lu message(s) not logged (too many at once)", heldBack);
  HostLogLevel level = m->priority <= LOG_ERR ? HOST_LOG_ERROR
                       : m->priority == LOG_WARNING ? HOST_LOG_WARN
                       : m->priority == LOG_DEBUG  ? HOST_LOG_DEBUG
                                                   : HOST_LOG_INFO;
  qsHostLog(level, "net-snmp: %s", m->msg);
  return 1;
}

int onAgentxConnected(int, int, void*, void*) {
  agentxConnected = true;
  qsSetTrapPathOpen(true);
  qsHostLog(HOST_LOG_INFO, "connected to the AgentX master");
  return 0;
}

int onAgentxDisconnected(int, int, void*, void*) {
  agentxConnected = false;
  qsSetTrapPathOpen(false);
  qsHostLog(HOST_LOG_WARN, "lost the AgentX master; traps are queued until it is back");
  return 0;
}

void configureNetsnmp(const HostOptions& o) {
  // Nothing of the system's snmpd.conf or snmp.conf, no persistent state,
  // no MIB files: the host is configured by its command line only.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_ROOT_ACCESS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
  // The agent library would otherwise open the SMUX port (TCP 199) when the
  // standalone role starts listening: the host has no SMUX peers, and the
  // port belongs to the system's snmpd.
  char noSmux[] = "-smux";
  add_to_init_list(noSmux);
  if (o.role == HOST_ROLE_AGENTX) {
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    if (!o.agentxSocket.empty())
      netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, o.agentxSocket.c_str());
  } else {
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, o.listen.c_str());
  }
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, onNetsnmpLog, nullptr);
  netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_INFO);
}

// A community that goes into a configuration line unchanged.
bool validCommunity(const std::string& community) {
  for (char c : community) {
    if (c <= ' ' || c == '"' || c == '#' || c == '\\' || c > '~') return false;
  }
  return !community.empty();
}

// Community access for the standalone role: read-only, SNMPv1 and v2c.
void configureCommunity(const std::string& community) {
  std::string line = "rocommunity " + community + " default";
  std::string line6 = "rocommunity6 " + community + " default";
  std::vector<char> a(line.begin(), line.end()), b(line6.begin(), line6.end());
  a.push_back('\0');
  b.push_back('\0');
  netsnmp_config(a.data());
  netsnmp_config(b.data());
}

// A trap session to the sink; net-snmp turns our SNMPv2 notification into
// an SNMPv1 Trap-PDU (enterprise, generic 6, specific) for a v1 sink.
bool configureTrapSink(const TrapSink& sink, const std::string& community) {
  std::vector<char> h(sink.address.begin(), sink.address.end()), c(community.begin(), community.end());
  h.push_back('\0');
  c.push_back('\0');
  return sink.v1 ? create_trap_session(h.data(), 0, c.data(), SNMP_VERSION_1, SNMP_MSG_TRAP) != 0
                 : create_trap_session(h.data(), 0, c.data(), SNMP_VERSION_2c, SNMP_MSG_TRAP2) != 0;
}

void logDuplicateRegistration(void) {
  qsHostLog(HOST_LOG_ERROR,
            "the AgentX master refused our views as duplicates (263): another agent already serves them there; "
            "one qssnmpd per snmpd (a second server needs an snmpd of its own, or the standalone role)");
}

std::string trapSinkText(const std::vector<TrapSink>& sinks) {
  std::string text;
  for (const TrapSink& s : sinks) text += (text.empty() ? "" : ", ") + s.address + (s.v1 ? " (SNMPv1)" : " (SNMPv2c)");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  qsHostLogInit();
  HostOptions options;
  std::string error;
  if (!qsParseHostOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", appName, error.c_str(), qsHostUsage(appName).c_str());
    return HOST_EXIT_USAGE;
  }
  if (options.help) {
    std::fputs(qsHostUsage(appName).c_str(), stdout);
    return HOST_EXIT_OK;
  }
  if (options.version) {
    std::printf("%s %s\n", appName, QS_VERSION_TEXT);
    return HOST_EXIT_OK;
  }
  if (options.check) return qsRunStartupChecks(options) == 0 ? HOST_EXIT_OK : HOST_EXIT_CHECK;
  if (!validCommunity(options.community)) {
    std::fprintf(stderr, "%s: --community: printable characters without blanks, quotes, '#' or '\\' expected\n",
                 appName);
    return HOST_EXIT_USAGE;
  }
  if (!qsCheckInstallDir(std::getenv("VELTRANODIR"), &error)) {
    qsHostLog(HOST_LOG_ERROR, "%s", error.c_str());
    return HOST_EXIT_ENVIRONMENT;
  }
  qsApplyMibLoading(options);

  std::string libraryPath = options.library.empty() ? qsDefaultLibraryPath() : options.library;
  ExtensionLibrary library;
  if (!qsLoadExtensionLibrary(libraryPath, &library, &error)) {
    qsHostLog(HOST_LOG_ERROR, "%s", error.c_str());
    return HOST_EXIT_LIBRARY;
  }
  qsHostLog(HOST_LOG_INFO, "loaded %s", libraryPath.c_str());
  // Until this process is sure to run (its port, its master, its views),
  // the library's log stays closed: a second agent of the same server that
  // then fails must not truncate the running agent's log.
  qsHoldLibraryLog(library);
  if (!qsStartExtension(&library, &error)) {
    qsAbandonLibraryLog(library);
    qsHostLog(HOST_LOG_ERROR, "%s", error.c_str());
    return HOST_EXIT_INIT_REFUSED;
  }

  configureNetsnmp(options);
  if (options.role == HOST_ROLE_AGENTX) {
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, onAgentxConnected, nullptr);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, onAgentxDisconnected, nullptr);
  }
  if (init_agent(appName) != 0) {
    qsHostLog(HOST_LOG_ERROR, "net-snmp's agent library did not start");
    qsAbandonLibraryLog(library);
    return HOST_EXIT_NETSNMP;
  }
  if (options.role == HOST_ROLE_STANDALONE) {
    // The community lines wait in net-snmp's memory until init_snmp reads them.
    configureCommunity(options.community);
  } else {
    // init_agent sets the AgentX defaults; ours go on top of them.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, options.pingInterval);
    // A reconnection attempt every ping interval would log a warning each
    // time; the host logs losing and regaining the master itself.
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_CONNECTION_WARNINGS, 1);
  }
  workerFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (workerFd < 0 || !qsRegisterViews(library.views, options.answerTimeout, workerFd)) {
    qsHostLog(HOST_LOG_ERROR, "cannot register the views with net-snmp");
    qsAbandonLibraryLog(library);
    return HOST_EXIT_NETSNMP;
  }
  init_snmp(appName);
  if (options.role == HOST_ROLE_STANDALONE) {
    if (init_master_agent() != 0) {
      qsHostLog(HOST_LOG_ERROR, "cannot listen on %s (in use, or not an address of this machine)",
                options.listen.c_str());
      qsAbandonLibraryLog(library);
      return HOST_EXIT_LISTEN;
    }
    for (const TrapSink& sink : options.trapSinks) {
      if (!configureTrapSink(sink, options.community)) {
        qsHostLog(HOST_LOG_ERROR, "cannot open the trap sink %s", sink.address.c_str());
        qsAbandonLibraryLog(library);
        return HOST_EXIT_NETSNMP;
      }
    }
    qsSetTrapPathOpen(true);
    std::string sinks = trapSinkText(options.trapSinks);
    qsHostLog(HOST_LOG_INFO, "listening on %s (SNMPv1 and v2c)%s%s", options.listen.c_str(),
              sinks.empty() ? "" : ", traps to ", sinks.c_str());
  } else if (!agentxConnected) {
    std::string cause;
    if (qsProbeAgentxSocket(options.agentxSocket, &cause)) cause = "it accepts connections but refused the session";
    qsHostLog(HOST_LOG_ERROR, "cannot reach the AgentX master at %s: %s",
              qsAgentxSocketPath(options.agentxSocket).c_str(), cause.c_str());
    snmp_shutdown(appName);
    qsAbandonLibraryLog(library);
    return HOST_EXIT_AGENTX;
  } else if (duplicateRegistration) {
    logDuplicateRegistration();
    snmp_shutdown(appName);
    qsAbandonLibraryLog(library);
    return HOST_EXIT_DUPLICATE;
  }
  qsOpenLibraryLog(library);
  // A stop takes at most this long, whatever the master does.
  if (!qsStartStopWatchdog(kStopGraceMs)) return HOST_EXIT_NETSNMP;
  installSignals();
  if (!qsStartQueryWorker(library.query, workerFd) || !qsStartTrapRelay(library.trapEvent, library.trap)) {
    return HOST_EXIT_NETSNMP;
  }
  qsHostLog(HOST_LOG_INFO, "serving %zu view(s)", library.views.size());

  while (stopSignal == 0) {
    qsAgentLoopOnce(options.role == HOST_ROLE_AGENTX);
    qsFlushTraps();
    if (hangupSeen) {
      hangupSeen = 0;
      qsHostLog(HOST_LOG_INFO, "SIGHUP ignored: the host logs to standard error and the library rotates its own log");
    }
    if (duplicateRegistration) {
      // Re-registering after the master came back: another agent took our
      // subtrees meanwhile.
      logDuplicateRegistration();
      break;
    }
  }
  int exitCode = stopSignal != 0 ? HOST_EXIT_OK : HOST_EXIT_DUPLICATE;
  if (stopSignal != 0) qsHostLog(HOST_LOG_INFO, "stopping on %s", stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
  qsLogAnswerCounts();
  qsStopTrapRelay();
  bool workerStopped = qsStopQueryWorker(2000);
  snmp_shutdown(appName);
  if (!workerStopped) {
    // The library still holds the worker; leave without running destructors
    // under a thread that is inside it.
    qsHostLog(HOST_LOG_WARN, "the library still holds a request; leaving it");
    std::fflush(stderr);
    _exit(exitCode);
  }
  qsHostLog(HOST_LOG_INFO, "stopped");
  return exitCode;
}
