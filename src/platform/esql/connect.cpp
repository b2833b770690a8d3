// The connection and the current database: CONNECT TO DEFAULT through the
// server's SQL hosts entry, DISCONNECT, DATABASE, CLOSE DATABASE, COMMIT.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/esql/data_file.h"
#include "platform/esql/esql_internal.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "reglib/vltrreg.h"

QsSqlca qsSqlca = {0, 0, {0}, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 0};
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
  long pid = qsSqlReadListenerPid(dataDir + "/" + kListenerFile);
  return pid > 0 && !qsProcessGone(pid);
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
  memset(qsSqlca.sqlwarn, ' ', sizeof qsSqlca.sqlwarn);
  qsSqlca.firstCut = 0;
  if (parameter == nullptr || parameter[0] == '\0')
    qsSqlca.errorParameter[0] = '\0';  // most steps succeed: no formatting for them
  else
    snprintf(qsSqlca.errorParameter, sizeof qsSqlca.errorParameter, "%s", parameter);
  return code;
}

namespace {

// A catalog file, opened and checked into *file: 0, or -1 with the SQLCODE
// set.
int qsSqlCheckCatalogFile(const std::string& name, const std::string& path, QsSqlDataFile* file) {
  int e = qsSqlOpenDataFile(qsSqlConn.dataDir, path, file);
  if (e == 0) return 0;
  qsSqlSet(e == ENOENT ? QS_SQL_DATABASE_NOT_FOUND : QS_SQL_DATABASE_OPEN_FAILED, name.c_str(), e);
  return -1;
}

bool qsSqlSameFile(const QsSqlHandle& h, const std::string& path, const QsSqlDataFile& file) {
  return h.db != nullptr && h.path == path && qsSameFileVersion(&h.file.version, &file.version);
}

// Reads the schema of h's file, as an opening does: waits for a writer's
// lock as long as the busy timeout allows. 0, or the SQLCODE set.
int qsSqlReadSchema(QsSqlHandle& h) {
  int rc = sqlite3_step(h.check);
  sqlite3_reset(h.check);
  return rc == SQLITE_ROW ? 0 : qsSqlSet(QS_SQL_DATABASE_OPEN_FAILED, h.name.c_str(), 0);
}

// Opens the checked file read-only into h; h owns the file from here on,
// also on failure.
int qsSqlOpenCheckedFile(const std::string& name, const std::string& path, const QsSqlDataFile& file,
                         QsSqlHandle& h) {
  qsSqlCloseHandle(h);
  h.file = file;
  qsSqlConn.catalogOpens++;
  int rc = qsSqlEngineOpen(h.file, path, &h.db);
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
  return 0;
}

}  // namespace

void qsSqlCloseHandle(QsSqlHandle& h) {
  for (auto& s : h.idle) sqlite3_finalize(s.second);
  sqlite3_finalize(h.check);
  sqlite3_close(h.db);
  qsSqlCloseDataFile(&h.file);
  h = QsSqlHandle();
}

int qsSqlOpenCatalogFile(const std::string& name, QsSqlHandle& h) {
  std::string path = qsSqlConn.dataDir + "/" + name + ".db";
  QsSqlDataFile file;
  if (qsSqlCheckCatalogFile(name, path, &file) != 0) {
    qsSqlCloseHandle(h);
    return qsSqlca.sqlcode;
  }
  return qsSqlOpenCheckedFile(name, path, file, h);
}

extern "C" int qsSqlConnectDefault(void) {
  if (qsSqlConn.connected) return qsSqlSet(QS_SQL_ALREADY_CONNECTED, qsSqlConn.server.c_str());
  const char* server = getenv("VELTRANOSERVER");
  if (server == nullptr || server[0] == '\0') return qsSqlSet(QS_SQL_NO_SERVER_NAME);
  VltrSqlHostsRecord rec;
  memset(&rec, 0, sizeof rec);
  if (strlen(server) >= sizeof rec.serverName) return qsSqlSet(QS_SQL_SERVER_NAME_TOO_LONG, server);
  snprintf(rec.serverName, sizeof rec.serverName, "%s", server);
  const char* machine = getenv("VELTRANOSQLHOSTS");
  // An entry with a value that does not fit its field is there, and says
  // so, rather than passing for a missing entry.
  LONG rc = VltrRegSqlHostsEx(machine, VLTRREG_READ, VLTRREG_KEY_SQLHOSTS, 1, &rec);
  if (rc == ERROR_MORE_DATA) return qsSqlSet(QS_SQL_SQLHOSTS_TOO_LONG, server);
  if (rc != VLTRREG_OK || rec.protocol[0] == '\0') return qsSqlSet(QS_SQL_NO_SQLHOSTS_ENTRY, server);
  if (!qsSqlKnownProtocol(rec.protocol)) return qsSqlSet(QS_SQL_UNKNOWN_PROTOCOL, rec.protocol);
  std::string dataDir = qsSqlDataDirOption(rec.options);
  if (!qsIsAbsolutePath(dataDir.c_str())) return qsSqlSet(QS_SQL_NO_DATA_DIRECTORY, server);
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
  QsSqlDataFile file;
  if (qsSqlCheckCatalogFile(name, path, &file) != 0) {
    if (kept.name == name) qsSqlCloseHandle(kept);
    return qsSqlca.sqlcode;
  }
  if (qsSqlSameFile(kept, path, file)) {
    qsSqlCloseDataFile(&file);
    // The file the kept connection reads, unchanged: its schema and
    // statements still hold. Reading the schema again waits for a writer as
    // an opening would.
    if (qsSqlReadSchema(kept) != 0) {
      qsSqlCloseHandle(kept);
      return qsSqlca.sqlcode;
    }
    qsSqlConn.current = std::move(kept);
    kept = QsSqlHandle();
  } else if (qsSqlOpenCheckedFile(name, path, file, qsSqlConn.current) != 0) {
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
