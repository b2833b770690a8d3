// The connection and the current database: CONNECT TO DEFAULT through the
// server's SQL hosts entry, DISCONNECT, DATABASE, CLOSE DATABASE, COMMIT.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/esql/esql_internal.h"
#include "reglib/vltrreg.h"

QsSqlca qsSqlca = {0, 0, {0}};
QsSqlConnection qsSqlConn;

namespace {

// Catalog reads wait this long for a server that is writing a catalog.
const int kBusyTimeoutMs = 250;

// The network protocols a SQL hosts entry may name.
const char* const kProtocols[] = {"qssoctcp", "qstlitcp", "qsipcshm", "qsipcstr", "qsipcnmp"};

// While it accepts connections the server keeps its process id in this file
// of its data directory.
const char kListenerFile[] = ".server.pid";

bool qsSqlKnownProtocol(const char* protocol) {
  for (const char* p : kProtocols)
    if (strcmp(p, protocol) == 0) return true;
  return false;
}

// The value of "datadir=" in a comma-separated OPTIONS text, "" when absent.
std::string qsSqlDataDirOption(const char* options) {
  const char* p = options;
  while (*p != '\0') {
    const char* end = strchr(p, ',');
    size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    if (n > 8 && strncmp(p, "datadir=", 8) == 0) return std::string(p + 8, n - 8);
    if (end == nullptr) break;
    p = end + 1;
  }
  return "";
}

bool qsSqlServerRunning(const std::string& dataDir) {
  std::string path = dataDir + "/" + kListenerFile;
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  long pid = 0;
  int n = fscanf(f, "%ld", &pid);
  fclose(f);
  if (n != 1 || pid <= 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool qsSqlIsIdentifier(const char* name) {
  size_t n = strlen(name);
  if (n == 0 || n > 128) return false;
  if (!(isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (size_t i = 1; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!(isalnum(c) || c == '_' || c == '$')) return false;
  }
  return true;
}

}  // namespace

int qsSqlSet(int code, const char* parameter, int isamError) {
  qsSqlca.sqlcode = code;
  qsSqlca.isamError = isamError;
  if (parameter == nullptr || parameter[0] == '\0')
    qsSqlca.errorParameter[0] = '\0';  // most steps succeed: no formatting for them
  else
    snprintf(qsSqlca.errorParameter, sizeof qsSqlca.errorParameter, "%s", parameter);
  return code;
}

namespace {

// The checks every DATABASE makes of the file before the engine reads it:
// 0 with its status in *st, or the SQLCODE set.
int qsSqlCheckCatalogFile(const std::string& name, const std::string& path, struct stat* st) {
  if (lstat(path.c_str(), st) != 0) {
    int e = errno;
    return qsSqlSet(e == ENOENT ? QS_SQL_DATABASE_NOT_FOUND : QS_SQL_DATABASE_OPEN_FAILED, name.c_str(), e);
  }
  // Only a plain file of the data directory: a link could lead elsewhere.
  if (!S_ISREG(st->st_mode))
    return qsSqlSet(QS_SQL_DATABASE_OPEN_FAILED, name.c_str(), S_ISLNK(st->st_mode) ? ELOOP : EINVAL);
  if (access(path.c_str(), R_OK) != 0) return qsSqlSet(QS_SQL_DATABASE_OPEN_FAILED, name.c_str(), errno);
  return 0;
}

bool qsSqlSameFile(const QsSqlHandle& h, const std::string& path, const struct stat& st) {
  return h.db != nullptr && h.path == path && h.device == st.st_dev && h.inode == st.st_ino && h.size == st.st_size &&
         h.modified.tv_sec == st.st_mtim.tv_sec && h.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// Reads the schema of h's file, as an opening does: waits for a writer's
// lock as long as the busy timeout allows. 0, or the SQLCODE set.
int qsSqlReadSchema(QsSqlHandle& h) {
  int rc = sqlite3_step(h.check);
  sqlite3_reset(h.check);
  return rc == SQLITE_ROW ? 0 : qsSqlSet(QS_SQL_DATABASE_OPEN_FAILED, h.name.c_str(), 0);
}

// Opens path read-only into h, whose file has the status st.
int qsSqlOpenCheckedFile(const std::string& name, const std::string& path, const struct stat& st, QsSqlHandle& h) {
  qsSqlCloseHandle(h);
  qsSqlConn.catalogOpens++;
  int rc = sqlite3_open_v2(path.c_str(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(h.db, kBusyTimeoutMs);
    rc = sqlite3_prepare_v2(h.db, "SELECT count(*) FROM sqlite_master", -1, &h.check, nullptr);
  }
  h.name = name;
  h.path = path;
  if (rc != SQLITE_OK || qsSqlReadSchema(h) != 0) {
    qsSqlCloseHandle(h);
    return qsSqlSet(QS_SQL_DATABASE_OPEN_FAILED, name.c_str(), 0);
  }
  h.device = st.st_dev;
  h.inode = st.st_ino;
  h.modified = st.st_mtim;
  h.size = st.st_size;
  return 0;
}

}  // namespace

void qsSqlCloseHandle(QsSqlHandle& h) {
  for (auto& s : h.idle) sqlite3_finalize(s.second);
  sqlite3_finalize(h.check);
  sqlite3_close(h.db);
  h = QsSqlHandle();
}

int qsSqlOpenCatalogFile(const std::string& name, QsSqlHandle& h) {
  std::string path = qsSqlConn.dataDir + "/" + name + ".db";
  struct stat st;
  if (qsSqlCheckCatalogFile(name, path, &st) != 0) {
    qsSqlCloseHandle(h);
    return qsSqlca.sqlcode;
  }
  return qsSqlOpenCheckedFile(name, path, st, h);
}

extern "C" int qsSqlConnectDefault(void) {
  if (qsSqlConn.connected) return qsSqlSet(QS_SQL_ALREADY_CONNECTED, qsSqlConn.server.c_str());
  const char* server = getenv("VELTRANOSERVER");
  if (server == nullptr || server[0] == '\0') return qsSqlSet(QS_SQL_NO_SERVER_NAME);
  VltrSqlHostsRecord rec;
  memset(&rec, 0, sizeof rec);
  if (strlen(server) >= sizeof rec.serverName) return qsSqlSet(QS_SQL_NO_SQLHOSTS_ENTRY, server);
  snprintf(rec.serverName, sizeof rec.serverName, "%s", server);
  const char* machine = getenv("VELTRANOSQLHOSTS");
  if (VltrRegSqlHostsEx(machine, VLTRREG_READ, VLTRREG_KEY_SQLHOSTS, 1, &rec) != VLTRREG_OK || rec.protocol[0] == '\0')
    return qsSqlSet(QS_SQL_NO_SQLHOSTS_ENTRY, server);
  if (!qsSqlKnownProtocol(rec.protocol)) return qsSqlSet(QS_SQL_UNKNOWN_PROTOCOL, rec.protocol);
  std::string dataDir = qsSqlDataDirOption(rec.options);
  if (dataDir.empty() || dataDir[0] != '/') return qsSqlSet(QS_SQL_NO_DATA_DIRECTORY, server);
  if (!qsSqlServerRunning(dataDir)) return qsSqlSet(QS_SQL_SERVER_NOT_RUNNING, server);
  qsSqlConn.connected = true;
  qsSqlConn.server = server;
  qsSqlConn.dataDir = dataDir;
  return qsSqlSet(0);
}

extern "C" int qsSqlDisconnectCurrent(void) {
  if (!qsSqlConn.connected) return qsSqlSet(QS_SQL_NOT_CONNECTED);
  qsSqlCloseDatabase();
  qsSqlCloseHandle(qsSqlConn.kept);
  qsSqlConn.connected = false;
  qsSqlConn.server.clear();
  qsSqlConn.dataDir.clear();
  return qsSqlSet(0);
}

extern "C" int qsSqlDatabase(const char* name) {
  if (!qsSqlConn.connected) return qsSqlSet(QS_SQL_NOT_CONNECTED);
  if (name == nullptr) return qsSqlSet(QS_SQL_BAD_DATABASE_NAME);
  if (!qsSqlIsIdentifier(name)) return qsSqlSet(QS_SQL_BAD_DATABASE_NAME, name);
  if (qsSqlConn.current.db != nullptr) qsSqlCloseDatabase();
  QsSqlHandle& kept = qsSqlConn.kept;
  std::string path = qsSqlConn.dataDir + "/" + name + ".db";
  struct stat st;
  if (qsSqlCheckCatalogFile(name, path, &st) != 0) {
    if (kept.name == name) qsSqlCloseHandle(kept);
    return qsSqlca.sqlcode;
  }
  if (qsSqlSameFile(kept, path, st)) {
    // The file the kept connection reads, unchanged: its schema and
    // statements still hold. Reading the schema again waits for a writer as
    // an opening would.
    if (qsSqlReadSchema(kept) != 0) {
      qsSqlCloseHandle(kept);
      return qsSqlca.sqlcode;
    }
    qsSqlConn.current = std::move(kept);
    kept = QsSqlHandle();
  } else if (qsSqlOpenCheckedFile(name, path, st, qsSqlConn.current) != 0) {
    return qsSqlca.sqlcode;
  }
  qsSqlConn.logging = -1;
  return qsSqlSet(0);
}

extern "C" int qsSqlCloseDatabase(void) {
  if (qsSqlConn.current.db == nullptr) return qsSqlSet(QS_SQL_NO_CURRENT_DATABASE);
  qsSqlFreeStatements();
  // Kept for the next DATABASE of the same name; the one kept before goes.
  qsSqlCloseHandle(qsSqlConn.kept);
  qsSqlConn.kept = std::move(qsSqlConn.current);
  qsSqlConn.current = QsSqlHandle();
  qsSqlConn.logging = -1;
  return qsSqlSet(0);
}

extern "C" int qsSqlCommitWork(void) {
  if (qsSqlConn.current.db == nullptr) return qsSqlSet(QS_SQL_NO_CURRENT_DATABASE);
  return qsSqlSet(0);
}

extern "C" const char* qsSqlCurrentServer(void) { return qsSqlConn.server.c_str(); }
extern "C" const char* qsSqlCurrentDatabase(void) { return qsSqlConn.current.name.c_str(); }
