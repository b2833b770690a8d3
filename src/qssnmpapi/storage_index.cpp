// The storage searches and their index: see storage_index.h for what the
// index promises and when it stands aside.
#include "qssnmpapi/storage_index.h"

#include <algorithm>
#include <vector>

#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

namespace {

// Answers dbspace and chunk lookups by binary search over sorted vectors, which a build fills from
// one full scan or walk of the server's shared memory. The vectors hold addresses into that
// memory, so a lookup compares stamps first and then re-reads the record it is about to return. On
// any mismatch it reports doubt, and the caller runs the plain search and calls the build. The
// on/off switch, the single dbspace index and the chain indexes are state shared by the whole
// process.
bool indexOn = true;

// What must not have changed since a build for the index to be trusted: the
// attachment (its root), the fault counts of every table (a fault anywhere
// re-attaches the memory) and the server's status changes.
struct IndexStamp {
  const char* root = nullptr;
  unsigned faults = 0;
  DWORD lastChange = 0;
  bool operator==(const IndexStamp& o) const {
    return root == o.root && faults == o.faults && lastChange == o.lastChange;
  }
};

bool qsIndexStamp(int serverNumber, const char* root, IndexStamp* stamp) {
  const SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr || sib->snmpTable == nullptr || root == nullptr) return false;
  stamp->root = root;
  stamp->faults = 0;
  // One sum stands for all table types, so a single further retry or failure in any one of them
  // makes the stamp differ.
  for (int type = QS_TT_FIRST; type <= QS_TT_LAST; type++)
    stamp->faults += sib->snmpTable[type].retries + sib->snmpTable[type].failures;
  stamp->lastChange = sib->lastChange;
  return true;
}

// 1 when the stamp of the memory now equals the one an index was built on.
bool qsIndexCurrent(int serverNumber, const char* root, const IndexStamp& built) {
  IndexStamp now;
  return indexOn && qsIndexStamp(serverNumber, root, &now) && now == built;
}

// The slot is kept beside the address so that a lookup can check that the table still points to
// this record.
struct DbspaceSlot {
  int number;
  int slot;
  const char* record;
};

struct DbspaceIndex {
  bool valid = false;
  IndexStamp stamp;
  // Upper slot bound of the scan that was indexed; a lookup with another bound would cover other
  // slots and gets QS_INDEX_DOUBT.
  int highest = 0;
  // The records that are the first in slot order to reach a number: their
  // numbers grow, and the first record at or above n is the first of these
  // at or above n.
  std::vector<DbspaceSlot> leaders;
  // The first record of each number, by number.
  std::vector<DbspaceSlot> byNumber;
};

// The link is stored as the walk saw it, so a chunk relinked since then is noticed at lookup.
struct ChainEntry {
  int number;
  int next;
  const char* record;
};

struct ChainIndex {
  bool valid = false;
  IndexStamp stamp;
  const char* dbspace = nullptr;
  int first = 0;
  int count = 0;
  std::vector<ChainEntry> byNumber;  // the first chunk of each number in chain order, by number
};

DbspaceIndex dbspaceIndex;
// Empty until qsChainSlot first needs it, then sized once for every possible dbspace number, so
// pointers to its elements stay valid.
std::vector<ChainIndex> chainIndexes;  // by dbspace number

bool qsByNumber(const DbspaceSlot& a, int n) { return a.number < n; }
bool qsChainByNumber(const ChainEntry& a, int n) { return a.number < n; }

// The callback is a plain function with a context pointer, so the body's address travels as the
// context. False means the body was cut short and what it filled may be partial.
template <typename Body>
bool qsCatchSilently(Body&& body) {
  return qsCatchFaults([](void* context) { (*static_cast<Body*>(context))(); }, &body) == 1;
}

// Null for a number outside the table, which leaves that dbspace to the plain walk. The number is
// read from shared memory with no catch here, so the caller's guarded region must be active.
ChainIndex* qsChainSlot(const char* dbspace) {
  int number = qsShmI16(dbspace, DBSP_NUMBER);
  if (number < 0 || number >= static_cast<int>(SHM_MAX_DBSPACES)) return nullptr;
  if (chainIndexes.size() < SHM_MAX_DBSPACES) chainIndexes.resize(SHM_MAX_DBSPACES);
  return &chainIndexes[static_cast<size_t>(number)];
}

}  // namespace

// The sign is tested before the cast, as a negative n would become a huge unsigned value. Entries
// are 4 bytes wide: slot 3 is read at table + 12.
const char* qsShmTableRecord(const char* root, uint32_t table, uint32_t slots, int n) {
  if (n < 0 || static_cast<uint32_t>(n) >= slots) return nullptr;
  return static_cast<const char*>(qsShmAddrField(root, table + 4u * static_cast<uint32_t>(n)));
}

const char* qsScanDbspaces(const char* root, int highest, int number, int searchType) {
  for (int slot = 0; slot <= highest && slot < static_cast<int>(SHM_MAX_DBSPACES); slot++) {
    const char* rec = qsShmTableRecord(root, ROOT_DBSPACE_TABLE, SHM_MAX_DBSPACES, slot);
    if (rec == nullptr) continue;
    int n = qsShmI16(rec, DBSP_NUMBER);
    if (searchType == SEARCH_EXACT ? n == number : n >= number) return rec;
  }
  return nullptr;
}

const char* qsSearchChunkChain(const char* root, const char* dbspace, int chunk, int searchType, int* found) {
  const char* best = nullptr;
  int bestNumber = 0;
  qsWalkChunkChain(root, dbspace, [&](int n, const char* rec) {
    if (searchType == SEARCH_EXACT) {
      if (n != chunk) return true;
      best = rec;
      bestNumber = n;
      return false;
    }
    // Chains are not ordered by number, so SEARCH_NEXT walks to the end. With chain 7, 4, 9 and
    // chunk 5 asked for, 7 is taken, 4 is too low and 9 is not smaller, so 7 is the answer.
    if (n >= chunk && (best == nullptr || n < bestNumber)) {
      best = rec;
      bestNumber = n;
    }
    return true;
  });
  if (best != nullptr) *found = bestNumber;
  return best;
}

void qsDbspaceIndexBuild(int serverNumber, const char* root, int highest) {
  DbspaceIndex& ix = dbspaceIndex;
  // Cleared before anything can fail, so an early return or a fault leaves the index unusable. The
  // stamp is taken before the scan, so a status change during it shows up as a mismatch later.
  ix.valid = false;
  if (!indexOn || !qsIndexStamp(serverNumber, root, &ix.stamp)) return;
  ix.highest = highest;
  ix.leaders.clear();
  ix.byNumber.clear();
  bool completed = qsCatchSilently([&] {
    for (int slot = 0; slot <= highest && slot < static_cast<int>(SHM_MAX_DBSPACES); slot++) {
      const char* rec = qsShmTableRecord(root, ROOT_DBSPACE_TABLE, SHM_MAX_DBSPACES, slot);
      if (rec == nullptr) continue;
      DbspaceSlot s = {qsShmI16(rec, DBSP_NUMBER), slot, rec};
      // With numbers 3, 1, 5, 2 in slot order the leaders are 3 and 5. SEARCH_NEXT for 2 then
      // gives 3, as the scan does, although 2 itself sits in a later slot.
      if (ix.leaders.empty() || s.number > ix.leaders.back().number) ix.leaders.push_back(s);
      ix.byNumber.push_back(s);
    }
  });
  if (!completed) return;
  // The sort must be stable: equal numbers stay in slot order, so the erase below keeps the record
  // the exact scan would meet first.
  std::stable_sort(ix.byNumber.begin(), ix.byNumber.end(),
                   [](const DbspaceSlot& a, const DbspaceSlot& b) { return a.number < b.number; });
  ix.byNumber.erase(std::unique(ix.byNumber.begin(), ix.byNumber.end(),
                                [](const DbspaceSlot& a, const DbspaceSlot& b) { return a.number == b.number; }),
                    ix.byNumber.end());
  ix.valid = true;
}

int qsDbspaceIndexFind(int serverNumber, const char* root, int highest, int number, int searchType,
                       const char** record) {
  const DbspaceIndex& ix = dbspaceIndex;
  if (!ix.valid || ix.highest != highest || !qsIndexCurrent(serverNumber, root, ix.stamp)) return QS_INDEX_DOUBT;
  const std::vector<DbspaceSlot>& v = searchType == SEARCH_EXACT ? ix.byNumber : ix.leaders;
  auto it = std::lower_bound(v.begin(), v.end(), number, qsByNumber);
  if (it == v.end() || (searchType == SEARCH_EXACT && it->number != number)) return QS_INDEX_NONE;
  // The slot is compared first, so the record's own number is read only while the table still
  // points to it.
  if (qsShmTableRecord(root, ROOT_DBSPACE_TABLE, SHM_MAX_DBSPACES, it->slot) != it->record ||
      qsShmI16(it->record, DBSP_NUMBER) != it->number)
    return QS_INDEX_DOUBT;
  *record = it->record;
  return QS_INDEX_FOUND;
}

void qsChunkIndexBuild(int serverNumber, const char* root, const char* dbspace) {
  ChainIndex* ix = indexOn ? qsChainSlot(dbspace) : nullptr;
  if (ix == nullptr) return;
  ix->valid = false;
  if (!qsIndexStamp(serverNumber, root, &ix->stamp)) return;
  ix->dbspace = dbspace;
  ix->byNumber.clear();
  bool completed = qsCatchSilently([&] {
    // The chain's head and length are kept so that a lookup can detect a chunk added or dropped
    // without walking the chain.
    ix->first = qsShmI16(dbspace, DBSP_FIRST_CHUNK);
    ix->count = qsShmI16(dbspace, DBSP_CHUNKS);
    qsWalkChunkChain(root, dbspace, [&](int n, const char* rec) {
      ix->byNumber.push_back({n, qsShmI16(rec, CHUNK_NEXT), rec});
      return true;
    });
  });
  if (!completed) return;
  // A number repeats only when the chain loops: 4, 6, 4, 6 and so on up to the walk's limit
  // shrinks to the two entries 4 and 6.
  std::stable_sort(ix->byNumber.begin(), ix->byNumber.end(),
                   [](const ChainEntry& a, const ChainEntry& b) { return a.number < b.number; });
  ix->byNumber.erase(std::unique(ix->byNumber.begin(), ix->byNumber.end(),
                                 [](const ChainEntry& a, const ChainEntry& b) { return a.number == b.number; }),
                     ix->byNumber.end());
  ix->valid = true;
}

int qsChunkIndexFind(int serverNumber, const char* root, const char* dbspace, int chunk, int searchType,
                     const char** record, int* found) {
  if (!indexOn) return QS_INDEX_DOUBT;
  const ChainIndex* ix = qsChainSlot(dbspace);
  if (ix == nullptr || !ix->valid || ix->dbspace != dbspace || !qsIndexCurrent(serverNumber, root, ix->stamp) ||
      qsShmI16(dbspace, DBSP_FIRST_CHUNK) != ix->first || qsShmI16(dbspace, DBSP_CHUNKS) != ix->count)
    return QS_INDEX_DOUBT;
  auto it = std::lower_bound(ix->byNumber.begin(), ix->byNumber.end(), chunk, qsChainByNumber);
  if (it == ix->byNumber.end() || (searchType == SEARCH_EXACT && it->number != chunk)) return QS_INDEX_NONE;
  // A chunk's number is also its slot in the chunk table, so no separate slot is stored.
  if (qsShmTableRecord(root, ROOT_CHUNK_TABLE, SHM_MAX_CHUNKS, it->number) != it->record ||
      qsShmI16(it->record, CHUNK_NEXT) != it->next)
    return QS_INDEX_DOUBT;
  *record = it->record;
  *found = it->number;
  return QS_INDEX_FOUND;
}

// Both directions invalidate everything, so after switching on again each lookup is in doubt until
// its index has been rebuilt.
extern "C" void qsStorageIndexUse(int on) {
  indexOn = on != 0;
  dbspaceIndex.valid = false;
  for (ChainIndex& ix : chainIndexes) ix.valid = false;
}
