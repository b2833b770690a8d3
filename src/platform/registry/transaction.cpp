/*
** Transactions of several calls on one store, so that a tool can write a
** whole set of keys and values or nothing (qsreg import). While one is open,
** every change made through a handle of that store joins it, each call as a
** savepoint of its own; other connections see none of it until the commit,
** and a process that dies before the commit leaves the store as it was.
** A reading transaction gives many reads one snapshot of the store and one
** taking of its read lock instead of one per statement.
*/
#include "platform/registry/store.h"

namespace {

/* Opens the transaction of hKey's store: writing (BEGIN IMMEDIATE, as every
** call's own) or reading (a deferred BEGIN, which a read-only store allows). */
LONG beginGroup(HKEY hKey, bool reading) {
  /* A predefined root opens its store afresh for every call: the
  ** transaction would end with this one. */
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  QsRegRef ref;
  LONG status = qsRegAcquire(hKey, &ref);
  if (status != ERROR_SUCCESS) return status;
  {
    std::lock_guard<std::mutex> guard(ref.store->lock);
    if (ref.store->grouped) {
      status = ERROR_INVALID_PARAMETER;
    } else {
      status = reading ? qsRegSqlStatus(sqlite3_exec(ref.store->db, "BEGIN", nullptr, nullptr, nullptr))
                       : qsRegBegin(ref.store);
      if (status == ERROR_SUCCESS) ref.store->grouped = true;
    }
  }
  qsRegRelease(&ref);
  return status;
}

}  // namespace

extern "C" LONG qsRegBeginTransaction(HKEY hKey) { return beginGroup(hKey, false); }

extern "C" LONG qsRegBeginReadTransaction(HKEY hKey) { return beginGroup(hKey, true); }

extern "C" LONG qsRegEndTransaction(HKEY hKey, BOOL commit) {
  QsRegRef ref;
  LONG status = qsRegAcquire(hKey, &ref);
  if (status != ERROR_SUCCESS) return status;
  {
    std::lock_guard<std::mutex> guard(ref.store->lock);
    if (!ref.store->grouped) {
      status = ERROR_INVALID_PARAMETER;
    } else {
      ref.store->grouped = false;
      if (!commit) {
        qsRegRollback(ref.store);
      } else if (sqlite3_get_autocommit(ref.store->db)) {
        /* SQLite gave the transaction up after a failed write: nothing of it
        ** is kept, which must not pass for a commit. */
        status = QS_REG_STORE_IO;
      } else {
        status = qsRegCommit(ref.store);
      }
    }
  }
  qsRegRelease(&ref);
  return status;
}
