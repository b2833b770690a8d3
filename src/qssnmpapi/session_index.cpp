// The session search of the session and lock rows, with its ordered index,
// and the table of open partitions that names a lock's database and table.
#include "qssnmpapi/session_index.h"

#include "platform/base/text_cut.h"

#include <stdio.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "oslib/shm_layout.h"
#include "platform/kobj/kobj.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

namespace {

// A chain longer than this is taken as broken (a loop in memory that is
// being rewritten): its walk ends there.
constexpr size_t kMaxChainRecords = 1u << 20;

// Passes of the chain that must agree before an index is built from them.
constexpr int kIndexBuildTries = 3;

// A cached view of the memory is trusted for at most one refresh tick.
bool qsYoungerThanTick(DWORD builtAt, int serverNumber) {
  const SIB* sib = qsGetSib(serverNumber);
  DWORD tickMs = sib != nullptr && sib->refreshTime > 0 ? static_cast<DWORD>(sib->refreshTime) * 10u : 5000u;
  return static_cast<DWORD>(GetTickCount() - builtAt) < tickMs;
}

// ---- the plain chain search ---------------------------------------------------

// SEARCH_EXACT: the first session with the identifier. SEARCH_NEXT: the last
// session of the chain's leading run whose identifiers are at least the one
// asked for, which in a chain running from the highest identifier down is
// the one with the smallest identifier at least that one.
uint32_t qsChainSearch(const char* root, int32_t sessionId, int searchType, int32_t* foundId) {
  uint32_t address = qsShmU32(root, ROOT_SESSIONS_ADDR);
  uint32_t best = 0;
  for (size_t steps = 0; address != 0 && steps < kMaxChainRecords; ++steps) {
    const void* session = qsShmPtr(address);
    int32_t id = qsShmI32(session, SESS_ID);
    if (searchType == SEARCH_EXACT) {
      if (id == sessionId) {
        *foundId = id;
        return address;
      }
    } else {
      if (id < sessionId) break;
      best = address;
      *foundId = id;
    }
    address = qsShmU32(session, SESS_NEXT_ADDR);
  }
  return best;
}

// ---- the ordered index ----------------------------------------------------------

struct SessionRef {
  int32_t id;
  uint32_t address;
  uint32_t next;  // the successor in the chain when the index was built
  uint32_t sqlState, thread;  // where its row's records were, for prefetching only
};

struct SessionIndex {
  bool valid = false;
  int serverNumber = -1;
  const char* root = nullptr;
  uint32_t head = 0;    // the chain's first record
  DWORD builtAt = 0;
  std::vector<SessionRef> byId;  // ascending identifiers; the chain is this backwards
  size_t cursor = 0;             // position of the last answer
};

SessionIndex sessionIndex;
int indexEnabled = 1;
unsigned indexBuilds = 0;

// One pass of the chain, in chain order. False when the chain is not
// strictly descending or does not end within the bound: such a chain is
// searched as it is.
bool qsReadChain(const char* root, std::vector<SessionRef>& out) {
  out.clear();
  uint32_t address = qsShmU32(root, ROOT_SESSIONS_ADDR);
  while (address != 0) {
    if (out.size() >= kMaxChainRecords) return false;
    const void* session = qsShmPtr(address);
    SessionRef ref = {qsShmI32(session, SESS_ID), address, qsShmU32(session, SESS_NEXT_ADDR),
                      qsShmU32(session, SESS_SQLSTATE_ADDR), qsShmU32(session, SESS_THREADS_ADDR)};
    if (!out.empty() && ref.id >= out.back().id) return false;
    out.push_back(ref);
    address = ref.next;
  }
  return true;
}

bool qsSameChain(const std::vector<SessionRef>& a, const std::vector<SessionRef>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].address != b[i].address || a[i].next != b[i].next) return false;
  return true;
}

// Builds the index from two passes that agree (the server may be relinking
// the chain while it is read). False when no such pair was read: the caller
// then searches the chain itself.
bool qsBuildIndex(int serverNumber, const char* root) {
  SessionIndex& x = sessionIndex;
  x.valid = false;
  // Kept between builds: a fault leaves the pass by a jump that runs no
  // destructor, so the passes must not own memory on this stack.
  static std::vector<SessionRef> first, second;
  for (int attempt = 0; attempt < kIndexBuildTries; ++attempt) {
    if (!qsReadChain(root, first) || !qsReadChain(root, second)) return false;
    if (!qsSameChain(first, second)) continue;
    x.byId.assign(first.rbegin(), first.rend());
    x.serverNumber = serverNumber;
    x.root = root;
    x.head = qsShmU32(root, ROOT_SESSIONS_ADDR);
    x.builtAt = GetTickCount();
    x.cursor = 0;
    x.valid = x.head == (x.byId.empty() ? 0u : x.byId.back().address);
    indexBuilds++;
    return x.valid;
  }
  return false;
}

// The index may answer for this server and root: built for them, within
// the tick, and the chain still starts where it did.
bool qsIndexUsable(int serverNumber, const char* root) {
  const SessionIndex& x = sessionIndex;
  if (!x.valid || x.serverNumber != serverNumber || x.root != root) return false;
  if (!qsYoungerThanTick(x.builtAt, serverNumber)) return false;
  if (qsShmU32(root, ROOT_SESSIONS_ADDR) != x.head) return false;
  return x.head == 0 || qsShmI32(qsShmPtr(x.head), SESS_ID) == x.byId.back().id;
}

// Position of the answer in byId, or byId.size() for none. A walk asks for
// the identifier after the last answer, so the cursor and its neighbour are
// tried before the binary search.
size_t qsIndexLookup(int32_t sessionId, int searchType) {
  SessionIndex& x = sessionIndex;
  const std::vector<SessionRef>& v = x.byId;
  size_t n = v.size();
  auto answers = [&](size_t i) {
    if (i >= n) return false;
    if (searchType == SEARCH_EXACT) return v[i].id == sessionId;
    return v[i].id >= sessionId && (i == 0 || v[i - 1].id < sessionId);
  };
  size_t at = n;
  if (answers(x.cursor)) at = x.cursor;
  else if (answers(x.cursor + 1)) at = x.cursor + 1;
  else {
    auto it = std::lower_bound(v.begin(), v.end(), sessionId,
                               [](const SessionRef& r, int32_t id) { return r.id < id; });
    at = static_cast<size_t>(it - v.begin());
    if (at < n && searchType == SEARCH_EXACT && v[at].id != sessionId) at = n;
  }
  if (at < n) x.cursor = at;
  return at;
}

// The entry still stands in memory as the index has it: the record keeps its
// identifier and successor (so nothing was linked in below it), and the
// higher session, or the root for the highest, still points at it.
bool qsRefCurrent(const char* root, size_t at) {
  const std::vector<SessionRef>& v = sessionIndex.byId;
  const SessionRef& ref = v[at];
  const void* session = qsShmPtr(ref.address);
  if (qsShmI32(session, SESS_ID) != ref.id || qsShmU32(session, SESS_NEXT_ADDR) != ref.next) return false;
  uint32_t pointedFrom = at + 1 < v.size() ? qsShmU32(qsShmPtr(v[at + 1].address), SESS_NEXT_ADDR)
                                           : qsShmU32(root, ROOT_SESSIONS_ADDR);
  return pointedFrom == ref.address;
}

// The search through the index: the record, or 0 for none.
uint32_t qsIndexSearch(int serverNumber, const char* root, int32_t sessionId, int searchType, int32_t* foundId) {
  bool fresh = false;
  if (!qsIndexUsable(serverNumber, root)) {
    if (!qsBuildIndex(serverNumber, root)) return qsChainSearch(root, sessionId, searchType, foundId);
    fresh = true;
  }
  for (;;) {
    size_t at = qsIndexLookup(sessionId, searchType);
    bool found = at < sessionIndex.byId.size();
    if (found && qsRefCurrent(root, at)) {
      // A walk asks for the next session next: start loading its records.
      if (at + 1 < sessionIndex.byId.size()) {
        const SessionRef& next = sessionIndex.byId[at + 1];
        qsPrefetchShm(qsShmPtr(next.address), SESS_BYTES);
        qsPrefetchSessionRecords(qsShmPtr(next.sqlState), qsShmPtr(next.thread));
      }
      *foundId = sessionIndex.byId[at].id;
      return sessionIndex.byId[at].address;
    }
    if (fresh) {
      // Just built and already out of date: the server is changing the
      // chain under the search.
      if (found) return qsChainSearch(root, sessionId, searchType, foundId);
      return 0;
    }
    // Past the highest identifier, with the chain's head unchanged (checked
    // before the index was used): a descending chain has nothing there, so
    // the end of every walk costs no new pass.
    if (!found && (sessionIndex.byId.empty() || sessionId > sessionIndex.byId.back().id)) return 0;
    if (!qsBuildIndex(serverNumber, root)) return qsChainSearch(root, sessionId, searchType, foundId);
    fresh = true;
  }
}

// ---- open partitions -------------------------------------------------------------

struct PartitionTable {
  bool valid = false;
  int serverNumber = -1;
  const char* root = nullptr;
  uint32_t table = 0, bucketArray = 0;
  int32_t buckets = 0;
  DWORD builtAt = 0;
  std::unordered_map<uint32_t, uint32_t> firstEntry;  // partition number -> its first entry
};

PartitionTable partitionTable;

// One pass of the buckets in order, each bucket's chain in order, keeping the
// first entry of each partition number.
void qsBuildPartitionTable(int serverNumber, const char* root) {
  PartitionTable& p = partitionTable;
  p.valid = false;
  p.firstEntry.clear();
  p.table = qsShmU32(root, ROOT_PARTITION_TABLE_ADDR);
  const void* table = qsShmPtr(p.table);
  p.buckets = qsShmI32(table, OPT_BUCKETS);
  p.bucketArray = qsShmU32(table, OPT_BUCKET_ARRAY_ADDR);
  size_t entries = 0;
  for (int32_t b = 0; b < p.buckets; ++b) {
    const void* bucket = qsShmPtr(p.bucketArray + OPTBKT_BYTES * static_cast<uint32_t>(b));
    if (qsShmU32(bucket, OPTBKT_IN_USE) == 0) continue;
    for (uint32_t e = qsShmU32(bucket, OPTBKT_FIRST_ADDR); e != 0 && entries < kMaxChainRecords;
         e = qsShmU32(qsShmPtr(e), OPTENT_NEXT_ADDR), ++entries)
      p.firstEntry.emplace(qsShmU32(qsShmPtr(e), OPTENT_PARTNUM), e);
  }
  p.serverNumber = serverNumber;
  p.root = root;
  p.builtAt = GetTickCount();
  p.valid = true;
}

bool qsPartitionTableUsable(int serverNumber, const char* root) {
  const PartitionTable& p = partitionTable;
  if (!p.valid || p.serverNumber != serverNumber || p.root != root) return false;
  if (!qsYoungerThanTick(p.builtAt, serverNumber)) return false;
  if (qsShmU32(root, ROOT_PARTITION_TABLE_ADDR) != p.table) return false;
  const void* table = qsShmPtr(p.table);
  return qsShmI32(table, OPT_BUCKETS) == p.buckets && qsShmU32(table, OPT_BUCKET_ARRAY_ADDR) == p.bucketArray;
}

}  // namespace

extern "C" int qsPartitionNames(int serverNumber, const char* root, uint32_t partnum, char* database, char* table) {
  bool fresh = false;
  if (!qsPartitionTableUsable(serverNumber, root)) {
    qsBuildPartitionTable(serverNumber, root);
    fresh = true;
  }
  for (;;) {
    auto it = partitionTable.firstEntry.find(partnum);
    if (it != partitionTable.firstEntry.end() && qsShmU32(qsShmPtr(it->second), OPTENT_PARTNUM) == partnum) {
      const void* entry = qsShmPtr(it->second);
      qsCopyShmText(qsShmAddrField(entry, OPTENT_DBNAME_ADDR), database, 27);
      qsCopyShmText(qsShmAddrField(entry, OPTENT_TABNAME_ADDR), table, 27);
      return 1;
    }
    if (fresh) return 0;
    qsBuildPartitionTable(serverNumber, root);
    fresh = true;
  }
}

extern "C" char* qsGetSessionIndex(int applIndex, int sessionId, int searchType, int* serverNumber, int* foundId) {
  qsTrace(LOG_DEBUG, "Enter qsGetSessionIndex[%d, %d, %d, 0x%lx, 0x%lx].\n", applIndex, sessionId, searchType,
          qsTraceAddress(serverNumber), qsTraceAddress(foundId));
  uint32_t address = 0;
  int server = -1;
  if (serverNumber != nullptr && foundId != nullptr && qsGetUpqApplIndex(applIndex, searchType, &server) == 1) {
    if (QS_APPL_INDEX(server) > applIndex) sessionId = 1;
    if (enable_signal(QS_TT_SESSION)) {
      int32_t found = 0;
      int attempts = 0;
      int completed = qsGuardedSearch(server, [&] {
        // A fault may have come from memory the index pointed into.
        if (attempts++ > 0) sessionIndex.valid = false;
        address = 0;
        const char* root = qsShmRoot(server);
        address = indexEnabled ? qsIndexSearch(server, root, sessionId, searchType, &found)
                               : qsChainSearch(root, sessionId, searchType, &found);
      });
      disable_signal();
      if (!completed) address = 0;
      if (address != 0) {
        *serverNumber = server;
        *foundId = found;
      }
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsGetSessionIndex - scb 0x%lx.\n", static_cast<unsigned long>(address));
  return static_cast<char*>(qsShmPtr(address));
}

extern "C" size_t qsShmTextLength(const void* text, size_t max) {
  const char* in = static_cast<const char*>(text);
  size_t n = 0;
  if (in != nullptr)
    while (n < max && in[n] != '\0') ++n;
  return n;
}

extern "C" size_t qsShmTextKeep(const void* text, size_t max) {
  const char* in = static_cast<const char*>(text);
  if (in == nullptr) return 0;
  // The character that the cut may fall into is whole within three bytes
  // past the cut: judge the text up to the end of some character there.
  size_t length = qsShmTextLength(in, max + 4);
  if (length <= max) return length;
  for (size_t end = length; end > max; --end) {
    size_t keep = qsCutLength(in, end, max);
    if (keep != max) return keep;
  }
  return max;
}

extern "C" size_t qsCopyShmText(const void* text, char* out, size_t max) {
  size_t n = qsShmTextKeep(text, max);
  const char* in = static_cast<const char*>(text);
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
  out[n] = '\0';
  return n;
}

extern "C" void qsPrefetchShm(const void* record, uint32_t bytes) {
  if (record == nullptr) return;
  const char* p = static_cast<const char*>(record);
  for (uint32_t off = 0; off < bytes; off += 64) __builtin_prefetch(p + off);
}

extern "C" void qsPrefetchSessionRecords(const void* sqlState, const void* thread) {
  static const uint32_t sqlStateLines[] = {SQLST_VERSION_ADDR, SQLST_CURRENT_DB, SQLST_DBS + SQLDB_ISOLATION,
                                           SQLST_STMT_ADDR, SQLST_LOCKWAIT_ON, SQLST_LAST_STMT_ADDR};
  static const uint32_t threadLines[] = {THR_TX_ADDR, THR_FLAGS, THR_NEXT_ADDR, THR_WAIT_ADDR, THR_PAGE_READS,
                                         THR_LOCK_REQUESTS, THR_ISAM_READS, THR_LOG_SPACE};
  const char* s = static_cast<const char*>(sqlState);
  const char* t = static_cast<const char*>(thread);
  if (s != nullptr)
    for (uint32_t off : sqlStateLines) __builtin_prefetch(s + off);
  if (t != nullptr)
    for (uint32_t off : threadLines) __builtin_prefetch(t + off);
}

extern "C" void qsSetSessionIndexEnabled(int enabled) { indexEnabled = enabled ? 1 : 0; }

extern "C" void qsDropSessionIndex(void) {
  sessionIndex.valid = false;
  partitionTable.valid = false;
}

extern "C" unsigned qsSessionIndexBuilds(void) { return indexBuilds; }
