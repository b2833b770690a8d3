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

QsSqlca qsSqlca = {0, 0, {0}, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};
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

// Opens a file of the data directory for reading without following a link
// and without waiting (a FIFO or a device at the name answers at once), and
// checks the descriptor: a regular file owned by the agent's account, by root
// or by the owner of the data directory (the server's account). The
// descriptor, or -1 with errno set (ELOOP a link, EINVAL not a regular file,
// EPERM another owner).
int qsSqlOpenDataFile(const std::string& path, struct stat* st) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  int e = 0;
  struct stat dir;
  if (fstat(fd, st) != 0) {
    e = errno;
  } else if (!S_ISREG(st->st_mode)) {
    e = EINVAL;
  } else if (st->st_uid != geteuid() && st->st_uid != 0 &&
             (stat(qsSqlConn.dataDir.c_str(), &dir) != 0 || dir.st_uid != st->st_uid)) {
    e = EPERM;
  }
  if (e != 0) {
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool qsSqlServerRunning(const std::string& dataDir) {
  std::string path = dataDir + "/" + kListenerFile;
  struct stat st;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  // Only a plain file: a FIFO at the name must not hold the connect.
  char text[32] = {0};
  ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, text, sizeof text - 1) : -1;
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  char* end = nullptr;
  long pid = strtol(text, &end, 10);
  if (end == text || pid <= 0) return false;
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
  memset(qsSqlca.sqlwarn, ' ', sizeof qsSqlca.sqlwarn);
  if (parameter == nullptr || parameter[0] == '\0')
    qsSqlca.errorParameter[0] = '\0';  // most steps succeed: no formatting for them
  else
    snprintf(qsSqlca.errorParameter, sizeof qsSqlca.errorParameter, "%s", parameter);
  return code;
}

namespace {

// The descriptor of a catalog file, checked, with its status in *st; -1
// with the SQLCODE set.
int qsSqlCheckCatalogFile(const std::string& name, const std::string& path, struct stat* st) {
  int fd = qsSqlOpenDataFile(path, st);
  if (fd < 0) {
    int e = errno;
    qsSqlSet(e == ENOENT ? QS_SQL_DATABASE_NOT_FOUND : QS_SQL_DATABASE_OPEN_FAILED, name.c_str(), e);
  }
  return fd;
}

// The engine reads a checked file through the name /proc/self/fd/N of its
// descriptor. The default file layer resolves the links of a name before it
// opens it, which would look the catalog's path up again, and opens without
// following links, which refuses the descriptor's name. The layer used here
// is the default one with names of that form taken as they are and opened
// as the descriptor's own file; every other name is handled as before.
const char kFdPrefix[] = "/proc/self/fd/";
sqlite3_vfs* qsSqlBaseVfs = nullptr;
sqlite3_vfs qsSqlDescriptorVfs;
sqlite3_syscall_ptr qsSqlBaseOpen = nullptr;

int qsSqlDescriptorOpen(const char* name, int flags, int mode) {
  if (strncmp(name, kFdPrefix, sizeof kFdPrefix - 1) == 0) flags &= ~O_NOFOLLOW;
  return reinterpret_cast<int (*)(const char*, int, int)>(qsSqlBaseOpen)(name, flags, mode);
}

int qsSqlDescriptorFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  if (strncmp(name, kFdPrefix, sizeof kFdPrefix - 1) == 0) {
    if (static_cast<int>(strlen(name)) >= size) return SQLITE_CANTOPEN;
    snprintf(out, static_cast<size_t>(size), "%s", name);
    return SQLITE_OK;
  }
  return qsSqlBaseVfs->xFullPathname(qsSqlBaseVfs, name, size, out);
}

const char* qsSqlVfsName() {
  static const char* name = [] {
    qsSqlBaseVfs = sqlite3_vfs_find(nullptr);
    if (qsSqlBaseVfs == nullptr) return static_cast<const char*>(nullptr);
    qsSqlBaseOpen = qsSqlBaseVfs->xGetSystemCall(qsSqlBaseVfs, "open");
    if (qsSqlBaseOpen == nullptr ||
        qsSqlBaseVfs->xSetSystemCall(qsSqlBaseVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(qsSqlDescriptorOpen)) !=
            SQLITE_OK)
      return static_cast<const char*>(nullptr);
    qsSqlDescriptorVfs = *qsSqlBaseVfs;
    qsSqlDescriptorVfs.zName = "qs-descriptor";
    qsSqlDescriptorVfs.pNext = nullptr;
    qsSqlDescriptorVfs.xFullPathname = qsSqlDescriptorFullPathname;
    return sqlite3_vfs_register(&qsSqlDescriptorVfs, 0) == SQLITE_OK ? qsSqlDescriptorVfs.zName : nullptr;
  }();
  return name;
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

// Opens the checked file of descriptor fd read-only into h, whose file has
// the status st; h owns fd from here on, also on failure.
int qsSqlOpenCheckedFile(const std::string& name, const std::string& path, int fd, const struct stat& st,
                         QsSqlHandle& h) {
  qsSqlCloseHandle(h);
  h.fd = fd;
  qsSqlConn.catalogOpens++;
  std::string through = kFdPrefix + std::to_string(fd);
  const char* vfs = qsSqlVfsName();
  int rc = vfs == nullptr ? SQLITE_ERROR
                          : sqlite3_open_v2(through.c_str(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, vfs);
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
  if (h.fd >= 0) close(h.fd);
  h = QsSqlHandle();
}

int qsSqlOpenCatalogFile(const std::string& name, QsSqlHandle& h) {
  std::string path = qsSqlConn.dataDir + "/" + name + ".db";
  struct stat st;
  int fd = qsSqlCheckCatalogFile(name, path, &st);
  if (fd < 0) {
    qsSqlCloseHandle(h);
    return qsSqlca.sqlcode;
  }
  return qsSqlOpenCheckedFile(name, path, fd, st, h);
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
  int fd = qsSqlCheckCatalogFile(name, path, &st);
  if (fd < 0) {
    if (kept.name == name) qsSqlCloseHandle(kept);
    return qsSqlca.sqlcode;
  }
  if (qsSqlSameFile(kept, path, st)) {
    close(fd);
    // The file the kept connection reads, unchanged: its schema and
    // statements still hold. Reading the schema again waits for a writer as
    // an opening would.
    if (qsSqlReadSchema(kept) != 0) {
      qsSqlCloseHandle(kept);
      return qsSqlca.sqlcode;
    }
    qsSqlConn.current = std::move(kept);
    kept = QsSqlHandle();
  } else if (qsSqlOpenCheckedFile(name, path, fd, st, qsSqlConn.current) != 0) {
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
