// Ordered indexes over the SIB's database tree for the table, active-table
// and fragment finders: sorted arrays of keys, rebuilt whole on the first
// search after the tree changed.
#include "qssnmpapi/table_index.h"

#include "qssnmpapi/rows.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct QsIndexKey {
  uint32_t position;  // of the database in the SIB's list, from 1
  uint32_t tabid;
  uint32_t number;    // fragment number; 0 in the table arrays
  void* entry;
};

bool qsKeyBefore(const QsIndexKey& a, const QsIndexKey& b) {
  if (a.position != b.position) return a.position < b.position;
  if (a.tabid != b.tabid) return a.tabid < b.tabid;
  return a.number < b.number;
}

// One sorted array and where the last search ended: a walk asks for the key
// just after the row it was given last, which is the next element, so most
// steps cost two comparisons instead of a search of the array.
struct QsKeyArray {
  std::vector<QsIndexKey> keys;
  size_t hint = 0;
  void clear() {
    keys.clear();
    hint = 0;
  }
  void push_back(const QsIndexKey& k) { keys.push_back(k); }
};

struct QsTableIndex {
  bool built = false;
  bool ordered = false;
  // What the index was built from: a different SIB, list head or count means
  // a new tree even when nobody dropped the index.
  const SIB* sib = nullptr;
  const DatabaseEntry* head = nullptr;
  int dbCount = 0;
  std::vector<DatabaseEntry*> databases;
  QsKeyArray tables, active, fragments;
};

// Allocated once and never freed: the watcher thread may still search while
// the process's static destructors run.
QsTableIndex& qsIndex() {
  static QsTableIndex* index = new QsTableIndex;
  return *index;
}

void qsBuildTableIndex(QsTableIndex& x, const SIB* sib) {
  x.databases.clear();
  x.tables.clear();
  x.active.clear();
  x.fragments.clear();
  x.sib = sib;
  x.head = sib->dbList;
  x.dbCount = sib->dbCount;
  x.ordered = true;
  uint32_t position = 0;
  for (DatabaseEntry* d = sib->dbList; d != nullptr; d = d->next) {
    x.databases.push_back(d);
    position++;
    uint32_t lastTabid = 0;
    for (TableEntry* t = d->tables; t != nullptr; t = t->next) {
      uint32_t tabid = (uint32_t)t->row.tabid;
      if (tabid <= lastTabid) x.ordered = false;
      lastTabid = tabid;
      x.tables.push_back({position, tabid, 0, t});
      if (t->active != nullptr) x.active.push_back({position, tabid, 0, t});
      uint32_t lastNumber = 0;
      for (FragmentEntry* f = t->fragmentList; f != nullptr; f = f->next) {
        uint32_t number = (uint32_t)f->row.fragmentNumber;
        if (number <= lastNumber) x.ordered = false;
        lastNumber = number;
        x.fragments.push_back({position, tabid, number, f});
      }
    }
  }
  x.built = true;
}

/* The first key at or after key, or null: at or next to the hint when it is
** there, else by binary search. */
const QsIndexKey* qsLowerBound(QsKeyArray& a, const QsIndexKey& key) {
  const std::vector<QsIndexKey>& keys = a.keys;
  size_t n = keys.size(), h = a.hint, at;
  if (h < n && !qsKeyBefore(keys[h], key) && (h == 0 || qsKeyBefore(keys[h - 1], key)))
    at = h;
  else if (h < n && qsKeyBefore(keys[h], key) && (h + 1 == n || !qsKeyBefore(keys[h + 1], key)))
    at = h + 1;
  else
    at = (size_t)(std::lower_bound(keys.begin(), keys.end(), key, qsKeyBefore) - keys.begin());
  if (at == n) return nullptr;
  a.hint = at;
  // The next step of a walk copies the next entry's row: start loading it.
  if (at + 1 < n) {
    const char* next = static_cast<const char*>(keys[at + 1].entry);
    const size_t bytes = sizeof(TableEntry) > sizeof(FragmentEntry) ? sizeof(TableEntry) : sizeof(FragmentEntry);
    for (size_t line = 0; line < bytes; line += 64) __builtin_prefetch(next + line);
  }
  return &keys[at];
}

}  // namespace

const SIB* qsExactDatabasePosition(int applIndex, int rdbmsDbIndex, int* server, int* position) {
  int dbServer;
  if (qsGetApplIndex(applIndex, SEARCH_EXACT, server) != 1 ||
      qsGetRdbmsDbIndex(rdbmsDbIndex, SEARCH_EXACT, &dbServer, position) != 1 || *server != dbServer)
    return nullptr;
  return qsGetSib(*server);
}

const SIB* qsNextDatabasePosition(int* applIndex, int* rdbmsDbIndex, int* tabid, int* number, int* server,
                                  int* position) {
  int dbServer;
  if (qsGetApplIndex(*applIndex, SEARCH_NEXT, server) != 1) return nullptr;
  if (*applIndex < QS_APPL_INDEX(*server)) {
    *rdbmsDbIndex = 1;
    if (tabid != nullptr) *tabid = 1;
    if (number != nullptr) *number = 1;
  }
  if (qsGetRdbmsDbIndex(*rdbmsDbIndex, SEARCH_NEXT, &dbServer, position) != 1) return nullptr;
  // A database after the one asked for starts with its first table.
  if (QS_DB_INDEX_BASE(*server) + *position > *rdbmsDbIndex) {
    if (tabid != nullptr) *tabid = 1;
    if (number != nullptr) *number = 1;
  }
  return qsGetSib(*server);
}

DatabaseEntry* qsWalkToDatabase(const SIB* sib, int position) {
  DatabaseEntry* d = sib != nullptr && position >= 1 ? sib->dbList : nullptr;
  for (int i = 1; d != nullptr && i < position; i++) d = d->next;
  return d;
}

extern "C" void qsInvalidateTableIndex(void) { qsIndex().built = false; }

int qsTableIndexReady(const SIB* sib) {
  if (sib == nullptr) return 0;
  QsTableIndex& x = qsIndex();
  if (!x.built || x.sib != sib || x.head != sib->dbList || x.dbCount != sib->dbCount) qsBuildTableIndex(x, sib);
  return x.ordered ? 1 : 0;
}

int qsTableIndexDatabaseCount(void) { return (int)qsIndex().databases.size(); }

DatabaseEntry* qsTableIndexDatabase(int position) {
  QsTableIndex& x = qsIndex();
  if (position < 1 || (size_t)position > x.databases.size()) return nullptr;
  return x.databases[(size_t)position - 1];
}

TableEntry* qsIndexNextTable(uint32_t position, uint32_t tabid, int activeOnly, uint32_t* foundPosition) {
  QsTableIndex& x = qsIndex();
  const QsIndexKey* k = qsLowerBound(activeOnly ? x.active : x.tables, {position, tabid, 0, nullptr});
  if (k == nullptr) return nullptr;
  if (foundPosition != nullptr) *foundPosition = k->position;
  return static_cast<TableEntry*>(k->entry);
}

TableEntry* qsIndexExactTable(uint32_t position, uint32_t tabid) {
  const QsIndexKey* k = qsLowerBound(qsIndex().tables, {position, tabid, 0, nullptr});
  return k != nullptr && k->position == position && k->tabid == tabid ? static_cast<TableEntry*>(k->entry) : nullptr;
}

FragmentEntry* qsIndexNextAfterTable(uint32_t position, uint32_t tabid, uint32_t number, uint32_t* foundPosition) {
  // The keys are ordered by (database, tabid, number): the first key at or
  // after the one asked for is the fragment asked for or the next one of
  // its table, or else the first fragment of the next fragmented table,
  // which starts at its own first number whatever number was asked for.
  const QsIndexKey* f = qsLowerBound(qsIndex().fragments, {position, tabid, number, nullptr});
  if (f == nullptr) return nullptr;
  if (foundPosition != nullptr) *foundPosition = f->position;
  return static_cast<FragmentEntry*>(f->entry);
}

FragmentEntry* qsIndexExactFragment(uint32_t position, uint32_t tabid, uint32_t number) {
  const QsIndexKey* k = qsLowerBound(qsIndex().fragments, {position, tabid, number, nullptr});
  return k != nullptr && k->position == position && k->tabid == tabid && k->number == number
             ? static_cast<FragmentEntry*>(k->entry)
             : nullptr;
}
