/*
** qssnmpd's command line: which library to load, which role to play and the
** role's settings. Parsing never exits; the caller prints and decides.
*/
#ifndef QS_QSSNMPD_HOST_OPTIONS_H
#define QS_QSSNMPD_HOST_OPTIONS_H

#include <string>
#include <vector>

enum HostRole { HOST_ROLE_NONE, HOST_ROLE_AGENTX, HOST_ROLE_STANDALONE };

/* Exit codes, also listed by --help. */
enum HostExit {
  HOST_EXIT_OK = 0,
  HOST_EXIT_USAGE = 1,        /* bad command line */
  HOST_EXIT_ENVIRONMENT = 2,  /* VELTRANODIR missing or not a readable directory */
  HOST_EXIT_LIBRARY = 3,      /* the library cannot be loaded or lacks an entry point */
  HOST_EXIT_INIT_REFUSED = 4, /* SnmpExtensionInit returned FALSE */
  HOST_EXIT_LISTEN = 5,       /* the listening address cannot be opened (port in use) */
  HOST_EXIT_AGENTX = 6,       /* the AgentX master cannot be reached */
  HOST_EXIT_NETSNMP = 7,      /* net-snmp refused a setting */
  HOST_EXIT_DUPLICATE = 8,    /* the AgentX master already has our views from another agent */
  HOST_EXIT_CHECK = 9,        /* --check: at least one check failed */
};

/* A receiver of the standalone role's traps. */
struct TrapSink {
  std::string address; /* HOST:PORT */
  bool v1 = false;     /* SNMPv1 Trap-PDU instead of SNMPv2c */
};

struct HostOptions {
  bool help = false;
  bool version = false;       /* --version: print it and stop */
  bool check = false;         /* --check: run the start-up checks and stop */
  std::string library;        /* empty: beside the program, then ../lib */
  HostRole role = HOST_ROLE_NONE;
  std::string agentxSocket;   /* empty: net-snmp's default master socket */
  std::string listen;         /* net-snmp transport address, e.g. udp:127.0.0.1:1161 */
  std::string community = "public";
  std::vector<TrapSink> trapSinks; /* standalone role only; none: no traps */
  int pingInterval = 5;       /* seconds between AgentX pings and reconnection attempts */
  int answerTimeout = -1;     /* seconds a request may wait for the library; 0 waits; -1 role default */
  bool loadMibs = false;      /* let net-snmp load its MIB modules (MIBS, MIBDIRS) */
};

/* Parses argv into options. Returns true on success; on failure error holds
** a one-line message. The community default comes from QSSNMPD_COMMUNITY
** when that is set. */
bool qsParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error);

/* Checks VELTRANODIR (the value of the environment variable, or null): it
** must name a directory the process can read and search. Returns true when
** it does; otherwise error holds one line saying what is wrong. */
bool qsCheckInstallDir(const char* dir, std::string* error);

/* net-snmp loads its default MIB modules at start-up unless told otherwise,
** and every module it cannot find costs log lines; the host names nothing by
** MIB. Unless the operator asked for loading (--load-mibs), this sets an
** empty MIB list and directory path for the process. Call before net-snmp
** initialises. */
void qsApplyMibLoading(const HostOptions& options);

/* The --help text. */
std::string qsHostUsage(const char* program);

#endif
