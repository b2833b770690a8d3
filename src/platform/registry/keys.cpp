/*
** Keys: opening, creating, deleting and enumerating subkeys.
**
** A key path is a run of names separated by '\'; one trailing '\' is
** allowed, empty names and names longer than 255 characters are not (87).
*/
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/registry/store.h"

namespace {

// Opens, creates, deletes and lists keys stored as rows of reg_key, each row naming its parent. A
// path is split into names, qsRegWithKey passes the starting key to a callback, and walkPath
// descends from there one name at a time. Rows are inserted and deleted inside a transaction that
// is committed on success and rolled back on failure, so a path is not left half created.
// Enumeration keeps its position in the handle's cursor, which lets a call for the next index
// carry on from the last one.
const REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000u |
                            0x40000u | 0x80000u;

// "a\b\" gives a and b, while "\a", "a\\b" and "\" give false. A null or empty path succeeds with
// no parts, which walkPath then takes as the starting key itself. On false, parts may hold the
// names read so far.
bool splitPath(const char* path, std::vector<std::string>* parts) {
  parts->clear();
  if (path == nullptr || path[0] == '\0') return true;
  const char* p = path;
  for (;;) {
    const char* end = strchr(p, '\\');
    size_t len = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    if (len == 0) return end == nullptr && !parts->empty();  /* trailing '\' only */
    if (len > QS_REG_MAX_KEY_NAME) return false;
    parts->emplace_back(p, len);
    if (end == nullptr) return true;
    p = end + 1;
    if (*p == '\0') return true;
  }
}

/* The child of parent called name: 0 and its id, 2, or a store error. */
LONG findChild(QsRegStore* store, int64_t parent, const std::string& name, int64_t* id) {
  QsRegStmt st;
  int rc = qsRegPrepare(store, &st, "SELECT id FROM reg_key WHERE parent = ? AND folded = ?");
  if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
  qsRegBindKeyAndName(st.stmt, parent, name.data(), name.size());
  rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_ROW) {
    *id = sqlite3_column_int64(st.stmt, 0);
    return ERROR_SUCCESS;
  }
  // Callers read ERROR_FILE_NOT_FOUND as a missing key, and RegCreateKeyExA answers it by creating
  // one, so store errors are passed on separately.
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : qsRegSqlStatus(rc);
}

/* Follows parts from start; *missingAt tells how many were found. */
LONG walkPath(QsRegStore* store, int64_t start, const std::vector<std::string>& parts,
              int64_t* id, size_t* found) {
  *id = start;
  *found = 0;
  // On failure *id stays at the deepest key reached: for a\b\c with just a present, *id is a's id
  // and *found is 1, which is the point where createPath starts inserting.
  for (const std::string& part : parts) {
    int64_t child = 0;
    LONG status = findChild(store, *id, part, &child);
    if (status != ERROR_SUCCESS) return status;
    *id = child;
    ++*found;
  }
  return ERROR_SUCCESS;
}

LONG insertKey(QsRegStore* store, int64_t parent, const std::string& name, const char* cls,
               int64_t* id) {
  QsRegStmt st;
  int rc = qsRegPrepare(store, &st,
                        "INSERT INTO reg_key(parent, folded, name, class, written) "
                        "VALUES(?, ?, ?, ?, ?)");
  if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
  qsRegBindKeyAndName(st.stmt, parent, name.data(), name.size());
  // Parameters 1 and 2 were bound by the call above. The name is stored here as the caller spelled
  // it, beside the folded form that findChild searches by.
  sqlite3_bind_text(st.stmt, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st.stmt, 4, cls != nullptr ? cls : "", -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st.stmt, 5, static_cast<int64_t>(time(nullptr)));
  rc = sqlite3_step(st.stmt);
  if (rc != SQLITE_DONE) return qsRegSqlStatus(rc);
  *id = sqlite3_last_insert_rowid(store->db);
  return ERROR_SUCCESS;
}


}  // namespace

extern "C" LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                              PHKEY phkResult) {
  (void)ulOptions;
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::string> parts;
  if (!splitPath(lpSubKey, &parts)) return ERROR_INVALID_PARAMETER;
  return qsRegWithKey(hKey, 0, [&](const QsRegRef& ref) -> LONG {
    int64_t id = 0;
    size_t found = 0;
    LONG status = walkPath(ref.store, ref.keyId, parts, &id, &found);
    if (status != ERROR_SUCCESS) return status;
    // Write rights are refused when the handle is asked for, not at the first write. The walk
    // comes first, so a missing key gives ERROR_FILE_NOT_FOUND on a read-only store too.
    if (ref.store->readOnly && (samDesired & kWriteRights) != 0) return ERROR_ACCESS_DENIED;
    *phkResult = qsRegNewHandle(ref.store, id, samDesired);
    return ERROR_SUCCESS;
  });
}

/* Creates what is missing of parts below ref's key, in one transaction; walks
** again inside it, as another process may have created part of the path. */
static LONG createPath(const QsRegRef& ref, const std::vector<std::string>& parts,
                       const char* cls, int64_t* id, DWORD* disposition) {
  // This is reached once a part is known to be missing, so a handle without KEY_CREATE_SUB_KEY can
  // still open an existing path through RegCreateKeyExA.
  if ((ref.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
  LONG status = qsRegBegin(ref.store);
  if (status != ERROR_SUCCESS) return status;
  size_t found = 0;
  status = walkPath(ref.store, ref.keyId, parts, id, &found);
  // When this second walk finds the whole path, nothing is inserted and the disposition stays
  // REG_OPENED_EXISTING_KEY.
  if (status == ERROR_FILE_NOT_FOUND) {
    status = ERROR_SUCCESS;
    for (size_t i = found; i < parts.size() && status == ERROR_SUCCESS; ++i) {
      // *id goes in by value as the parent and comes back as the new row, so each turn works one
      // level deeper. With a present and a\b\c wanted, i starts at 1: b goes below a, then c below
      // b.
      status = insertKey(ref.store, *id, parts[i], cls, id);
    }
    *disposition = REG_CREATED_NEW_KEY;
  }
  if (status == ERROR_SUCCESS) return qsRegCommit(ref.store);
  qsRegRollback(ref.store);
  return status;
}

extern "C" LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                DWORD dwOptions, REGSAM samDesired,
                                const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                PHKEY phkResult, LPDWORD lpdwDisposition) {
  (void)Reserved;
  (void)dwOptions;
  (void)lpSecurityAttributes;
  // A null path is refused here, though RegOpenKeyExA takes it. An empty one passes and yields a
  // new handle to hKey's own key, reported as existing.
  if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::string> parts;
  if (!splitPath(lpSubKey, &parts)) return ERROR_INVALID_PARAMETER;
  return qsRegWithKey(hKey, 0, [&](const QsRegRef& ref) -> LONG {
    int64_t id = 0;
    size_t found = 0;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    LONG status = walkPath(ref.store, ref.keyId, parts, &id, &found);
    if (status == ERROR_FILE_NOT_FOUND) status = createPath(ref, parts, lpClass, &id, &disposition);
    if (status != ERROR_SUCCESS) return status;
    if (ref.store->readOnly && (samDesired & kWriteRights) != 0) return ERROR_ACCESS_DENIED;
    *phkResult = qsRegNewHandle(ref.store, id, samDesired);
    if (lpdwDisposition != nullptr) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
  });
}

/* Deletes one key (tree: with everything below it). */
static LONG deleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree) {
  /* A key never deletes itself through an empty path: that would take the
  ** whole tree below a root with it. */
  std::vector<std::string> parts;
  if (lpSubKey == nullptr || lpSubKey[0] == '\0' || !splitPath(lpSubKey, &parts)) {
    return ERROR_INVALID_PARAMETER;
  }
  return qsRegWithKey(hKey, 0, [&](const QsRegRef& ref) -> LONG {
    LONG status = qsRegBegin(ref.store);
    if (status != ERROR_SUCCESS) return status;
    int64_t id = 0;
    size_t found = 0;
    status = walkPath(ref.store, ref.keyId, parts, &id, &found);
    // One row is enough to refuse a key with subkeys. SQLITE_DONE means there are none and leaves
    // status at ERROR_SUCCESS, so the deletes below go ahead; a failed prepare keeps its code in
    // rc and ends in the last branch.
    if (status == ERROR_SUCCESS && !tree) {
      QsRegStmt st;
      int rc = qsRegPrepare(ref.store, &st, "SELECT 1 FROM reg_key WHERE parent = ? LIMIT 1");
      if (rc == SQLITE_OK) {
        sqlite3_bind_int64(st.stmt, 1, id);
        rc = sqlite3_step(st.stmt);
      }
      if (rc == SQLITE_ROW) status = ERROR_ACCESS_DENIED;
      else if (rc != SQLITE_DONE) status = qsRegSqlStatus(rc);
    }
    // Both statements collect the key and its descendants through the parent links: key 7 with
    // child 9 and grandchild 12 gives 7, 9, 12. The values must go first, because once the reg_key
    // rows are gone the links that lead to the descendants are gone too.
    static const char* const kDelete[] = {
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
        " SELECT k.id FROM reg_key k JOIN sub ON k.parent = sub.id) "
        "DELETE FROM reg_value WHERE key IN sub",
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
        " SELECT k.id FROM reg_key k JOIN sub ON k.parent = sub.id) "
        "DELETE FROM reg_key WHERE id IN sub"};
    for (const char* sql : kDelete) {
      if (status != ERROR_SUCCESS) break;
      QsRegStmt del;
      int rc = qsRegPrepare(ref.store, &del, sql);
      if (rc == SQLITE_OK) {
        sqlite3_bind_int64(del.stmt, 1, id);
        rc = sqlite3_step(del.stmt);
      }
      if (rc != SQLITE_DONE) status = qsRegSqlStatus(rc);
    }
    if (status == ERROR_SUCCESS) return qsRegCommit(ref.store);
    // A failed walk, the subkey refusal and a failed delete all end here, so values already
    // deleted come back if removing their keys fails.
    qsRegRollback(ref.store);
    return status;
  });
}

extern "C" LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return deleteKey(hKey, lpSubKey, false);
}

extern "C" LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  return deleteKey(hKey, lpSubKey, true);
}

extern "C" LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                              LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                              PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr ||
      (lpClass != nullptr && lpcchClass == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return qsRegWithKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](const QsRegRef& ref) -> LONG {
    QsRegStmt st;
    /* Folded names are unique below a key, so the item after the one given
    ** last is the first with a greater folded name: each step of a walk
    ** through the subkeys costs the same however many came before. */
    QsRegEnumCursor* cursor = ref.cursor;
    // This counts the rows inserted, updated or deleted over this connection. Such a change may
    // shift the indexes, so a cursor set under another count is not used.
    int64_t changes = sqlite3_total_changes64(ref.store->db);
    // After item 3 nextIndex is 4, so asking for 4 continues, while asking for 3 again or for 9
    // takes the other branch. The cursor is null for the predefined roots, which therefore count
    // from the start.
    bool continues = cursor != nullptr && cursor->valid && cursor->nextIndex == dwIndex && dwIndex > 0 &&
                     cursor->changes == changes;
    LONG status = ERROR_SUCCESS;
    if (continues) {
      int rc = qsRegPrepare(ref.store, &st,
                            "SELECT name, class, written, folded FROM reg_key WHERE parent = ?1 AND folded > ?2 "
                            "ORDER BY folded LIMIT 1");
      if (rc != SQLITE_OK) return qsRegSqlStatus(rc);
      sqlite3_bind_int64(st.stmt, 1, ref.keyId);
      // SQLITE_STATIC makes SQLite read cursor->folded in place. The string is replaced further
      // down, after the single step this statement takes.
      sqlite3_bind_text(st.stmt, 2, cursor->folded.data(), static_cast<int>(cursor->folded.size()), SQLITE_STATIC);
      rc = sqlite3_step(st.stmt);
      status = rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : qsRegSqlStatus(rc);
    } else {
      // OFFSET passes over dwIndex rows, so the cost grows with the index. The order by folded
      // name matches the query above, so one walk can use both.
      status = qsRegStepToItem(ref.store, &st,
                               "SELECT name, class, written, folded FROM reg_key WHERE parent = ? "
                               "ORDER BY folded, name LIMIT 1 OFFSET ?",
                               ref.keyId, dwIndex);
    }
    if (status != ERROR_SUCCESS) return status;
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 0));
    // The byte count is asked for after the text, so that it is the length of the UTF-8 form just
    // returned.
    DWORD len = static_cast<DWORD>(sqlite3_column_bytes(st.stmt, 0));
    const char* cls = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 1));
    DWORD clsLen = static_cast<DWORD>(sqlite3_column_bytes(st.stmt, 1));
    // The lengths exclude the terminator: a name of 5 bytes needs *lpcchName to be at least 6.
    // Nothing has been written and the cursor has not moved, so the caller can repeat the same
    // index with a larger buffer.
    if (len + 1 > *lpcchName || (lpClass != nullptr && clsLen + 1 > *lpcchClass)) {
      return ERROR_MORE_DATA;
    }
    memcpy(lpName, name, len + 1);
    *lpcchName = len;
    if (lpClass != nullptr) {
      memcpy(lpClass, cls, clsLen + 1);
      *lpcchClass = clsLen;
    }
    if (lpftLastWriteTime != nullptr) {
      *lpftLastWriteTime = qsRegFileTime(sqlite3_column_int64(st.stmt, 2));
    }
    if (cursor != nullptr) {
      // The column text lives no longer than the statement, so the cursor takes its own copy.
      cursor->folded.assign(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 3)),
                            static_cast<size_t>(sqlite3_column_bytes(st.stmt, 3)));
      cursor->nextIndex = dwIndex + 1;
      cursor->changes = changes;
      cursor->valid = true;
    }
    return ERROR_SUCCESS;
  });
}
