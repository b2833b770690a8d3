/*
** Internals of the registry: store files, key handles and the SQL helpers
** the key and value functions share. Not part of the registry's interface.
**
** A store is one SQLite connection to one store file, shared by every handle
** opened from it and closed with the last one. Its mutex serialises the
** connection's statements and transactions between threads; SQLite's own
** locking (WAL, busy timeout) serialises processes.
*/
#ifndef QS_PLATFORM_REGISTRY_STORE_H
#define QS_PLATFORM_REGISTRY_STORE_H

#include <sqlite3.h>
#include <stdint.h>

#include <mutex>
#include <string>

#include "platform/registry/registry.h"

/* Statuses for store failures beyond the common ones. */
#define QS_REG_STORE_CORRUPT 1015L /* not a store, or damaged */
#define QS_REG_STORE_IO 1016L      /* a read or write of the store failed */

/* The root key of every store. */
#define QS_REG_ROOT_ID 1

/* A prepared statement kept with its connection for reuse: preparing is
** most of the cost of a small call, and the same few statements serve every
** call. */
struct QsRegCachedStmt {
  sqlite3_stmt* stmt;  /* keeps its own copy of the text (sqlite3_sql) */
  bool inUse;          /* lent to a QsRegStmt */
};

#define QS_REG_STMT_CACHE 24

struct QsRegStore {
  sqlite3* db;
  std::mutex lock;
  /* Statements kept for reuse; used under lock, finalized before the
  ** connection closes. */
  QsRegCachedStmt stmts[QS_REG_STMT_CACHE] = {};
  int stmtCount = 0;
  int refs; /* guarded by the handle table's lock */
  bool readOnly;
  std::string path;
  /* A transaction of several calls is open (transaction.cpp): each call's
  ** own transaction is then a savepoint inside it. */
  bool grouped = false;
};

/* Where a handle's subkey enumeration stands: the item it gave last, so
** that asking for the next index continues after it instead of counting
** the items before it again. Valid while the store's connection has made no
** change since. */
struct QsRegEnumCursor {
  bool valid = false;
  DWORD nextIndex = 0;
  std::string folded;  /* folded name of the item at nextIndex - 1 */
  int64_t changes = 0; /* sqlite3_total_changes64 when it was taken */
};

/* What a handle stands for during one call. */
struct QsRegRef {
  QsRegStore* store;
  int64_t keyId;
  REGSAM access;
  QsRegEnumCursor* cursor; /* the handle's; null for a predefined root */
};

/* Opens the store of a predefined root (settings read now) or takes the
** store of an open handle, holding a reference until qsRegRelease. */
LONG qsRegAcquire(HKEY hKey, QsRegRef* ref);
void qsRegRelease(QsRegRef* ref);

/* A new handle on keyId of store (which gains a reference). */
HKEY qsRegNewHandle(QsRegStore* store, int64_t keyId, REGSAM access);

/* Opens the store file at path: created when missing (with its directory)
** when create is set, with the given file mode; opened read-only when it
** cannot be written. A failure is reported once per path on stderr. */
LONG qsRegOpenStore(const char* path, bool create, unsigned mode, QsRegStore** out);

/* Drops one reference; the last one closes the connection. */
void qsRegUnrefStore(QsRegStore* store);

/* The store paths the settings give now. */
std::string qsRegMachineStorePath(void);
std::string qsRegUserStorePath(void);
std::string qsRegMachinesDirectory(void);

/* Upper-cased ASCII form under which names compare and sort. */
std::string qsRegFold(const char* name, size_t length);

/* Status for a failed SQLite call. */
LONG qsRegSqlStatus(int rc);

/* Whether the key still exists (a handle may outlive its key). */
bool qsRegKeyExists(QsRegStore* store, int64_t keyId);

/* Transactions: BEGIN IMMEDIATE, so a writer waits for others up front;
** inside a transaction of several calls, a savepoint. */
LONG qsRegBegin(QsRegStore* store);
LONG qsRegCommit(QsRegStore* store);
void qsRegRollback(QsRegStore* store);

/* Gives its statement back on every return path: a statement of the
** store's cache is reset for the next call, any other finalized. */
struct QsRegStmt {
  sqlite3_stmt* stmt = nullptr;
  QsRegCachedStmt* cached = nullptr;
  QsRegStmt() = default;
  QsRegStmt(const QsRegStmt&) = delete;
  QsRegStmt& operator=(const QsRegStmt&) = delete;
  ~QsRegStmt();
};

/* Prepares sql into st, or lends the store's prepared statement of the same
** text; returns SQLITE_OK or the SQLite error. The store's lock must be held
** while st lives. */
int qsRegPrepare(QsRegStore* store, QsRegStmt* st, const char* sql);

/* Finalizes the store's kept statements (before its connection closes). */
void qsRegDropStatements(QsRegStore* store);

/* Steps to the row of an enumeration: sql takes the key as ?1 and the
** index as ?2 (its OFFSET). Returns 0 on the row, 259 past the last one. */
LONG qsRegStepToItem(QsRegStore* store, QsRegStmt* st, const char* sql, int64_t keyId,
                     DWORD index);

/* Binds ?1 to keyId and ?2 to the folded form of name. */
void qsRegBindKeyAndName(sqlite3_stmt* stmt, int64_t keyId, const char* name, size_t length);

/* Runs one call on hKey under its store's lock: checks the rights needed and
** that the key still exists (1010 otherwise), then returns body(ref). */
template <typename Body>
LONG qsRegWithKey(HKEY hKey, REGSAM needed, Body body) {
  QsRegRef ref;
  LONG status = qsRegAcquire(hKey, &ref);
  if (status != ERROR_SUCCESS) return status;
  {
    std::lock_guard<std::mutex> guard(ref.store->lock);
    if ((ref.access & needed) != needed) {
      status = ERROR_ACCESS_DENIED;
    } else if (!qsRegKeyExists(ref.store, ref.keyId)) {
      status = ERROR_BADKEY;
    } else {
      status = body(ref);
    }
  }
  qsRegRelease(&ref);
  return status;
}

/* Seconds since the epoch as a FILETIME. */
FILETIME qsRegFileTime(int64_t unixSeconds);

#endif
