// qsreplay: the yardstick of the end-to-end benchmarks. A plain net-snmp
// agent that serves a dump of another agent's walk (qsbenchclient dump):
// the same names, types and values, one handler registration per table,
// standalone on a UDP port or as an AgentX subagent. The handler is as
// plain as a hand-written one gets: GET finds the name, GET-NEXT the first
// name after it, by binary search over the table's sorted bindings; net-snmp
// itself turns a GETBULK into GET-NEXT passes and moves from table to table.
// Walking it measures what net-snmp costs per binding when the values cost
// nothing to read.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const appName = "qsreplay";
// Holds the number of the signal that arrived, 0 while none has. The handler writes it and main's
// loop polls it, hence volatile and sig_atomic_t.
volatile sig_atomic_t stopSignal = 0;

// These numbers are also spelled out in the text of usage(); change both together.
enum ReplayExit { REPLAY_EXIT_OK = 0, REPLAY_EXIT_USAGE = 2, REPLAY_EXIT_NETSNMP = 3, REPLAY_EXIT_LISTEN = 4,
                  REPLAY_EXIT_AGENTX = 5 };

// One binding of the dump, ready for snmp_set_var_typed_value.
struct ReplayBinding {
  // The value is kept as the raw bytes net-snmp takes: a native long for the numeric types, an
  // array of oid for an OID, plain octets for strings, and nothing for NULL.
  std::vector<oid> name;
  u_char type;
  std::vector<u_char> value;
};

// A registered handler keeps a plain pointer to its table, so a table must neither move nor change
// once registerTable has run on it.
struct ReplayTable {
  std::vector<oid> root;
  std::vector<ReplayBinding> bindings;  // in OID order
};

struct ReplayOptions {
  std::string dump;
  std::vector<std::string> tables;
  std::string listen;  // standalone: net-snmp transport address
  std::string agentx;  // subagent: master socket ("" = the default)
  bool subagent = false;
  std::string community = "public";
};

void replayLog(const char* level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Adds the time stamp, program name, process id and closing newline itself, so callers pass a
// format without a newline. The format attribute on the declaration lets the compiler check the
// arguments.
void replayLog(const char* level, const char* format, ...) {
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tmNow;
  localtime_r(&now, &tmNow);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tmNow);
  std::fprintf(stderr, "%s %s[%d] %s: ", stamp, appName, static_cast<int>(getpid()), level);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

void onStopSignal(int sig) { stopSignal = sig; }

bool agentxConnected = false;

// Called by net-snmp through the callback registered in main. It only sets the flag, which main
// reads after init_snmp to tell a connected subagent from one without a master.
int onAgentxConnected(int, int, void*, void*) {
  agentxConnected = true;
  return 0;
}

void installSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: select returns on a signal
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a socket the other side has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
}

std::string usage() {
  return std::string("usage: ") + appName +
         " --dump FILE --table OID [--table OID ...]\n"
         "                (--listen ADDRESS | --agentx [SOCKET]) [--community NAME]\n"
         "  --dump FILE     the bindings to serve, one \"OID TYPE VALUE\" a line (qsbenchclient dump)\n"
         "  --table OID     one registration at OID, serving the dump's bindings below it\n"
         "  --listen ADDR   standalone SNMPv1/v2c agent, e.g. udp:127.0.0.1:1161\n"
         "  --agentx [SOCK] AgentX subagent of the master at SOCK (default: net-snmp's)\n"
         "  --community N   read-only community of the standalone role (default public)\n"
         "exit codes: 0 stopped on SIGINT/SIGTERM, 2 bad usage or dump, 3 net-snmp failed,\n"
         "            4 cannot listen, 5 cannot reach the AgentX master\n";
}

// Expects *error to be empty on entry, because the result is simply whether it still is. When
// several checks at the end fail, the last message wins.
bool parseOptions(int argc, char** argv, ReplayOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A following word that starts with '-' is taken as the next option, not as a value. So
    // "--agentx --community x" leaves the socket at its default and still reads the community.
    bool hasValue = i + 1 < argc && argv[i + 1][0] != '-';
    if (a == "--help" || a == "-h") {
      std::fputs(usage().c_str(), stdout);
      std::exit(REPLAY_EXIT_OK);
    } else if (a == "--dump" && hasValue) {
      o->dump = argv[++i];
    } else if (a == "--table" && i + 1 < argc) {
      o->tables.push_back(argv[++i]);
    } else if (a == "--listen" && hasValue) {
      o->listen = argv[++i];
    } else if (a == "--agentx") {
      o->subagent = true;
      if (hasValue) o->agentx = argv[++i];
    } else if (a == "--community" && hasValue) {
      o->community = argv[++i];
    } else {
      *error = "unknown option or missing value: " + a;
      return false;
    }
  }
  // The role test compares two booleans: with neither option it is false == false, with both it is
  // true == true, and either way it reports an error. Only one option alone makes the sides
  // differ.
  if (o->dump.empty()) *error = "--dump is needed";
  else if (o->tables.empty()) *error = "at least one --table is needed";
  else if (o->subagent == !o->listen.empty()) *error = "exactly one of --listen and --agentx is needed";
  // The community is pasted into a "rocommunity" configuration line in main, where a blank, quote,
  // backslash or '#' could change how the line is read. Bytes above 127 are refused whether char
  // is signed (they compare below ' ') or unsigned (above '~').
  for (char c : o->community) {
    if (c <= ' ' || c == '"' || c == '#' || c == '\\' || c > '~') *error = "--community: printable, no blanks";
  }
  return error->empty();
}

// Numeric OIDs only: the agent loads no MIB modules.
bool parseOid(const std::string& text, std::vector<oid>* out) {
  // Reads one number per round and steps over the dot after it: ".1.3.6" loses its leading dot and
  // gives {1, 3, 6}, while "1..3" fails because strtoul finds no digits at the second dot.
  out->clear();
  const char* p = text.c_str();
  if (*p == '.') ++p;
  while (*p != '\0') {
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
    // An SNMP sub-identifier has 32 bits, even where oid is a wider type.
    if (end == p || v > 0xFFFFFFFFUL || (*end != '.' && *end != '\0')) return false;
    out->push_back(static_cast<oid>(v));
    p = *end == '.' ? end + 1 : end;
  }
  // BER packs the first two arcs into one, so a name needs at least two.
  return out->size() >= 2 && out->size() <= MAX_OID_LEN;
}

// Looks the type word up in the table, then converts the text by its kind: 0 signed number, 1
// unsigned number, 2 hex octets, 3 OID, 4 no value. Kind 4 matches none of the branches, so the
// text is ignored and the value stays empty. An unknown type word returns false.
bool parseValue(const std::string& type, const std::string& text, ReplayBinding* b) {
  struct { const char* name; u_char type; int kind; } types[] = {
      {"INTEGER", ASN_INTEGER, 0},   {"COUNTER", ASN_COUNTER, 1}, {"GAUGE", ASN_GAUGE, 1},
      {"TIMETICKS", ASN_TIMETICKS, 1}, {"STRING", ASN_OCTET_STR, 2}, {"IPADDRESS", ASN_IPADDRESS, 2},
      {"OPAQUE", ASN_OPAQUE, 2},      {"OID", ASN_OBJECT_ID, 3},   {"NULL", ASN_NULL, 4},
  };
  for (const auto& t : types) {
    if (type != t.name) continue;
    b->type = t.type;
    if (t.kind == 0 || t.kind == 1) {
      char* end = nullptr;
      long v = t.kind == 0 ? std::strtol(text.c_str(), &end, 10) : static_cast<long>(std::strtoul(text.c_str(), &end, 10));
      if (end == text.c_str() || *end != '\0') return false;
      // All numeric types are stored as a whole long, a size snmp_set_var_typed_value accepts for
      // them.
      b->value.resize(sizeof v);
      std::memcpy(b->value.data(), &v, sizeof v);
    } else if (t.kind == 2) {
      // A lone "-" stands for the empty string. readDump splits lines at blanks, so an empty value
      // would otherwise leave the third word missing.
      if (text != "-") {
        if (text.size() % 2 != 0) return false;
        // Two hex digits make one octet: "0a1f" becomes 0x0a, 0x1f. The odd length was refused
        // above, so each pair is complete.
        for (size_t i = 0; i < text.size(); i += 2) {
          char* end = nullptr;
          std::string pair = text.substr(i, 2);
          unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
          if (*end != '\0') return false;
          b->value.push_back(static_cast<u_char>(byte));
        }
      }
    } else if (t.kind == 3) {
      std::vector<oid> value;
      if (!parseOid(text, &value)) return false;
      // The length is in bytes, not arcs: three arcs take 24 bytes where oid has 8.
      b->value.resize(value.size() * sizeof(oid));
      std::memcpy(b->value.data(), value.data(), b->value.size());
    }
    return true;
  }
  return false;
}

// The name must be strictly longer than the root, so the root itself isn't below it. The size test
// also has to come first, since std::equal reads root.size() arcs of the name.
bool below(const std::vector<oid>& name, const std::vector<oid>& root) {
  return name.size() > root.size() && std::equal(root.begin(), root.end(), name.begin());
}

// Arc by arc, with a prefix before its extensions: 1.3 < 1.3.1 < 1.4. The sort in readDump and the
// search in findFrom both rely on this one order.
int compareNames(const std::vector<oid>& a, const oid* b, size_t bLength) {
  return snmp_oid_compare(a.data(), a.size(), b, bLength);
}

// Reads the dump into the tables; every binding must fall into one.
bool readDump(const std::string& path, std::vector<ReplayTable>* tables, size_t* count, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  size_t number = 0;
  *count = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number in a message matches the line in the
    // file.
    ++number;
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string name, type, value;
    ReplayBinding b;
    if (!(words >> name >> type >> value) || !parseOid(name, &b.name) || !parseValue(type, value, &b)) {
      *error = path + ":" + std::to_string(number) + ": not \"OID TYPE VALUE\"";
      return false;
    }
    // The first matching table in command-line order takes the binding. Where one root lies below
    // another, the order of the --table options decides.
    auto t = std::find_if(tables->begin(), tables->end(), [&b](const ReplayTable& t) { return below(b.name, t.root); });
    if (t == tables->end()) {
      *error = path + ":" + std::to_string(number) + ": " + name + " lies in no --table";
      return false;
    }
    t->bindings.push_back(std::move(b));
    ++*count;
  }
  // The dump's lines may come in any order; findFrom's binary search needs them sorted. Equal
  // names are kept: GET then answers one of them and GET-NEXT steps past them all.
  for (ReplayTable& t : *tables) {
    std::sort(t.bindings.begin(), t.bindings.end(), [](const ReplayBinding& x, const ReplayBinding& y) {
      return compareNames(x.name, y.name.data(), y.name.size()) < 0;
    });
  }
  return true;
}

// The first binding at or (strictly) after the name.
const ReplayBinding* findFrom(const ReplayTable* t, const oid* name, size_t length, bool orEqual) {
  // The 0 is a placeholder, as the lambda compares with the captured name instead. With names
  // ending in 1, 3 and 5, asking for 3 gives 3 when orEqual is set and 5 when it isn't; asking for
  // 6 gives null.
  auto it = std::lower_bound(t->bindings.begin(), t->bindings.end(), 0, [&](const ReplayBinding& b, int) {
    int c = compareNames(b.name, name, length);
    return orEqual ? c < 0 : c <= 0;
  });
  return it == t->bindings.end() ? nullptr : &*it;
}

void setValue(netsnmp_variable_list* var, const ReplayBinding* b) {
  snmp_set_var_typed_value(var, b->type, b->value.empty() ? nullptr : b->value.data(), b->value.size());
}

int replayHandler(netsnmp_mib_handler* handler, netsnmp_handler_registration*, netsnmp_agent_request_info* reqinfo,
                  netsnmp_request_info* requests) {
  const ReplayTable* t = static_cast<const ReplayTable*>(handler->myvoid);
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
    // Requests that are already answered must keep their result.
    if (r->processed) continue;
    netsnmp_variable_list* var = r->requestvb;
    if (reqinfo->mode == MODE_GET) {
      const ReplayBinding* b = findFrom(t, var->name, var->name_length, true);
      bool exact = b != nullptr && compareNames(b->name, var->name, var->name_length) == 0;
      // An inclusive request also accepts the next name when its own is absent. The variable is
      // then renamed, so that name and value belong together.
      if (exact || (r->inclusive && b != nullptr)) {
        if (!exact) snmp_set_var_objid(var, b->name.data(), b->name.size());
        setValue(var, b);
      } else {
        netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHINSTANCE);
      }
    } else if (reqinfo->mode == MODE_GETNEXT) {
      // Nothing after the name here: left as it is, net-snmp asks the next
      // registration.
      const ReplayBinding* b = findFrom(t, var->name, var->name_length, r->inclusive != 0);
      if (b == nullptr) continue;
      snmp_set_var_objid(var, b->name.data(), b->name.size());
      setValue(var, b);
    } else if (reqinfo->mode <= MODE_SET_RESERVE2) {
      // Refusing a SET in its reserve phases means nothing has been changed that a later phase
      // would have to undo.
      netsnmp_set_request_error(reqinfo, r, SNMP_ERR_NOTWRITABLE);
    }
  }
  // Failures are marked on the single request, so one bad name doesn't spoil the others in the
  // list.
  return SNMP_ERR_NOERROR;
}

bool registerTable(ReplayTable* t, size_t number) {
  std::string name = "replayTable" + std::to_string(number);
  netsnmp_handler_registration* reg = netsnmp_create_handler_registration(name.c_str(), replayHandler, t->root.data(),
                                                                          t->root.size(), HANDLER_CAN_RONLY);
  if (reg == nullptr) return false;
  // Only the pointer is stored, and replayHandler reads it back from handler->myvoid. The table
  // must outlive the registration.
  reg->handler->myvoid = t;
  return netsnmp_register_handler(reg) == MIB_REGISTERED_OK;
}

}  // namespace

int main(int argc, char** argv) {
  ReplayOptions o;
  std::string error;
  if (!parseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", appName, error.c_str(), usage().c_str());
    return REPLAY_EXIT_USAGE;
  }
  // Nothing of the system's configuration, state or MIB modules: the
  // command line only.
  setenv("MIBS", "", 1);
  // These switches are set before init_agent and init_snmp, which would otherwise act on the
  // defaults.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_ROOT_ACCESS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
  snmp_enable_stderrlog();
  // The leading '-' tells net-snmp to leave the smux module out. The name sits in an array because
  // add_to_init_list takes a non-const char pointer.
  char noSmux[] = "-smux";
  add_to_init_list(noSmux);
  if (o.subagent) {
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    if (!o.agentx.empty()) netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, o.agentx.c_str());
  } else {
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, o.listen.c_str());
  }
  if (o.subagent) {
    // Registered ahead of init_snmp, because the connection is made in there and a later
    // registration would miss the call.
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, onAgentxConnected, nullptr);
  }
  if (init_agent(appName) != 0) {
    replayLog("error", "net-snmp's agent library did not start");
    return REPLAY_EXIT_NETSNMP;
  }
  if (!o.subagent) {
    std::string line = "rocommunity " + o.community + " default";
    // netsnmp_config takes a writable C string, hence the copy with its own terminator. A subagent
    // needs no community, since its master does the access control.
    std::vector<char> l(line.begin(), line.end());
    l.push_back('\0');
    netsnmp_config(l.data());
  }
  // Sized once and never grown: registerTable hands out pointers to the elements, which a
  // reallocation would leave dangling.
  std::vector<ReplayTable> tables(o.tables.size());
  for (size_t i = 0; i < o.tables.size(); ++i) {
    if (!parseOid(o.tables[i], &tables[i].root)) {
      replayLog("error", "--table: a numeric OID expected, not %s", o.tables[i].c_str());
      return REPLAY_EXIT_USAGE;
    }
  }
  size_t bindings = 0;
  if (!readDump(o.dump, &tables, &bindings, &error)) {
    replayLog("error", "%s", error.c_str());
    return REPLAY_EXIT_USAGE;
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].bindings.empty()) continue;  // as the agent walked: nothing there
    if (!registerTable(&tables[i], i + 1)) {
      replayLog("error", "cannot register table %s", o.tables[i].c_str());
      return REPLAY_EXIT_NETSNMP;
    }
  }
  init_snmp(appName);
  // Opens the listening address, which only the standalone role has.
  if (!o.subagent && init_master_agent() != 0) {
    replayLog("error", "cannot listen on %s", o.listen.c_str());
    snmp_shutdown(appName);
    return REPLAY_EXIT_LISTEN;
  }
  // A subagent that reached its master has been told so during init_snmp.
  if (o.subagent && !agentxConnected) {
    replayLog("error", "cannot reach the AgentX master at %s", o.agentx.empty() ? "the default socket" : o.agentx.c_str());
    snmp_shutdown(appName);
    return REPLAY_EXIT_AGENTX;
  }
  // Until here SIGINT and SIGTERM keep the action the process started with, so a start that hangs
  // can still be interrupted.
  installSignals();
  replayLog("info", "serving %zu table(s), %zu bindings, %s %s", o.tables.size(), bindings,
            o.subagent ? "AgentX subagent of" : "listening on",
            o.subagent ? (o.agentx.empty() ? "the default master" : o.agentx.c_str()) : o.listen.c_str());
  while (stopSignal == 0) agent_check_and_process(1);
  // The loop above blocks in agent_check_and_process(1) until there is work. A signal interrupts
  // that wait, and the loop condition then sees stopSignal set.
  replayLog("info", "stopping on %s", stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
  snmp_shutdown(appName);
  return REPLAY_EXIT_OK;
}
