// qsanchor: the yardstick of the end-to-end benchmarks. A small net-snmp
// agent of our own that serves in-process tables of a chosen shape through
// net-snmp's table-data helper (the way a mib2c-generated table agent does),
// standalone on a UDP port or as an AgentX subagent. Walking it measures
// what net-snmp itself costs per binding, so the benchmark script can set
// qssnmpd beside it with the same number of bindings and the same path.
//
// Table k (1-based, in the order of the --table options after the last
// --base) lives at <base>.k, entry <base>.k.1, column c at <base>.k.1.c,
// row r (1..ROWS) at <base>.k.1.c.r. Several --base options make several
// groups of tables, as an agent of several views has. Column types repeat INTEGER, OCTET STRING, Counter32,
// Gauge32, TimeTicks, so that encoding costs resemble a mixed MIB table.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const appName = "qsanchor";
volatile sig_atomic_t stopSignal = 0;

enum AnchorExit { ANCHOR_EXIT_OK = 0, ANCHOR_EXIT_USAGE = 2, ANCHOR_EXIT_NETSNMP = 3, ANCHOR_EXIT_LISTEN = 4,
                  ANCHOR_EXIT_AGENTX = 5 };

struct TableShape {
  unsigned rows;
  unsigned columns;
  std::string base;  // the group's base OID, as given
  unsigned number;   // k within its group
};

struct AnchorOptions {
  std::vector<TableShape> tables;
  std::string listen;       // standalone: net-snmp transport address
  std::string agentx;       // subagent: master socket ("" = the default)
  bool subagent = false;
  std::string community = "public";
};

const char* const defaultBase = ".1.3.6.1.4.1.32473.99";

// One row's values; the text column is made once at start-up, so a GET
// costs what a table of stored values costs.
struct AnchorRow {
  long number;
  unsigned long counter;
  char text[32];
  size_t textLength;
};

void anchorLog(const char* level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void anchorLog(const char* level, const char* format, ...) {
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
  signal(SIGPIPE, SIG_IGN);
}

std::string usage() {
  return std::string("usage: ") + appName +
         " [--base OID] --table ROWSxCOLUMNS [--table ...] [--base OID --table ...]\n"
         "                (--listen ADDRESS | --agentx [SOCKET]) [--community NAME]\n"
         "  --table R x C   one table of R rows and C columns (repeat for more tables)\n"
         "  --listen ADDR   standalone SNMPv1/v2c agent, e.g. udp:127.0.0.1:1161\n"
         "  --agentx [SOCK] AgentX subagent of the master at SOCK (default: net-snmp's)\n"
         "  --community N   read-only community of the standalone role (default public)\n"
         "  --base OID      the following tables go to OID.1, OID.2, ...\n"
         "                  (default .1.3.6.1.4.1.32473.99)\n"
         "exit codes: 0 stopped on SIGINT/SIGTERM, 2 bad usage, 3 net-snmp failed,\n"
         "            4 cannot listen, 5 cannot reach the AgentX master\n";
}

bool parseUnsigned(const char* text, unsigned long max, unsigned* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || v == 0 || v > max) return false;
  *out = static_cast<unsigned>(v);
  return *end == '\0' || *end == 'x';
}

bool parseShape(const char* text, TableShape* shape) {
  const char* x = std::strchr(text, 'x');
  return x != nullptr && parseUnsigned(text, 10000000, &shape->rows) && parseUnsigned(x + 1, 128, &shape->columns) &&
         std::strchr(x + 1, 'x') == nullptr;
}

bool parseOptions(int argc, char** argv, AnchorOptions* o, std::string* error) {
  std::string base = defaultBase;
  unsigned number = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc && argv[i + 1][0] != '-';
    if (a == "--help" || a == "-h") {
      std::fputs(usage().c_str(), stdout);
      std::exit(ANCHOR_EXIT_OK);
    } else if (a == "--table" && hasValue) {
      TableShape s;
      if (!parseShape(argv[++i], &s)) {
        *error = std::string("--table: ROWSxCOLUMNS expected (rows 1-10000000, columns 1-128), not ") + argv[i];
        return false;
      }
      s.base = base;
      s.number = ++number;
      o->tables.push_back(s);
    } else if (a == "--listen" && hasValue) {
      o->listen = argv[++i];
    } else if (a == "--agentx") {
      o->subagent = true;
      if (hasValue) o->agentx = argv[++i];
    } else if (a == "--community" && hasValue) {
      o->community = argv[++i];
    } else if (a == "--base" && i + 1 < argc) {
      base = argv[++i];
      number = 0;
    } else {
      *error = "unknown option or missing value: " + a;
      return false;
    }
  }
  if (o->tables.empty()) *error = "at least one --table is needed";
  else if (o->subagent == !o->listen.empty()) *error = "exactly one of --listen and --agentx is needed";
  for (char c : o->community) {
    if (c <= ' ' || c == '"' || c == '#' || c == '\\' || c > '~') *error = "--community: printable, no blanks";
  }
  return error->empty();
}

int anchorHandler(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* reqinfo,
                  netsnmp_request_info* requests) {
  if (reqinfo->mode != MODE_GET) {
    // Every SET phase is refused: the tables are read-only.
    for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
      if (reqinfo->mode <= MODE_SET_RESERVE2) netsnmp_set_request_error(reqinfo, r, SNMP_ERR_NOTWRITABLE);
    }
    return SNMP_ERR_NOERROR;
  }
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
    if (r->processed) continue;
    AnchorRow* row = static_cast<AnchorRow*>(netsnmp_tdata_extract_entry(r));
    netsnmp_table_request_info* info = netsnmp_extract_table_info(r);
    if (row == nullptr || info == nullptr) {
      netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHINSTANCE);
      continue;
    }
    switch ((info->colnum - 1) % 5) {
      case 0:
        snmp_set_var_typed_integer(r->requestvb, ASN_INTEGER, row->number * 1000 + info->colnum);
        break;
      case 1:
        snmp_set_var_typed_value(r->requestvb, ASN_OCTET_STR, row->text, row->textLength);
        break;
      case 2:
        snmp_set_var_typed_integer(r->requestvb, ASN_COUNTER, row->counter + info->colnum);
        break;
      case 3:
        snmp_set_var_typed_integer(r->requestvb, ASN_GAUGE, row->counter / 3);
        break;
      default:
        snmp_set_var_typed_integer(r->requestvb, ASN_TIMETICKS, (row->counter & 0xFFFFFFF) * 7);
        break;
    }
  }
  return SNMP_ERR_NOERROR;
}

// Registers table k (1-based) of the given shape under base.k; false when
// net-snmp refuses. The rows live until the process ends.
bool registerTable(const std::vector<oid>& base, const TableShape& shape) {
  std::vector<oid> entry(base);
  entry.push_back(shape.number);
  entry.push_back(1);
  std::string name = "anchorTable" + shape.base + "." + std::to_string(shape.number);
  netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
      name.c_str(), anchorHandler, entry.data(), entry.size(), HANDLER_CAN_RONLY);
  netsnmp_tdata* table = netsnmp_tdata_create_table(name.c_str(), 0);
  netsnmp_table_registration_info* info = SNMP_MALLOC_TYPEDEF(netsnmp_table_registration_info);
  if (reg == nullptr || table == nullptr || info == nullptr) return false;
  netsnmp_table_helper_add_indexes(info, ASN_INTEGER, 0);
  info->min_column = 1;
  info->max_column = shape.columns;
  for (unsigned r = 1; r <= shape.rows; ++r) {
    AnchorRow* row = SNMP_MALLOC_TYPEDEF(AnchorRow);
    netsnmp_tdata_row* tr = netsnmp_tdata_create_row();
    if (row == nullptr || tr == nullptr) return false;
    row->number = static_cast<long>(r);
    row->counter = 4000000000UL - r;
    int n = std::snprintf(row->text, sizeof row->text, "anchor row %u", r);
    row->textLength = static_cast<size_t>(n);
    tr->data = row;
    long index = static_cast<long>(r);
    netsnmp_tdata_row_add_index(tr, ASN_INTEGER, &index, sizeof index);
    if (netsnmp_tdata_add_row(table, tr) != SNMPERR_SUCCESS) return false;
  }
  return netsnmp_tdata_register(reg, table, info) == SNMPERR_SUCCESS;
}

// Numeric OIDs only: the anchor loads no MIB modules.
bool parseBase(const std::string& text, std::vector<oid>* out) {
  out->clear();
  const char* p = text.c_str();
  if (*p == '.') ++p;
  while (*p != '\0') {
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, 10);
    if (end == p || v > 0xFFFFFFFFUL || (*end != '.' && *end != '\0')) return false;
    out->push_back(static_cast<oid>(v));
    p = *end == '.' ? end + 1 : end;
  }
  return out->size() >= 2 && out->size() + 4 <= MAX_OID_LEN;
}

}  // namespace

int main(int argc, char** argv) {
  AnchorOptions o;
  std::string error;
  if (!parseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", appName, error.c_str(), usage().c_str());
    return ANCHOR_EXIT_USAGE;
  }
  // Nothing of the system's configuration, state or MIB modules: the
  // command line only.
  setenv("MIBS", "", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_ROOT_ACCESS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
  snmp_enable_stderrlog();
  char noSmux[] = "-smux";
  add_to_init_list(noSmux);
  if (o.subagent) {
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    if (!o.agentx.empty()) netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, o.agentx.c_str());
  } else {
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, o.listen.c_str());
  }
  if (o.subagent) {
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, onAgentxConnected, nullptr);
  }
  if (init_agent(appName) != 0) {
    anchorLog("error", "net-snmp's agent library did not start");
    return ANCHOR_EXIT_NETSNMP;
  }
  if (!o.subagent) {
    std::string line = "rocommunity " + o.community + " default";
    std::vector<char> l(line.begin(), line.end());
    l.push_back('\0');
    netsnmp_config(l.data());
  }
  unsigned long bindings = 0;
  for (const TableShape& t : o.tables) {
    std::vector<oid> base;
    if (!parseBase(t.base, &base)) {
      anchorLog("error", "--base: a numeric OID expected, not %s", t.base.c_str());
      return ANCHOR_EXIT_USAGE;
    }
    if (!registerTable(base, t)) {
      anchorLog("error", "cannot register table %s.%u", t.base.c_str(), t.number);
      return ANCHOR_EXIT_NETSNMP;
    }
    bindings += static_cast<unsigned long>(t.rows) * t.columns;
  }
  init_snmp(appName);
  if (!o.subagent && init_master_agent() != 0) {
    anchorLog("error", "cannot listen on %s", o.listen.c_str());
    snmp_shutdown(appName);
    return ANCHOR_EXIT_LISTEN;
  }
  // A subagent that reached its master has been told so during init_snmp.
  if (o.subagent && !agentxConnected) {
    anchorLog("error", "cannot reach the AgentX master at %s", o.agentx.empty() ? "the default socket" : o.agentx.c_str());
    snmp_shutdown(appName);
    return ANCHOR_EXIT_AGENTX;
  }
  installSignals();
  anchorLog("info", "serving %zu table(s), %lu bindings, %s %s", o.tables.size(), bindings,
            o.subagent ? "AgentX subagent of" : "listening on",
            o.subagent ? (o.agentx.empty() ? "the default master" : o.agentx.c_str()) : o.listen.c_str());
  while (stopSignal == 0) agent_check_and_process(1);
  anchorLog("info", "stopping on %s", stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
  snmp_shutdown(appName);
  return ANCHOR_EXIT_OK;
}
