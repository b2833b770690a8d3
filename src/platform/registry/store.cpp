/*
** Store files: where the settings put them, how they are created and
** opened, and the schema every store holds.
**
** A store file is a SQLite database in WAL mode: readers never wait for a
** writer, a writer waits (busy timeout) for another, and a process killed in
** the middle of a transaction leaves the last committed state behind. The
** WAL files are kept when the last connection closes, so a user who may only
** read the file (a machine store owned by the administrator) can still open
** it. The user's store and its directory are created private to the user,
** since they hold network logins.
*/
#include "platform/registry/store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>

namespace {

const int kBusyTimeoutMs = 15000;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_key("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " class TEXT NOT NULL DEFAULT '',"
    " written INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_key_name ON reg_key(parent, folded);"
    "CREATE TABLE IF NOT EXISTS reg_value("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS reg_value_name ON reg_value(key, folded);"
    "INSERT OR IGNORE INTO reg_key(id, parent, name, folded) VALUES(1, NULL, '', '');";

std::mutex g_reportedLock;
// Never destroyed: threads of the library may open stores during exit.
std::set<std::string>& g_reported = *new std::set<std::string>();

/* Says once per path and process why a store cannot be used. */
void reportStoreFailure(const std::string& path, const char* why) {
  std::lock_guard<std::mutex> guard(g_reportedLock);
  if (g_reported.insert(path).second) {
    fprintf(stderr, "registry: cannot open store file \"%s\": %s\n", path.c_str(), why);
  }
}

std::string settingOr(const char* name, const std::string& fallback) {
  const char* v = getenv(name);
  return (v != nullptr && v[0] != '\0') ? std::string(v) : fallback;
}

std::string homeDirectory() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return "/tmp";
}

/* Creates the directory holding path when it is missing (one level). */
void makeParentDirectory(const std::string& path, unsigned fileMode) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = path.substr(0, slash);
  /* A private file gets a private directory. */
  mode_t dirMode = (fileMode & 077) == 0 ? 0700 : 0755;
  mkdir(dir.c_str(), dirMode);
}

LONG statusForErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return QS_REG_STORE_IO;
  }
}

/* Makes sure the file exists with the right mode; tells whether it can be
** written. */
LONG prepareFile(const std::string& path, bool create, unsigned mode, bool* writable) {
  *writable = true;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    makeParentDirectory(path, mode);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    *writable = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    int err = errno;
    reportStoreFailure(path, strerror(err));
    return statusForErrno(err);
  }
  close(fd);
  return ERROR_SUCCESS;
}

bool hasSchema(sqlite3* db, int* rc) {
  sqlite3_stmt* st = nullptr;
  *rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'reg_value'", -1,
                           &st, nullptr);
  bool found = false;
  if (*rc == SQLITE_OK) {
    *rc = sqlite3_step(st);
    if (*rc == SQLITE_ROW) {
      found = sqlite3_column_int(st, 0) > 0;
      *rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(st);
  return found;
}

/* Turns on WAL and creates the schema when the store is new. */
int setUpWritableStore(sqlite3* db) {
  int rc = SQLITE_OK;
  if (hasSchema(db, &rc)) return SQLITE_OK;
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace

std::string qsRegMachineStorePath(void) {
  return settingOr("QS_REGISTRY", "/var/lib/qssnmp/machine.db");
}

std::string qsRegUserStorePath(void) {
  return settingOr("QS_USER_REGISTRY", homeDirectory() + "/.qssnmp/user.db");
}

std::string qsRegMachinesDirectory(void) {
  return settingOr("QS_REGISTRY_MACHINES", "/var/lib/qssnmp/machines");
}

LONG qsRegOpenStore(const char* path, bool create, unsigned mode, QsRegStore** out) {
  *out = nullptr;
  std::string p(path);
  bool writable = true;
  LONG status = prepareFile(p, create, mode, &writable);
  if (status != ERROR_SUCCESS) return status;

  sqlite3* db = nullptr;
  int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_FULLMUTEX;
  int rc = sqlite3_open_v2(p.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 0);
    if (writable) {
      int persist = 1;
      sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
      rc = setUpWritableStore(db);
    } else {
      int ignored = SQLITE_OK;
      if (!hasSchema(db, &ignored)) rc = ignored != SQLITE_OK ? ignored : SQLITE_NOTADB;
    }
  }
  if (rc != SQLITE_OK) {
    reportStoreFailure(p, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return qsRegSqlStatus(rc);
  }
  QsRegStore* store = new QsRegStore();
  store->db = db;
  store->refs = 1;
  store->readOnly = !writable;
  store->path = p;
  *out = store;
  return ERROR_SUCCESS;
}

LONG qsRegSqlStatus(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return QS_REG_STORE_CORRUPT;
    case SQLITE_TOOBIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return QS_REG_STORE_IO;
  }
}

std::string qsRegFold(const char* name, size_t length) {
  std::string s(name, length);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

int qsRegPrepare(QsRegStore* store, QsRegStmt* st, const char* sql) {
  QsRegCachedStmt* free = nullptr;
  bool known = false;
  for (int i = 0; i < store->stmtCount; ++i) {
    QsRegCachedStmt& c = store->stmts[i];
    if (strcmp(sqlite3_sql(c.stmt), sql) != 0) continue;
    known = true;
    if (!c.inUse) {
      free = &c;
      break;
    }
  }
  if (free != nullptr) {
    free->inUse = true;
    st->stmt = free->stmt;
    st->cached = free;
    return SQLITE_OK;
  }
  /* A text already lent out (a nested use) or a full cache: a statement of
  ** this call's own. */
  if (known || store->stmtCount == QS_REG_STMT_CACHE) return sqlite3_prepare_v2(store->db, sql, -1, &st->stmt, nullptr);
  int rc = sqlite3_prepare_v3(store->db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st->stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  QsRegCachedStmt& c = store->stmts[store->stmtCount++];
  c.stmt = st->stmt;
  c.inUse = true;
  st->cached = &c;
  return SQLITE_OK;
}

QsRegStmt::~QsRegStmt() {
  if (cached == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  cached->inUse = false;
}

void qsRegDropStatements(QsRegStore* store) {
  for (int i = 0; i < store->stmtCount; ++i) sqlite3_finalize(store->stmts[i].stmt);
  store->stmtCount = 0;
}

bool qsRegKeyExists(QsRegStore* store, int64_t keyId) {
  QsRegStmt st;
  if (qsRegPrepare(store, &st, "SELECT 1 FROM reg_key WHERE id = ?") != SQLITE_OK) return false;
  sqlite3_bind_int64(st.stmt, 1, keyId);
  return sqlite3_step(st.stmt) == SQLITE_ROW;
}

LONG qsRegBegin(QsRegStore* store) {
  if (store->readOnly) return ERROR_ACCESS_DENIED;
  const char* sql = store->grouped ? "SAVEPOINT qs_reg_call" : "BEGIN IMMEDIATE";
  return qsRegSqlStatus(sqlite3_exec(store->db, sql, nullptr, nullptr, nullptr));
}

LONG qsRegCommit(QsRegStore* store) {
  const char* sql = store->grouped ? "RELEASE qs_reg_call" : "COMMIT";
  int rc = sqlite3_exec(store->db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) qsRegRollback(store);
  return qsRegSqlStatus(rc);
}

void qsRegRollback(QsRegStore* store) {
  if (sqlite3_get_autocommit(store->db)) return;
  if (store->grouped) {
    sqlite3_exec(store->db, "ROLLBACK TO qs_reg_call; RELEASE qs_reg_call", nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(store->db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

LONG qsRegStepToItem(QsRegStore* store, QsRegStmt* st, const char* sql, int64_t keyId,
                     DWORD index) {
  int rc = qsRegPrepare(store, st, sql);
  if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
  sqlite3_bind_int64(st->stmt, 1, keyId);
  sqlite3_bind_int64(st->stmt, 2, index);
  rc = sqlite3_step(st->stmt);
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  return rc == SQLITE_ROW ? ERROR_SUCCESS : qsRegSqlStatus(rc);
}

void qsRegBindKeyAndName(sqlite3_stmt* stmt, int64_t keyId, const char* name, size_t length) {
  std::string folded = qsRegFold(name, length);
  sqlite3_bind_int64(stmt, 1, keyId);
  sqlite3_bind_text(stmt, 2, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

FILETIME qsRegFileTime(int64_t unixSeconds) {
  /* 1601-01-01 to 1970-01-01 in seconds, then 100-nanosecond units. */
  uint64_t t = (static_cast<uint64_t>(unixSeconds) + 11644473600ull) * 10000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t & 0xffffffffu);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}
