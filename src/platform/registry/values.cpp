/*
** Values: reading, writing, deleting and enumerating the values of a key,
** and the key's counts. Data are kept as the bytes the writer gave, so a
** REG_SZ keeps the terminating NUL its writer counted in the size.
*/
#include <string.h>
#include <time.h>

#include <string>

#include "platform/registry/store.h"

namespace {

/* Copies data to the caller by the rules of RegQueryValueExA. */
LONG giveData(const void* data, DWORD size, LPBYTE lpData, LPDWORD lpcbData) {
  // With no size pointer nothing is copied and no size is given. Callers that pass a data buffer
  // without a size have already been turned away, so this is the case of asking for the type
  // alone.
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  if (lpData != nullptr) {
    // Nothing is copied in part: 10 stored bytes against a buffer of 8 leave the buffer untouched,
    // set the size to 10 and give 234.
    if (size > *lpcbData) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    // SQLite returns a null pointer for an empty blob, and memcpy must not be given one even for
    // zero bytes.
    if (size > 0) memcpy(lpData, data, size);
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

/* Gives the type in column and the data in column + 1 of the current row. */
LONG giveValue(sqlite3_stmt* stmt, int column, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // The type is set before the data size is checked, so a caller learns it even when the result is
  // 234.
  if (lpType != nullptr) *lpType = static_cast<DWORD>(sqlite3_column_int64(stmt, column));
  const void* data = sqlite3_column_blob(stmt, column + 1);
  DWORD size = static_cast<DWORD>(sqlite3_column_bytes(stmt, column + 1));
  return giveData(data, size, lpData, lpcbData);
}

/* Marks the key as written now. */
LONG touchKey(QsRegStore* store, int64_t keyId) {
  QsRegStmt st;
  int rc = qsRegPrepare(store, &st, "UPDATE reg_key SET written = ? WHERE id = ?");
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(st.stmt, 1, static_cast<int64_t>(time(nullptr)));
    sqlite3_bind_int64(st.stmt, 2, keyId);
    rc = sqlite3_step(st.stmt);
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : qsRegSqlStatus(rc);
}

/* Runs step inside one transaction on ref's store. */
template <typename Step>
LONG inTransaction(const QsRegRef& ref, Step step) {
  // Inside a transaction of several calls this is a savepoint, so a failure below undoes this
  // call's changes and leaves the earlier ones standing.
  LONG status = qsRegBegin(ref.store);
  if (status != ERROR_SUCCESS) return status;
  // The key is looked up again although qsRegWithKey has just found it: another process may delete
  // it before the write lock is taken. From here on no other connection can. The statement step
  // uses is given back when step returns, before the commit.
  status = qsRegKeyExists(ref.store, ref.keyId) ? step() : ERROR_BADKEY;
  // Only a step that succeeded moves the key's last write time, and that update commits or rolls
  // back together with the change itself.
  if (status == ERROR_SUCCESS) status = touchKey(ref.store, ref.keyId);
  if (status == ERROR_SUCCESS) return qsRegCommit(ref.store);
  qsRegRollback(ref.store);
  return status;
}

}  // namespace

extern "C" LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                 LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  const char* name = lpValueName != nullptr ? lpValueName : "";
  return qsRegWithKey(hKey, KEY_QUERY_VALUE, [&](const QsRegRef& ref) -> LONG {
    QsRegStmt st;
    int rc = qsRegPrepare(ref.store, &st,
                          "SELECT type, data FROM reg_value WHERE key = ? AND folded = ?");
    if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
    // The name is folded just as it was when stored, so "path" finds "Path". The unique index on
    // key and folded name leaves at most one row, and one step is enough.
    qsRegBindKeyAndName(st.stmt, ref.keyId, name, strlen(name));
    rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return qsRegSqlStatus(rc);
    // The column pointers hold only until the statement is reset, so the data are copied out while
    // st is still alive.
    return giveValue(st.stmt, 0, lpType, lpData, lpcbData);
  });
}

extern "C" LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                               const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  const char* name = lpValueName != nullptr ? lpValueName : "";
  size_t nameLen = strlen(name);
  // SQLite takes lengths as int; a larger cbData would turn negative in the cast below.
  if ((lpData == nullptr && cbData != 0) || nameLen > QS_REG_MAX_VALUE_NAME ||
      cbData > 0x7fffffffu) {
    return ERROR_INVALID_PARAMETER;
  }
  return qsRegWithKey(hKey, KEY_SET_VALUE, [&](const QsRegRef& ref) -> LONG {
    return inTransaction(ref, [&]() -> LONG {
      QsRegStmt st;
      // On a conflict only type and data change. The row keeps its id, hence its place in the
      // enumeration, and its first spelling: setting "PATH" over "Path" still enumerates as
      // "Path". The folded name stands second in the column list because qsRegBindKeyAndName binds
      // it as the second parameter.
      int rc = qsRegPrepare(ref.store, &st,
                            "INSERT INTO reg_value(key, folded, name, type, data) "
                            "VALUES(?, ?, ?, ?, ?) ON CONFLICT(key, folded) DO UPDATE "
                            "SET type = excluded.type, data = excluded.data");
      if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
      // Binding a null pointer would store NULL, which the data column refuses. An empty value is
      // therefore bound as zero bytes at a real address.
      static const BYTE kEmpty = 0;
      qsRegBindKeyAndName(st.stmt, ref.keyId, name, nameLen);
      sqlite3_bind_text(st.stmt, 3, name, static_cast<int>(nameLen), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st.stmt, 4, dwType);
      sqlite3_bind_blob(st.stmt, 5, cbData != 0 ? lpData : &kEmpty, static_cast<int>(cbData),
                        SQLITE_TRANSIENT);
      rc = sqlite3_step(st.stmt);
      return rc == SQLITE_DONE ? ERROR_SUCCESS : qsRegSqlStatus(rc);
    });
  });
}

extern "C" LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  const char* name = lpValueName != nullptr ? lpValueName : "";
  return qsRegWithKey(hKey, KEY_SET_VALUE, [&](const QsRegRef& ref) -> LONG {
    return inTransaction(ref, [&]() -> LONG {
      QsRegStmt st;
      int rc = qsRegPrepare(ref.store, &st, "DELETE FROM reg_value WHERE key = ? AND folded = ?");
      if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
      qsRegBindKeyAndName(st.stmt, ref.keyId, name, strlen(name));
      rc = sqlite3_step(st.stmt);
      if (rc != SQLITE_DONE) return qsRegSqlStatus(rc);
      // A DELETE that matches no row also ends in SQLITE_DONE, so the change count tells the cases
      // apart. Status 2 makes inTransaction roll back, leaving the key's write time as it was.
      return sqlite3_changes(ref.store->db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  });
}

extern "C" LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                              LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
      (lpData != nullptr && lpcbData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return qsRegWithKey(hKey, KEY_QUERY_VALUE, [&](const QsRegRef& ref) -> LONG {
    QsRegStmt st;
    // The index counts the rows present now, so a deletion moves later values down. With A, B and
    // C, deleting A at index 0 puts B there, and going on to index 1 would skip it.
    LONG status = qsRegStepToItem(ref.store, &st,
                                  "SELECT name, type, data FROM reg_value WHERE key = ? "
                                  "ORDER BY id LIMIT 1 OFFSET ?",
                                  ref.keyId, dwIndex);
    if (status != ERROR_SUCCESS) return status;
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 0));
    DWORD nameLen = static_cast<DWORD>(sqlite3_column_bytes(st.stmt, 0));
    // The buffer needs room for the NUL: "Path" takes 5 characters. When it is too small, neither
    // the name nor its length is written.
    if (nameLen + 1 > *lpcchValueName) return ERROR_MORE_DATA;
    memcpy(lpValueName, name, nameLen + 1);
    *lpcchValueName = nameLen;
    // The name and its length are already set if the data do not fit. Before retrying after that
    // 234, a caller must put the name buffer's size back into *lpcchValueName.
    return giveValue(st.stmt, 1, lpType, lpData, lpcbData);
  });
}

extern "C" LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass,
                                 LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                 LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                 LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                 LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                 PFILETIME lpftLastWriteTime) {
  if (lpReserved != nullptr || (lpClass != nullptr && lpcchClass == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return qsRegWithKey(hKey, KEY_QUERY_VALUE, [&](const QsRegRef& ref) -> LONG {
    // One statement gathers every figure, so they all describe the same state of the store. The
    // casts to BLOB make length count bytes instead of UTF-8 characters, and coalesce turns the
    // NULL of an empty set into 0. The longest class length is taken over the subkeys, not this
    // key.
    static const char* const kSql =
        "SELECT (SELECT class FROM reg_key WHERE id = ?1),"
        " (SELECT written FROM reg_key WHERE id = ?1),"
        " (SELECT count(*) FROM reg_key WHERE parent = ?1),"
        " (SELECT coalesce(max(length(CAST(name AS BLOB))), 0) FROM reg_key WHERE parent = ?1),"
        " (SELECT coalesce(max(length(CAST(class AS BLOB))), 0) FROM reg_key WHERE parent = ?1),"
        " (SELECT count(*) FROM reg_value WHERE key = ?1),"
        " (SELECT coalesce(max(length(CAST(name AS BLOB))), 0) FROM reg_value WHERE key = ?1),"
        " (SELECT coalesce(max(length(data)), 0) FROM reg_value WHERE key = ?1)";
    QsRegStmt st;
    int rc = qsRegPrepare(ref.store, &st, kSql);
    if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
    sqlite3_bind_int64(st.stmt, 1, ref.keyId);
    rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW) return qsRegSqlStatus(rc);
    if (lpClass != nullptr) {
      const char* cls = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 0));
      DWORD len = static_cast<DWORD>(sqlite3_column_bytes(st.stmt, 0));
      // A class buffer that is too small ends the call here, before any count or time is given.
      if (len + 1 > *lpcchClass) {
        *lpcchClass = len;
        return ERROR_MORE_DATA;
      }
      memcpy(lpClass, cls != nullptr ? cls : "", len + 1);
      *lpcchClass = len;
    }
    DWORD* outs[] = {lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen,
                     lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen};
    // Outputs follow the order of the columns from 2 on: lpcValues, at index 3, takes column 5.
    for (int i = 0; i < 6; ++i) {
      if (outs[i] != nullptr) *outs[i] = static_cast<DWORD>(sqlite3_column_int64(st.stmt, 2 + i));
    }
    if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime != nullptr) {
      *lpftLastWriteTime = qsRegFileTime(sqlite3_column_int64(st.stmt, 1));
    }
    return ERROR_SUCCESS;
  });
}
