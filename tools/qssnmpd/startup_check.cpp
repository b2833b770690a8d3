// qssnmpd --check (see startup_check.h).
//
// The checks read what the library reads, the way it reads it: the client
// environment and the SQL hosts entry through the library's own exported
// registry functions, the agent's key through the registry layer, the
// server's memory under the names the library opens. Nothing is created,
// nothing is written, and the library's start-up is not run.
#include "startup_check.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sqlite3.h>

#include "agentx_probe.h"
#include "extension_library.h"
#include "platform/registry/registry.h"
#include "reglib/vltrreg.h"

namespace {

const char* const kAgentKey = "SOFTWARE\\Veltrano\\QsSnmpSubagent\\CurrentVersion\\Environment";
const char* const kClientKey = "HKLM\\SOFTWARE\\Veltrano\\Qestra\\CurrentVersion\\Environment";
const int kFirstPieceKey = 0x52564801;  // first piece of server 0; + number * 65536

typedef LONG (*GetEnvFn)(HKEY, const char*, char*, DWORD*);
typedef LONG (*SqlHostsExFn)(const char*, int, int, DWORD, VltrSqlHostsRecord*);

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

// The design's paths use backslashes; the file layer reads them as slashes.
std::string slashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// SERVERNUM of a configuration file: "NAME VALUE" lines, '#' comments.
bool configServerNumber(const std::string& path, int* number, std::string* cause) {
  std::ifstream in(path);
  std::string line;
  *number = 0;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    char name[64], value[64];
    if (std::sscanf(line.c_str(), "%63s %63s", name, value) != 2 || std::strcmp(name, "SERVERNUM") != 0) continue;
    char* end = nullptr;
    long v = std::strtol(value, &end, 10);
    if (*end != '\0' || v < 0 || v > 255) {
      *cause = path + ": SERVERNUM " + value + " is not a number from 0 to 255";
      return false;
    }
    *number = static_cast<int>(v);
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

void checkEnvironment(CheckRun* run) {
  std::string error;
  const char* dir = std::getenv("VELTRANODIR");
  if (!qsCheckInstallDir(dir, &error)) {
    run->line("environment", false, error);
    return;
  }
  const char* prefix = std::getenv("QS_IPC_PREFIX");
  run->line("environment", true,
            std::string("VELTRANODIR=") + dir + ", QS_IPC_PREFIX=" + (prefix != nullptr ? prefix : "qs (default)"));
  std::string cause;
  std::string install = dir;
  bool ok = readableFile(install + "/etc/qsconfig.std", &cause) && readableFile(install + "/msg/qestra.msg", &cause);
  run->line("installation directory", ok, ok ? install : cause + " (not a server installation?)");
}

// The agent's own key: optional (defaults apply), but a LOGDIR that is not
// text is ignored by the agent, which is worth knowing.
void checkAgentKey(CheckRun* run) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAgentKey, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    run->line("agent registry key", rc == ERROR_FILE_NOT_FOUND,
              rc == ERROR_FILE_NOT_FOUND
                  ? std::string("HKLM\\") + kAgentKey + " absent: LOGDIR, DEBUG_LEVEL, REFRESH_TIME, LINGER_TIME default"
                  : std::string("HKLM\\") + kAgentKey + ": registry error " + std::to_string(rc) + " (store " +
                        (std::getenv("QS_REGISTRY") != nullptr ? std::getenv("QS_REGISTRY") : "/var/lib/qssnmp/machine.db") +
                        ")");
    return;
  }
  DWORD type = 0;
  char buf[1024];
  DWORD size = sizeof buf;
  rc = RegQueryValueExA(key, "LOGDIR", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
    run->line("agent registry key", false, std::string("HKLM\\") + kAgentKey + "\\LOGDIR is not text (type " +
                                               std::to_string(type) + "): write it as REG_SZ");
    return;
  }
  if (rc == ERROR_SUCCESS) {
    buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
    run->line("agent registry key", true, std::string("LOGDIR=") + buf);
  } else {
    run->line("agent registry key", true, "LOGDIR not set: the default log directory");
  }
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
  GetEnvFn getEnv = loaded ? reinterpret_cast<GetEnvFn>(dlsym(library.module, "VltrRegGetEnv")) : nullptr;
  SqlHostsExFn sqlHosts = loaded ? reinterpret_cast<SqlHostsExFn>(dlsym(library.module, "VltrRegSqlHostsEx")) : nullptr;

  checkAgentKey(&run);

  // The client environment the agent cannot start without.
  const char* const required[] = {"VELTRANOSERVER", "VELTRANODIR", "QSCONFIG", "VELTRANOSQLHOSTS"};
  std::string missing, server, installDir, configName, hostsMachine;
  for (const char* name : required) {
    std::string v = clientValue(getEnv, name);
    if (v.empty()) missing += std::string(missing.empty() ? "" : ", ") + name;
    if (std::strcmp(name, "VELTRANOSERVER") == 0) server = v;
    if (std::strcmp(name, "VELTRANODIR") == 0) installDir = v;
    if (std::strcmp(name, "QSCONFIG") == 0) configName = v;
    if (std::strcmp(name, "VELTRANOSQLHOSTS") == 0) hostsMachine = v;
  }
  bool envOk = getEnv != nullptr && missing.empty();
  run.line("registry values", envOk,
           envOk ? "VELTRANOSERVER=" + server + ", VELTRANODIR=" + installDir + ", QSCONFIG=" + configName
                 : getEnv == nullptr ? std::string("the library could not be loaded to read them")
                                     : "missing in " + std::string(kClientKey) + ": " + missing +
                                           " (qssim run --register, or qsreg import, writes them)");

  int serverNumber = 0;
  if (envOk) {
    std::string cause;
    std::string path = slashes(installDir) + "/etc/" + configName;
    bool ok = configName.find('/') == std::string::npos && configName.find('\\') == std::string::npos &&
              configName != ".." && configName != ".";
    if (!ok) cause = "QSCONFIG " + configName + " is not a file name inside etc/";
    ok = ok && readableFile(path, &cause) && configServerNumber(path, &serverNumber, &cause);
    run.line("configuration file", ok, ok ? path + ", SERVERNUM " + std::to_string(serverNumber) : cause);
  } else {
    run.line("configuration file", false, "not checked: the registry values are missing");
  }

  // The first piece of the server's memory, under the name the agent opens.
  {
    const char* prefix = std::getenv("QS_IPC_PREFIX");
    char name[128];
    std::snprintf(name, sizeof name, "/%s.T%d", prefix != nullptr && *prefix != '\0' ? prefix : "qs",
                  kFirstPieceKey + serverNumber * 65536);
    int fd = shm_open(name, O_RDONLY, 0);
    struct stat st;
    if (fd >= 0) {
      fstat(fd, &st);
      close(fd);
      run.line("shared memory", true, std::string(name) + ", " + ownerText(st));
    } else if (errno == ENOENT) {
      run.line("shared memory", false, std::string(name) + " does not exist: the server is not running (or another "
                                       "QS_IPC_PREFIX or SERVERNUM)");
    } else {
      int err = errno;
      std::string path = std::string("/dev/shm") + name;
      std::string owner = stat(path.c_str(), &st) == 0 ? " (object is " + ownerText(st) + ")" : "";
      struct group* gr = stat(path.c_str(), &st) == 0 ? getgrgid(st.st_gid) : nullptr;
      run.line("shared memory", false,
               std::string(name) + ": read access refused to " + accountText() + ": " + errnoText(err) + owner +
                   "; add the account to group " + (gr != nullptr ? gr->gr_name : "of the server"));
    }
  }

  // The SQL hosts entry, the data directory it names and the catalog there.
  if (envOk && sqlHosts != nullptr) {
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
    run.line("SQL hosts entry", ok && !dataDir.empty(),
             !ok ? "no SQL hosts entry for server " + server + " (machine " + hostsMachine + ")"
                 : dataDir.empty() ? "the entry of " + server + " names no data directory (datadir=PATH in OPTIONS)"
                                   : "protocol " + std::string(rec.protocol) + ", data directory " + dataDir);
    if (ok && !dataDir.empty()) {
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
      run.line("catalog", reachable, reachable ? catalog : cause);
    }
  } else {
    run.line("SQL hosts entry", false, "not checked: the registry values are missing");
  }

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
