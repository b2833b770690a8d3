/*
** Key handles. A handle names one key of one store with the rights it was
** opened with. Live handles are kept in a table, so a closed or made-up
** handle is refused (6) instead of being followed. The predefined roots are
** not in the table: each call on one opens its store afresh, which is how a
** change of the settings takes effect.
*/
#include <unordered_set>

#include "platform/registry/store.h"

struct HKEY__ {
  QsRegStore* store;
  int64_t keyId;
  REGSAM access;
  QsRegEnumCursor cursor; /* used under the store's lock */
};

namespace {

std::mutex g_handlesLock;
std::unordered_set<HKEY__*>& liveHandles() {
  static std::unordered_set<HKEY__*>* handles = new std::unordered_set<HKEY__*>();
  return *handles;
}

}  // namespace

HKEY qsRegNewHandle(QsRegStore* store, int64_t keyId, REGSAM access) {
  HKEY__* h = new HKEY__{store, keyId, access, QsRegEnumCursor()};
  std::lock_guard<std::mutex> guard(g_handlesLock);
  store->refs++;
  liveHandles().insert(h);
  return h;
}

void qsRegUnrefStore(QsRegStore* store) {
  if (store == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    if (--store->refs > 0) return;
  }
  qsRegDropStatements(store);
  sqlite3_close(store->db);
  delete store;
}

LONG qsRegAcquire(HKEY hKey, QsRegRef* ref) {
  ref->store = nullptr;
  ref->keyId = QS_REG_ROOT_ID;
  ref->access = KEY_ALL_ACCESS;
  ref->cursor = nullptr;
  if (hKey == HKEY_LOCAL_MACHINE) {
    return qsRegOpenStore(qsRegMachineStorePath().c_str(), true, 0644, &ref->store);
  }
  if (hKey == HKEY_CURRENT_USER) {
    return qsRegOpenStore(qsRegUserStorePath().c_str(), true, 0600, &ref->store);
  }
  std::lock_guard<std::mutex> guard(g_handlesLock);
  auto it = liveHandles().find(hKey);
  if (it == liveHandles().end()) return ERROR_INVALID_HANDLE;
  ref->store = hKey->store;
  ref->keyId = hKey->keyId;
  ref->access = hKey->access;
  ref->cursor = &hKey->cursor;
  ref->store->refs++;
  return ERROR_SUCCESS;
}

void qsRegRelease(QsRegRef* ref) {
  qsRegUnrefStore(ref->store);
  ref->store = nullptr;
}

extern "C" LONG RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  QsRegStore* store = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    if (liveHandles().erase(hKey) == 0) return ERROR_INVALID_HANDLE;
    store = hKey->store;
  }
  delete hKey;
  qsRegUnrefStore(store);
  return ERROR_SUCCESS;
}
