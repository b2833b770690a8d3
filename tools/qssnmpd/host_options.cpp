// qssnmpd's command line.
#include "host_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts text that is one whole decimal number within low..high; the port checks use it too. *out
// is written only on success, so a rejected value leaves the caller's default in place. "12x"
// fails because strtol stops at the x instead of the end.
bool parseSeconds(const char* text, int low, int high, int* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtol reports overflow through errno and never clears it, so a stale error from an earlier
  // call would otherwise reject a good number.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // The range is tested on the long, before the cast, so a number too big for int cannot wrap
  // round into the range.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// HOST:PORT with a port of 1..65535 and a non-empty host.
bool validHostPort(const std::string& text) {
  // The last colon separates the port, so a host with colons of its own stays whole: "[::1]:162"
  // gives "[::1]" and "162". A colon at position 0 means an empty host.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  int port = 0;
  return parseSeconds(text.c_str() + colon + 1, 1, 65535, &port);
}

// A listening address: "PORT", "HOST:PORT" or "udp:HOST:PORT" (IPv4 or a
// name; "udp6:[::1]:PORT" passes through as net-snmp reads it). Bare forms
// are made explicit UDP on loopback.
bool normaliseListen(const std::string& in, std::string* out) {
  int port = 0;
  if (parseSeconds(in.c_str(), 1, 65535, &port)) {
    *out = "udp:127.0.0.1:" + in;
    return true;
  }
  if (in.rfind("udp6:", 0) == 0) {
    *out = in;
    // Only checks that something follows the five characters of the prefix.
    return in.size() > 5;
  }
  // The prefix comes off before the check and goes back on after it, so "h:1161" and "udp:h:1161"
  // give the same result. Left on, "udp:1161" would pass with "udp" taken for the host.
  std::string rest = in.rfind("udp:", 0) == 0 ? in.substr(4) : in;
  if (!validHostPort(rest)) return false;
  *out = "udp:" + rest;
  return true;
}

}  // namespace

// Returned as one string so that the caller picks the stream: main prints it to stdout for --help
// and to stderr after a bad command line. The defaults and exit codes quoted here have to be kept
// in step with HostOptions, the parser and HostExit by hand.
std::string qsHostUsage(const char* program) {
  std::string p = program ? program : "qssnmpd";
  return "Usage: " + p + " --agentx [SOCKET] [options]\n"
         "       " + p + " --listen ADDRESS [--community NAME] [--trap-sink HOST:PORT] [options]\n"
         "       " + p + " --check [--agentx [SOCKET] | --listen ADDRESS] [--library PATH]\n"
         "\n"
         "Runs the qssnmp extension agent library under net-snmp.\n"
         "\n"
         "Roles (exactly one):\n"
         "  --agentx [SOCKET]       AgentX subagent of the system's snmpd; SOCKET is the\n"
         "                          master's socket (default /var/agentx/master, or\n"
         "                          tcp:HOST:PORT); reconnects when the master restarts\n"
         "  --listen ADDRESS        standalone SNMPv1/v2c agent on ADDRESS: PORT,\n"
         "                          HOST:PORT or udp:HOST:PORT (PORT alone means\n"
         "                          udp:127.0.0.1:PORT)\n"
         "\n"
         "Options:\n"
         "  --library PATH          the extension agent library (default: libqssnmp.so\n"
         "                          beside this program, then in ../lib/qssnmp and\n"
         "                          ../lib)\n"
         "  --community NAME        read-only community of the standalone role (default\n"
         "                          $QSSNMPD_COMMUNITY, else \"public\")\n"
         "  --trap-sink HOST:PORT   send SNMPv2c traps there (standalone role; may be\n"
         "                          repeated)\n"
         "  --trap-sink-v1 HOST:PORT  send SNMPv1 traps there (standalone role; may be\n"
         "                          repeated)\n"
         "  --ping-interval SEC     AgentX ping and reconnection interval (default 5)\n"
         "  --answer-timeout SEC    answer genErr when the library holds a request longer\n"
         "                          (default 4 for --agentx, so the master keeps the\n"
         "                          session; 0 for --listen: wait for the library)\n"
         "  --load-mibs             let net-snmp load its MIB modules as MIBS and MIBDIRS\n"
         "                          say (default: none, which keeps its complaints about\n"
         "                          missing modules out of the log)\n"
         "  --check                 run every start-up check (environment, installation\n"
         "                          directory, library, registry values, configuration\n"
         "                          file, shared memory, SQL hosts entry and catalog,\n"
         "                          AgentX socket or listening address), one line each\n"
         "                          with ok or the cause, and stop; nothing is started\n"
         "  --version               the version, and stop\n"
         "  --help                  this text\n"
         "\n"
         "Signals: SIGINT and SIGTERM stop the host. SIGHUP is ignored (one log line):\n"
         "the host writes to standard error, and the library rotates its own log.\n"
         "\n"
         "Environment: VELTRANODIR (required: the server's installation directory),\n"
         "QS_IPC_PREFIX, QS_REGISTRY, QS_USER_REGISTRY as for the library.\n"
         "\n"
         "Exit codes: 0 stopped by SIGINT/SIGTERM, 1 bad command line, 2 VELTRANODIR\n"
         "missing or not a readable directory, 3 library not loadable, 4 SnmpExtensionInit refused, 5 listening\n"
         "address unavailable, 6 AgentX master unreachable, 7 net-snmp set-up failed,\n"
         "8 the AgentX master already serves these views for another agent, 9 a --check\n"
         "check failed.\n";
}

// The loop collects values in any order; whatever depends on the role waits until after it. A
// repeated option overwrites the earlier value, except for trap sinks, which accumulate. After a
// failure the options may be partly filled.
bool qsParseHostOptions(int argc, char** argv, HostOptions* o, std::string* error) {
  const char* envCommunity = std::getenv("QSSNMPD_COMMUNITY");
  // Read before the loop so that --community overrides it.
  if (envCommunity != nullptr && *envCommunity != '\0') o->community = envCommunity;
  bool roleAgentx = false, roleListen = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInline = false;
    size_t eq = arg.find('=');
    // Splits at the first '=', so the value may contain more of them: "--library=/a=b" gives
    // "/a=b".
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInline = true;
    }
    // Takes the option's required value, inline or as the next argument.
    auto need = [&](std::string* out) -> bool {
      // An inline value wins even when empty, so "--library=" is refused below instead of
      // swallowing the next argument. Otherwise ++i moves the loop's own index, captured by
      // reference, past the value.
      if (hasInline) {
        *out = value;
      } else if (i + 1 < argc) {
        *out = argv[++i];
      } else {
        *error = arg + " needs a value";
        return false;
      }
      if (out->empty()) {
        *error = arg + " needs a non-empty value";
        return false;
      }
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (arg == "--version" && !hasInline) {
      o->version = true;
    } else if (arg == "--check" && !hasInline) {
      o->check = true;
    } else if (arg == "--library") {
      if (!need(&o->library)) return false;
    } else if (arg == "--agentx") {
      roleAgentx = true;
      // SOCKET is optional, so a following argument that starts with '-' is left for the loop to
      // read as an option.
      if (hasInline) {
        o->agentxSocket = value;
      } else if (i + 1 < argc && argv[i + 1][0] != '-') {
        o->agentxSocket = argv[++i];
      }
    } else if (arg == "--listen") {
      std::string raw;
      if (!need(&raw)) return false;
      if (!normaliseListen(raw, &o->listen)) {
        *error = "--listen: not an address of the form PORT, HOST:PORT or udp:HOST:PORT: " + raw;
        return false;
      }
      roleListen = true;
    } else if (arg == "--community") {
      if (!need(&o->community)) return false;
    } else if (arg == "--trap-sink" || arg == "--trap-sink-v1") {
      TrapSink sink;
      sink.v1 = arg == "--trap-sink-v1";
      if (!need(&sink.address)) return false;
      if (!validHostPort(sink.address)) {
        *error = arg + ": not of the form HOST:PORT: " + sink.address;
        return false;
      }
      o->trapSinks.push_back(sink);
    } else if (arg == "--ping-interval") {
      std::string v;
      if (!need(&v)) return false;
      if (!parseSeconds(v.c_str(), 1, 3600, &o->pingInterval)) {
        *error = "--ping-interval: seconds from 1 to 3600 expected: " + v;
        return false;
      }
    } else if (arg == "--answer-timeout") {
      std::string v;
      if (!need(&v)) return false;
      // Zero is allowed here, unlike for the ping interval, because it means waiting without a
      // limit.
      if (!parseSeconds(v.c_str(), 0, 3600, &o->answerTimeout)) {
        *error = "--answer-timeout: seconds from 0 to 3600 expected: " + v;
        return false;
      }
    } else if (arg == "--load-mibs" && !hasInline) {
      o->loadMibs = true;
    } else {
      *error = "unknown argument: " + std::string(argv[i]);
      return false;
    }
  }
  // Returns before the role checks, so both work without a role, which then stays HOST_ROLE_NONE.
  // A bad argument anywhere on the line still fails first.
  if (o->help || o->version) return true;
  // The checks look at the AgentX socket unless told to look at an address.
  if (o->check && !roleAgentx && !roleListen) roleAgentx = true;
  // Equal flags mean both roles or neither, and the message tells the two apart.
  if (roleAgentx == roleListen) {
    *error = roleAgentx ? "choose one role: --agentx or --listen, not both"
                        : "a role is needed: --agentx [SOCKET] or --listen ADDRESS";
    return false;
  }
  o->role = roleAgentx ? HOST_ROLE_AGENTX : HOST_ROLE_STANDALONE;
  // Tested here because --trap-sink may come before the option that sets the role.
  if (o->role == HOST_ROLE_AGENTX && !o->trapSinks.empty()) {
    *error = "--trap-sink belongs to the standalone role: the AgentX master sends the traps";
    return false;
  }
  // Only the unset -1 is negative, as parsing accepts nothing below 0, so an explicit 0 survives
  // in the AgentX role.
  if (o->answerTimeout < 0) o->answerTimeout = o->role == HOST_ROLE_AGENTX ? 4 : 0;
  return true;
}

// The tests run from unset to unreadable, so the error names the first cause that applies.
bool qsCheckInstallDir(const char* dir, std::string* error) {
  if (dir == nullptr || *dir == '\0') {
    *error = "VELTRANODIR is not set: the library reads the server's configuration from that directory";
    return false;
  }
  struct stat st;
  // stat follows symbolic links, so a link to a directory passes.
  if (stat(dir, &st) != 0) {
    *error = std::string("VELTRANODIR ") + dir + ": " + std::strerror(errno) +
             " (it must be the server's installation directory)";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = std::string("VELTRANODIR ") + dir + ": not a directory (it must be the server's installation directory)";
    return false;
  }
  // On a directory, R_OK allows listing it and X_OK allows reaching the files inside. access tests
  // the real user and group IDs.
  if (access(dir, R_OK | X_OK) != 0) {
    *error = std::string("VELTRANODIR ") + dir + ": " + std::strerror(errno) + " for this account";
    return false;
  }
  return true;
}

void qsApplyMibLoading(const HostOptions& options) {
  if (options.loadMibs) return;
  // The final 1 replaces values inherited from the environment.
  setenv("MIBS", "", 1);
  setenv("MIBDIRS", "", 1);
}
