// qssnmpd --check (see startup_check.h).
//
// The agent's own checks (its registry key, the client environment, the
// installation, the configuration file, the server's shared memory) are the
// library's qsStartupCheck, which reads what the start-up reads the way it
// reads it. The host adds what only it knows or the library does not look
// at before it runs: its own environment, whether the library loads, the
// SQL hosts entry and the catalog it leads to (read through the library's
// exported registry functions), and the AgentX socket or the listening
// address. Nothing is created, nothing is written, and the library's
// start-up is not run.
#include "startup_check.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sqlite3.h>

#include "agentx_probe.h"
#include "extension_library.h"
#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"

namespace {

typedef LONG (*GetEnvFn)(HKEY, const char*, char*, DWORD*);
typedef LONG (*SqlHostsExFn)(const char*, int, int, DWORD, VltrSqlHostsRecord*);
typedef int (*StartupCheckFn)(int, char*, size_t, char*, size_t);

struct CheckRun {
  int failed = 0;
  void line(const char* name, bool ok, const std::string& text) {
    if (ok) {
      std::printf("%s: ok%s%s%s\n", name, text.empty() ? "" : " (", text.c_str(), text.empty() ? "" : ")");
    } else {
      std::printf("%s: FAILED: %s\n", name, text.c_str());
      ++failed;
    }
    std::fflush(stdout);
  }
};

std::string errnoText(int err) { return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")"; }

std::string accountText(void) {
  struct passwd* pw = getpwuid(geteuid());
  return pw != nullptr ? std::string(pw->pw_name) : "uid " + std::to_string(geteuid());
}

std::string ownerText(const struct stat& st) {
  struct passwd* pw = getpwuid(st.st_uid);
  struct group* gr = getgrgid(st.st_gid);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string(pw != nullptr ? pw->pw_name : std::to_string(st.st_uid)) + ":" +
         (gr != nullptr ? gr->gr_name : std::to_string(st.st_gid)) + " mode " + mode;
}

// A regular file the account can read, or why not.
bool readableFile(const std::string& path, std::string* cause) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *cause = path + ": " + errnoText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *cause = path + ": not a regular file";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    *cause = path + ": " + errnoText(errno) + " for " + accountText() + " (file is " + ownerText(st) + ")";
    return false;
  }
  return true;
}

std::string clientValue(GetEnvFn getEnv, const char* name) {
  char buf[4096];
  DWORD size = sizeof buf;
  if (getEnv == nullptr || getEnv(HKEY_LOCAL_MACHINE, name, buf, &size) != 0) return "";
  buf[sizeof buf - 1] = '\0';
  return buf;
}

// The host's own VELTRANODIR: the library reads its message catalogue and
// the configuration template from there.
void checkEnvironment(CheckRun* run) {
  std::string error;
  const char* dir = std::getenv("VELTRANODIR");
  if (!qsCheckInstallDir(dir, &error)) {
    run->line("environment", false, error);
    return;
  }
  std::string cause;
  std::string install = dir;
  if (!readableFile(install + "/etc/qsconfig.std", &cause) || !readableFile(install + "/msg/qestra.msg", &cause)) {
    run->line("environment", false, "VELTRANODIR " + install + " is no installation of the server: " + cause);
    return;
  }
  const char* prefix = std::getenv("QS_IPC_PREFIX");
  run->line("environment", true,
            std::string("VELTRANODIR ") + dir + ", QS_IPC_PREFIX " + (prefix != nullptr ? prefix : "qs (default)"));
}

// The agent's checks, as the library runs them.
void checkAgent(CheckRun* run, StartupCheckFn check) {
  if (check == nullptr) {
    run->line("agent", false, "the library has no qsStartupCheck: not checked");
    return;
  }
  char name[64], text[1024];
  int ok = 0;
  for (int i = 0; (ok = check(i, name, sizeof name, text, sizeof text)) >= 0; ++i) run->line(name, ok == 1, text);
}

// The SQL hosts entry, the data directory it names and the catalog there.
void checkCatalog(CheckRun* run, GetEnvFn getEnv, SqlHostsExFn sqlHosts) {
  std::string server = clientValue(getEnv, "VELTRANOSERVER");
  std::string hostsMachine = clientValue(getEnv, "VELTRANOSQLHOSTS");
  if (sqlHosts == nullptr || server.empty()) {
    run->line("SQL hosts entry", false, "not checked: no server name in the client environment");
    return;
  }
  VltrSqlHostsRecord rec;
  std::memset(&rec, 0, sizeof rec);
  std::snprintf(rec.serverName, sizeof rec.serverName, "%s", server.c_str());
  bool ok = server.size() < sizeof rec.serverName &&
            sqlHosts(hostsMachine.c_str(), VLTRREG_READ, VLTRREG_KEY_SQLHOSTS, 1, &rec) == VLTRREG_OK &&
            rec.protocol[0] != '\0';
  std::string options(rec.options);
  std::string dataDir;
  size_t at = options.find("datadir=");
  if (at != std::string::npos && (at == 0 || options[at - 1] == ',')) {
    dataDir = options.substr(at + 8);
    dataDir = dataDir.substr(0, dataDir.find(','));
  }
  run->line("SQL hosts entry", ok && !dataDir.empty(),
            !ok ? "no SQL hosts entry for server " + server + " (machine " + hostsMachine + ")"
                : dataDir.empty() ? "the entry of " + server + " names no data directory (datadir=PATH in OPTIONS)"
                                  : "protocol " + std::string(rec.protocol) + ", data directory " + dataDir);
  if (!ok || dataDir.empty()) return;
  std::string cause;
  std::string catalog = dataDir + "/sysmaster.db";
  bool reachable = readableFile(catalog, &cause);
  if (reachable) {
    sqlite3* db = nullptr;
    std::string uri = "file:" + catalog + "?mode=ro";
    reachable = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!reachable) cause = catalog + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
  }
  run->line("catalog", reachable, reachable ? catalog : cause);
}

}  // namespace

int qsRunStartupChecks(const HostOptions& options) {
  CheckRun run;
  checkEnvironment(&run);

  std::string libraryPath = options.library.empty() ? qsDefaultLibraryPath() : options.library;
  ExtensionLibrary library;
  std::string error;
  bool loaded = qsLoadExtensionLibrary(libraryPath, &library, &error);
  run.line("library", loaded, loaded ? libraryPath : error);
  void* module = loaded ? library.module : nullptr;
  checkAgent(&run, module != nullptr ? reinterpret_cast<StartupCheckFn>(dlsym(module, "qsStartupCheck")) : nullptr);
  checkCatalog(&run, module != nullptr ? reinterpret_cast<GetEnvFn>(dlsym(module, "VltrRegGetEnv")) : nullptr,
               module != nullptr ? reinterpret_cast<SqlHostsExFn>(dlsym(module, "VltrRegSqlHostsEx")) : nullptr);

  if (options.role == HOST_ROLE_STANDALONE) {
    // udp:HOST:PORT as normalised by the option parser.
    std::string rest = options.listen.substr(options.listen.find(':') + 1);
    size_t colon = rest.rfind(':');
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(rest.c_str() + colon + 1)));
    if (colon == std::string::npos || inet_pton(AF_INET, rest.substr(0, colon).c_str(), &addr.sin_addr) != 1) {
      run.line("listening address", true, options.listen + " (not an IPv4 address: not probed)");
    } else {
      int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      bool ok = fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0;
      int err = errno;
      if (fd >= 0) close(fd);
      run.line("listening address", ok, ok ? options.listen : options.listen + ": " + errnoText(err));
    }
  } else {
    std::string cause;
    bool ok = qsProbeAgentxSocket(options.agentxSocket, &cause);
    run.line("AgentX socket", ok, qsAgentxSocketPath(options.agentxSocket) + (ok ? "" : ": " + cause));
  }
  return run.failed;
}
