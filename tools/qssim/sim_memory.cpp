// Shared-memory image of the simulated server and its publication.
#include "tools/qssim/sim_memory.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "tools/qssim/sim_host.h"

namespace {

// Turns the model into a byte image of the server's shared memory and copies it to mapped
// segments. simBuildImage must run first: it measures the content, plans segments, renders the
// records at their final addresses, then adds headers and faults. simShmPublish creates and maps
// the pieces and copies the image; after that simShmUpdate can copy a later build over them and
// simShmTick moves the clock, until simShmRemove takes the pieces away. SimImage carries the state
// between calls: while its geometry is kept, a new build reuses the same addresses.
constexpr uint32_t kFirstContentOffset = 0x10000;  // room for both headers of any segment size
// Later segments need less room here, because the resident header goes into the first segment
// alone.
constexpr uint32_t kChainContentOffset = 0x400;
constexpr int kKeysPerSegment = 256;               // key block of each segment
// An open partition goes into bucket partnum % 31. 0x100002 and 0x200001 both give 3, so entries
// of one bucket have to be chained.
constexpr uint32_t kPartitionBuckets = 31;

// Ties the name a scenario uses for a counter to the counter's offset in its record. Despite the
// name it also serves the thread and decision-support tables below.
struct RootCounter {
  const char* name;
  uint32_t offset;
};

// Offsets are from the root record. simRender writes these after the values it works out itself,
// so a counter named in a scenario replaces a computed one such as "threads" or "locksCurrent".
const RootCounter kRootCounters[] = {
    {"inboundAssociations", ROOT_INBOUND_ASSOCS}, {"accumulatedInboundAssociations", ROOT_ACC_INBOUND_ASSOCS},
    {"highwaterInboundAssociations", ROOT_HIGHWATER_INBOUND_ASSOCS},
    {"maxInboundAssociations", ROOT_MAX_INBOUND_ASSOCS}, {"lastInboundTime", ROOT_LAST_INBOUND_TIME},
    {"startTime", ROOT_START_TIME}, {"checkpointLogId", ROOT_CKPT_LOG_ID},
    {"blockWord", ROOT_BLOCK_WORD},
    {"diskReads", ROOT_DISK_READS}, {"bufferReads", ROOT_BUFFER_READS}, {"diskWrites", ROOT_DISK_WRITES},
    {"bufferWrites", ROOT_BUFFER_WRITES}, {"isamOpens", ROOT_ISAM_OPENS}, {"isamStarts", ROOT_ISAM_STARTS},
    {"isamReads", ROOT_ISAM_READS}, {"isamWrites", ROOT_ISAM_WRITES}, {"commits", ROOT_COMMITS},
    {"rollbacks", ROOT_ROLLBACKS}, {"lockOverflows", ROOT_LOCK_OVERFLOWS}, {"bufferWaits", ROOT_BUFFER_WAITS},
    {"lockWaits", ROOT_LOCK_WAITS}, {"checkpointWaits", ROOT_CKPT_WAITS}, {"lockRequests", ROOT_LOCK_REQUESTS},
    {"deadlocks", ROOT_DEADLOCKS}, {"lockTimeouts", ROOT_LOCK_TIMEOUTS}, {"checkpoints", ROOT_CHECKPOINTS},
    {"physicalLogPageWrites", ROOT_PLOG_PAGE_WRITES}, {"physicalLogWrites", ROOT_PLOG_WRITES},
    {"logicalLogRecords", ROOT_LLOG_RECORDS}, {"logicalLogPageWrites", ROOT_LLOG_PAGE_WRITES},
    {"logicalLogWrites", ROOT_LLOG_WRITES}, {"pageReads", ROOT_PAGE_READS}, {"pageWrites", ROOT_PAGE_WRITES},
    {"bufferFlushes", ROOT_BUFFER_FLUSHES}, {"foregroundWrites", ROOT_FOREGROUND_WRITES},
    {"lruWrites", ROOT_LRU_WRITES}, {"chunkWrites", ROOT_CHUNK_WRITES}, {"readAheadData", ROOT_READAHEAD_DATA},
    {"readAheadIndex", ROOT_READAHEAD_INDEX}, {"readAheadUsed", ROOT_READAHEAD_USED},
    {"readAheadIndexData", ROOT_READAHEAD_IDXDATA}, {"sequentialScans", ROOT_SEQ_SCANS}, {"sorts", ROOT_SORTS},
    {"diskSorts", ROOT_DISK_SORTS}, {"maxSortSpace", ROOT_MAX_SORT_SPACE}, {"threads", ROOT_THREADS},
    {"diskOutOfSpace", ROOT_DISK_OUT_OF_SPACE}, {"handledRequests", ROOT_HANDLED_REQUESTS},
    {"buffersCurrent", ROOT_BUFFERS_CURRENT}, {"buffersHighwater", ROOT_BUFFERS_HIGHWATER},
    {"locksCurrent", ROOT_LOCKS_CURRENT}, {"locksHighwater", ROOT_LOCKS_HIGHWATER},
    {"longTxCurrent", ROOT_LTX_CURRENT}, {"longTxHighwater", ROOT_LTX_HIGHWATER},
    {"ltxhwmFailures", ROOT_LTXHWM_FAILURES}, {"ltxehwmFailures", ROOT_LTXEHWM_FAILURES},
};

// Offsets are from a thread record; simRender fills these from the session's stats for its first
// thread and from the thread's own stats for further ones.
const RootCounter kThreadCounters[] = {
    {"pageReads", THR_PAGE_READS}, {"pageWrites", THR_PAGE_WRITES}, {"lockRequests", THR_LOCK_REQUESTS},
    {"lockWaits", THR_LOCK_WAITS}, {"lockTimeouts", THR_LOCK_TIMEOUTS}, {"logRecords", THR_LOG_RECORDS},
    {"isamReads", THR_ISAM_READS}, {"isamWrites", THR_ISAM_WRITES}, {"longTxs", THR_LONG_TXS},
    {"logSpace", THR_LOG_SPACE}, {"logSpaceHighwater", THR_LOG_SPACE_HIGHWATER},
};

const RootCounter kDssCounters[] = {
    {"pdqCalls", DSS_PDQ_CALLS}, {"queries", DSS_QUERIES}, {"queriesHighwater", DSS_QUERIES_HIGHWATER},
    {"queriesFailures", DSS_QUERIES_FAILURES}, {"memory", DSS_MEMORY}, {"memoryHighwater", DSS_MEMORY_HIGHWATER},
    {"memoryFailures", DSS_MEMORY_FAILURES}, {"scans", DSS_SCANS}, {"scansHighwater", DSS_SCANS_HIGHWATER},
    {"scansFailures", DSS_SCANS_FAILURES},
};

// The sum is made in 64 bits, so a value near 4 GB does not wrap before it is rounded; the result
// is then cut to 32 bits. 0x12345 with step 0x10000 gives 0x20000.
uint32_t simRoundUp(uint64_t v, uint32_t step) { return static_cast<uint32_t>((v + step - 1) / step * step); }

// Content of one segment, addressed by the addresses it will have.
struct SimArena {
  // The address bytes[0] will have once mapped, which turns an offset into an address and back.
  uint32_t base = 0;
  // alloc does not look at this limit; simBuildImage compares it with the size once everything is
  // laid out.
  uint32_t capacity = 0;
  std::vector<uint8_t> bytes;

  // Pads to the alignment, then grows: at size 13 with alignment 8 the record starts at offset 16.
  // New bytes are zero, and simRender relies on that for empty pointers and string ends. Growing
  // may move the storage, so a pointer got from SimWriter::at must not be kept across a call. The
  // alignment counts from base, which therefore has to be aligned itself.
  uint32_t alloc(uint32_t n, uint32_t align = 8) {
    size_t off = (bytes.size() + align - 1) / align * align;
    bytes.resize(off + n, 0);
    return base + static_cast<uint32_t>(off);
  }
  // The lower bound is tested first, since the unsigned subtraction would wrap for an address
  // below base.
  bool holds(uint32_t addr) const { return addr >= base && addr - base < bytes.size(); }
};

// Writes into the arenas by address, so records may refer to each other in any order.
struct SimWriter {
  // The second entry is null when the whole content goes into one segment.
  SimArena* arenas[2];

  // Finds the arena that holds the address, so callers need not know in which segment a record
  // lies. The two ranges must not overlap. The writers below use the result without a test, so a
  // record has to be allocated before its fields are written.
  uint8_t* at(uint32_t addr, uint32_t off) {
    for (SimArena* a : arenas)
      if (a != nullptr && a->holds(addr + off)) return a->bytes.data() + (addr + off - a->base);
    return nullptr;
  }
  void u8(uint32_t rec, uint32_t off, uint8_t v) { *at(rec, off) = v; }
  // Keeps the low 16 bits of v, so callers pass values that fit.
  void u16(uint32_t rec, uint32_t off, uint32_t v) { qsShmPut16(at(rec, off), 0, static_cast<uint16_t>(v)); }
  void u32(uint32_t rec, uint32_t off, uint32_t v) { qsShmPut32(at(rec, off), 0, v); }
  void f32(uint32_t rec, uint32_t off, float v) { qsShmPutF32(at(rec, off), 0, v); }
  // Copies at most width - 1 bytes and relies on the record still being zero for the terminator.
  void text(uint32_t rec, uint32_t off, const std::string& s, uint32_t width) {
    std::memcpy(at(rec, off), s.data(), std::min<size_t>(s.size(), width - 1));
  }
  // Fixed-width text: filled up with blanks and without a terminator, so a name of exactly width
  // bytes uses the field fully.
  void padded(uint32_t rec, uint32_t off, const std::string& s, uint32_t width) {
    uint8_t* p = at(rec, off);
    std::memset(p, ' ', width);
    std::memcpy(p, s.data(), std::min<size_t>(s.size(), width));
  }
  // The extra byte is the terminator, already zero from alloc. When a call to this is an argument
  // of u32, it has finished before u32 looks up its own address, so growing the arena does no harm
  // there.
  uint32_t string(SimArena& a, const std::string& s) {
    uint32_t addr = a.alloc(static_cast<uint32_t>(s.size()) + 1, 1);
    std::memcpy(at(addr, 0), s.data(), s.size());
    return addr;
  }
};

// Gives def for a counter the map does not name.
uint32_t simCounter(const std::map<std::string, uint32_t>& m, const char* name, uint32_t def) {
  auto it = m.find(name);
  return it == m.end() ? def : it->second;
}

// Where every lock of the model sits in the lock table.
struct SimLockPlan {
  struct Slot {
    int session = -1;  // holder's index in the model, -1 for none
    // Points into the model, so a plan is good only while the model's sessions and their locks
    // stay unchanged.
    const SimLock* lock = nullptr;
    std::vector<int> waiters;  // sessions waiting for it
  };
  std::vector<Slot> slots;
  std::vector<std::vector<int>> held;  // per session: its slots, in order
  std::vector<int> waitSlot;           // per session: the slot it waits for, -1
};

// Held locks get their slots first, session by session, so that the second pass can find the lock
// a session waits for whatever the order of the sessions. If session 0 holds two locks and session
// 1 one, they take slots 0, 1 and 2; session 1 waiting for the first of them gets waitSlot 0.
SimLockPlan simPlanLocks(const SimModel& m) {
  SimLockPlan p;
  p.held.resize(m.sessions.size());
  p.waitSlot.assign(m.sessions.size(), -1);
  for (size_t s = 0; s < m.sessions.size(); ++s)
    for (const SimLock& l : m.sessions[s].locks) {
      p.held[s].push_back(static_cast<int>(p.slots.size()));
      p.slots.push_back({static_cast<int>(s), &l, {}});
    }
  for (size_t s = 0; s < m.sessions.size(); ++s) {
    const SimSession& x = m.sessions[s];
    if (!x.waiting) continue;
    // Takes the first slot with the same partition and row that is not the session's own. A slot
    // without a holder matches too, so two sessions waiting for the same unheld lock share it.
    int found = -1;
    for (size_t i = 0; i < p.slots.size() && found < 0; ++i)
      if (p.slots[i].session != static_cast<int>(s) && p.slots[i].lock->partnum == x.waitsFor.partnum &&
          p.slots[i].lock->rowid == x.waitsFor.rowid)
        found = static_cast<int>(i);
    // No other session holds the lock, so it gets a slot without a holder and the waiter still has
    // something to point to.
    if (found < 0) {
      found = static_cast<int>(p.slots.size());
      p.slots.push_back({-1, &x.waitsFor, {}});
    }
    p.slots[found].waiters.push_back(static_cast<int>(s));
    p.waitSlot[s] = found;
  }
  return p;
}

// One entry of the open-partition table, which gives a partition number its database and table
// names.
struct SimOpenPartition {
  std::string database, table;
  uint32_t partnum;
};

// Lays the whole model out into the two content arenas.
void simRender(const SimModel& m, int pid, SimArena& a0, SimArena& a1, bool split, SimImage& img) {
  SimWriter w{{&a0, split ? &a1 : nullptr}};
  SimArena& va = split ? a1 : a0;  // sessions and their records
  // The addresses recorded here belong to one layout, and a new render may place the records
  // elsewhere.
  img.faultFields.clear();
  const SimServer& s = m.server;
  uint32_t now = static_cast<uint32_t>(time(nullptr));

  // The root and the process record are allocated before anything of variable size, so they keep
  // their addresses from build to build while the geometry stays.
  uint32_t root = a0.alloc(ROOT_BYTES, 64);
  img.rootAddress = root;
  uint32_t proc = a0.alloc(PROC_BYTES);
  img.processAddress = proc;
  w.u32(root, ROOT_PROCESS_ADDR, proc);
  w.u32(proc, PROC_VPS, static_cast<uint32_t>(s.vps));
  // The starting value; simShmTick moves it on without a new build.
  w.u32(proc, PROC_CLOCK, now);
  w.u32(proc, PROC_MAIN_THREAD, static_cast<uint32_t>(pid));
  w.u32(proc, PROC_LATCH_WAITS, s.latchWaits);

  uint32_t net = a0.alloc(NET_BYTES);
  uint32_t listen = a0.alloc(NETLISTEN_BYTES);
  w.u32(root, ROOT_NETWORK_ADDR, net);
  w.u32(net, NET_RECEIVES, s.netReceives);
  w.u32(net, NET_SENDS, s.netSends);
  w.u32(net, NET_LISTEN_ADDR, listen);
  w.u32(listen, NETLISTEN_REJECTED, s.netRejected);

  uint32_t recov = a0.alloc(RECOV_BYTES);
  w.u32(root, ROOT_RECOVERY_ADDR, recov);
  w.u32(recov, RECOV_STATE, static_cast<uint32_t>(s.recoveryState));
  w.u32(recov, RECOV_COUNT, static_cast<uint32_t>(s.recoveryCount));
  // Without decision-support data the root's pointer stays 0.
  if (s.hasDss) {
    uint32_t dss = a0.alloc(DSS_BYTES);
    w.u32(root, ROOT_DSS_ADDR, dss);
    for (const RootCounter& c : kDssCounters) w.u32(dss, c.offset, simCounter(s.dss, c.name, 0));
  }

  // The two casts keep a negative mode as its 16-bit pattern: -1 is stored as 0xFFFF.
  w.u16(root, ROOT_MODE, static_cast<uint16_t>(static_cast<int16_t>(s.mode)));
  w.u32(root, ROOT_START_TIME, s.startTime);
  w.u16(root, ROOT_PAGE_SIZE, static_cast<uint16_t>(s.pageSize));
  w.u16(root, ROOT_CKPT_FLAG, s.checkpoint);
  w.u32(root, ROOT_BLOCK_WORD, s.blockWord);
  w.u32(root, ROOT_INBOUND_ASSOCS, s.inboundAssocs);
  w.u32(root, ROOT_ACC_INBOUND_ASSOCS, s.accInboundAssocs);
  w.u32(root, ROOT_HIGHWATER_INBOUND_ASSOCS, s.highwaterInbound);
  w.u32(root, ROOT_MAX_INBOUND_ASSOCS, s.maxInbound);
  w.u32(root, ROOT_LAST_INBOUND_TIME, s.lastInboundTime);
  w.u32(root, ROOT_CKPT_LOG_ID, static_cast<uint32_t>(s.ckptLog));

  // Dbspaces, chunks and their mirrors.
  int maxDbspace = 0;
  std::map<int, uint32_t> dbspaceAddr;
  for (const SimDbspace& d : m.dbspaces) {
    uint32_t rec = a0.alloc(DBSP_BYTES);
    dbspaceAddr[d.number] = rec;
    maxDbspace = std::max(maxDbspace, d.number);
    // The root's table is indexed by dbspace number: number 3 goes 12 bytes into it, and numbers
    // not in use stay 0.
    w.u32(root, ROOT_DBSPACE_TABLE + 4 * static_cast<uint32_t>(d.number), rec);
    w.u16(rec, DBSP_NUMBER, static_cast<uint32_t>(d.number));
    w.u16(rec, DBSP_FLAGS, d.flags);
    w.u32(rec, DBSP_CREATED, d.created);
    w.padded(rec, DBSP_NAME, d.name, DBSP_NAME_LEN);
    w.padded(rec, DBSP_OWNER, d.owner, DBSP_OWNER_LEN);
    std::vector<const SimChunk*> own;
    for (const SimChunk& c : m.chunks)
      if (c.dbspace == d.number) own.push_back(&c);
    // Sorted by number because the records form a chain. A dbspace with chunks 5 and 1 starts at
    // 1, whose next is 5, whose next is 0, the end.
    std::sort(own.begin(), own.end(), [](const SimChunk* x, const SimChunk* y) { return x->number < y->number; });
    w.u16(rec, DBSP_FIRST_CHUNK, own.empty() ? 0 : static_cast<uint32_t>(own[0]->number));
    w.u16(rec, DBSP_CHUNKS, static_cast<uint32_t>(own.size()));
    for (size_t i = 0; i < own.size(); ++i) {
      const SimChunk& c = *own[i];
      uint16_t next = i + 1 < own.size() ? static_cast<uint16_t>(own[i + 1]->number) : 0;
      // A mirrored chunk gets a second record in the mirror table under the same number. Offset,
      // flags and path are its own; size, free pages, chain and counters repeat the primary's.
      for (int mirror = 0; mirror < (c.mirrored ? 2 : 1); ++mirror) {
        uint32_t ch = a0.alloc(CHUNK_BYTES);
        w.u32(root, (mirror ? ROOT_MIRROR_TABLE : ROOT_CHUNK_TABLE) + 4 * static_cast<uint32_t>(c.number), ch);
        w.u16(ch, CHUNK_NUMBER, static_cast<uint32_t>(c.number));
        w.u16(ch, CHUNK_NEXT, next);
        w.u32(ch, CHUNK_OFFSET, mirror ? c.mirrorOffset : c.offset);
        w.u32(ch, CHUNK_SIZE, c.size);
        w.u32(ch, CHUNK_FREE, c.free);
        w.u16(ch, CHUNK_DBSPACE, static_cast<uint32_t>(c.dbspace));
        w.u16(ch, CHUNK_FLAGS, mirror ? c.mirrorFlags : c.flags);
        w.text(ch, CHUNK_PATH, mirror ? c.mirrorPath : c.path, CHUNK_PATH_LEN);
        w.u32(ch, CHUNK_READS, c.reads);
        w.u32(ch, CHUNK_WRITES, c.writes);
        w.u32(ch, CHUNK_BYTES_READ, c.bytesRead);
        w.u32(ch, CHUNK_BYTES_WRITTEN, c.bytesWritten);
      }
    }
  }
  // The highest number in use, not the count: dbspaces 1 and 7 give 7, so a reader going through
  // the table reaches both.
  w.u16(root, ROOT_MAX_DBSPACE, static_cast<uint32_t>(maxDbspace));

  // Logical logs and the physical log.
  uint32_t logs = a0.alloc(LLOG_BYTES * static_cast<uint32_t>(std::max<size_t>(m.logs.size(), 1)));
  w.u16(root, ROOT_LOG_COUNT, static_cast<uint32_t>(m.logs.size()));
  w.u32(root, ROOT_LOG_TABLE_ADDR, logs);
  // The entries lie one after another in a single block, so a log is found by its index and needs
  // no pointer.
  for (size_t i = 0; i < m.logs.size(); ++i) {
    const SimLog& l = m.logs[i];
    uint32_t e = logs + LLOG_BYTES * static_cast<uint32_t>(i);
    w.u16(e, LLOG_IN_USE, l.inUse ? 1 : 0);
    w.u16(e, LLOG_FLAGS, l.flags);
    w.u32(e, LLOG_FILL_TIME, l.fillTime);
    w.u32(e, LLOG_ID, static_cast<uint32_t>(l.id));
    // The chunk number goes above bit 20 and the page below it. Page positions follow the index in
    // the list: with 500 pages each, the log at index 2 starts at page 2 * 500 + 53 = 1053.
    w.u32(e, LLOG_START, (static_cast<uint32_t>(l.chunk) << 20) | (static_cast<uint32_t>(i) * l.pages + 53));
    w.u32(e, LLOG_PAGES, l.pages);
    w.u32(e, LLOG_PAGES_USED, l.pagesUsed);
  }
  // The physical log's fields are part of the root record; its buffer alone has a record of its
  // own.
  uint32_t plog = root + ROOT_PHYSLOG;
  uint32_t plogBuf = a0.alloc(PLOGBUF_BYTES);
  w.u32(plog, PLOG_BUFFER_ADDR, plogBuf);
  w.u16(plogBuf, PLOGBUF_USED, static_cast<uint16_t>(m.physLog.bufferUsed));
  w.u16(plog, PLOG_BUFFER_SIZE, static_cast<uint16_t>(m.physLog.bufferSize));
  w.u32(plog, PLOG_START, (static_cast<uint32_t>(m.physLog.chunk) << 20) | 3);
  w.u32(plog, PLOG_PAGES, m.physLog.pages);
  w.u32(plog, PLOG_PAGES_USED, m.physLog.pagesUsed);

  // Partition records of open tables, listed by their dbspaces, and the
  // open-partition table that names them (and every locked table).
  std::map<int, std::vector<uint32_t>> dbspaceParts;
  std::vector<SimOpenPartition> open;
  // Writes the statistics of one partition and notes its address under its dbspace, since the
  // dbspace's array can only be allocated when the number of its partitions is known.
  auto addPartition = [&](const SimPartitionStats& p, uint32_t partnum) {
    uint32_t rec = a0.alloc(PART_BYTES);
    w.u16(rec, PART_FLAGS, p.flags);
    w.u16(rec, PART_USERS, static_cast<uint16_t>(p.users));
    w.u32(rec, PART_PARTNUM, partnum);
    w.u32(rec, PART_LOCK_REQUESTS, p.lockRequests);
    w.u32(rec, PART_LOCK_WAITS, p.lockWaits);
    w.u32(rec, PART_LOCK_TIMEOUTS, p.lockTimeouts);
    w.u32(rec, PART_ISAM_READS, p.isamReads);
    w.u32(rec, PART_ISAM_WRITES, p.isamWrites);
    w.u32(rec, PART_BUFFER_READS, p.bufferReads);
    w.u32(rec, PART_BUFFER_WRITES, p.bufferWrites);
    dbspaceParts[static_cast<int>(qsShmPartnumDbspace(partnum))].push_back(rec);
  };
  // Partition numbers that already have an entry in open, so that a table locked by many sessions
  // is listed once.
  std::map<uint32_t, bool> named;
  for (const SimDatabase& d : m.databases)
    for (const SimTable& t : d.tables) {
      // Partition number 0 means the table has no storage of its own; its fragments are looked at
      // separately below.
      if (t.partnum != 0 && t.active.open) {
        addPartition(t.active, t.partnum);
        open.push_back({d.name, t.name, t.partnum});
        named[t.partnum] = true;
      }
      for (const SimFragment& f : t.fragments)
        if (f.active.open) {
          addPartition(f.active, f.partnum);
          open.push_back({d.name, t.name, f.partnum});
          named[f.partnum] = true;
        }
    }
  // Tables that are locked or waited for but not open get a name entry too, without a partition
  // record. Locks without a table name, with partition 0 or on the sysdatabases partition are left
  // out.
  for (const SimSession& x : m.sessions) {
    std::vector<const SimLock*> ls;
    for (const SimLock& l : x.locks) ls.push_back(&l);
    if (x.waiting) ls.push_back(&x.waitsFor);
    for (const SimLock* l : ls)
      if (l->partnum != 0 && l->partnum != SHM_SYSDATABASES_PARTNUM && !named[l->partnum] && !l->table.empty()) {
        open.push_back({l->database, l->table, l->partnum});
        named[l->partnum] = true;
      }
  }
  for (auto& [number, recs] : dbspaceParts) {
    // A partition in a dbspace the model does not have is not listed under one, but it keeps its
    // entry in the open-partition table.
    auto it = dbspaceAddr.find(number);
    if (it == dbspaceAddr.end()) continue;
    // One empty slot first: arrays of a running server have holes.
    uint32_t arr = a0.alloc(4 * static_cast<uint32_t>(recs.size() + 1));
    // Slot 0 stays empty and the count stored below includes it: 3 partitions take slots 1 to 3 of
    // an array of 4.
    for (size_t i = 0; i < recs.size(); ++i) w.u32(arr, 4 * static_cast<uint32_t>(i + 1), recs[i]);
    w.u32(it->second, DBSP_PARTITIONS_ADDR, arr);
    w.u32(it->second, DBSP_PARTITION_COUNT, static_cast<uint32_t>(recs.size() + 1));
  }
  uint32_t opt = a0.alloc(OPT_BYTES);
  uint32_t buckets = a0.alloc(OPTBKT_BYTES * kPartitionBuckets);
  w.u32(root, ROOT_PARTITION_TABLE_ADDR, opt);
  w.u32(opt, OPT_BUCKETS, kPartitionBuckets);
  w.u32(opt, OPT_BUCKET_ARRAY_ADDR, buckets);
  // Remembers where the pointer to the bucket array is stored, so that the fault
  // "partitionBuckets" can overwrite it.
  img.faultFields["partitionBuckets"] = opt + OPT_BUCKET_ARRAY_ADDR;
  // The last entry of each bucket's chain, or 0 while the bucket is empty. New entries go on the
  // end, which keeps the order of open.
  std::vector<uint32_t> lastInBucket(kPartitionBuckets, 0);
  for (const SimOpenPartition& p : open) {
    uint32_t e = a0.alloc(OPTENT_BYTES);
    w.u32(e, OPTENT_DBNAME_ADDR, w.string(a0, p.database));
    w.u32(e, OPTENT_TABNAME_ADDR, w.string(a0, p.table));
    w.u32(e, OPTENT_PARTNUM, p.partnum);
    uint32_t b = buckets + OPTBKT_BYTES * (p.partnum % kPartitionBuckets);
    uint32_t& last = lastInBucket[p.partnum % kPartitionBuckets];
    // The first entry hangs on the bucket itself, later ones on the entry before them.
    if (last == 0) {
      w.u32(b, OPTBKT_IN_USE, 1);
      w.u32(b, OPTBKT_FIRST_ADDR, e);
    } else {
      w.u32(last, OPTENT_NEXT_ADDR, e);
    }
    last = e;
  }

  // Lock table, then the sessions that hold and wait for its locks.
  SimLockPlan plan = simPlanLocks(m);
  // A table size set by the scenario is raised if the locks need more: size 5 with 10 slots
  // becomes 10. Without a set size, 64 free entries are added, so 10 slots give 74.
  uint32_t lockCount = m.memory.lockTableSize != 0 ? std::max<uint32_t>(m.memory.lockTableSize,
                                                                        static_cast<uint32_t>(plan.slots.size()))
                                                   : static_cast<uint32_t>(plan.slots.size()) + 64;
  uint32_t lockTable = a0.alloc(LOCK_BYTES * lockCount, 4);
  w.u32(root, ROOT_LOCK_COUNT, lockCount);
  w.u32(root, ROOT_LOCK_TABLE_ADDR, lockTable);
  // Slot numbers of the plan are indexes into the lock table, so the address follows from the
  // number and locks can be linked in any order.
  auto lockAddr = [&](int slot) { return lockTable + LOCK_BYTES * static_cast<uint32_t>(slot); };
  for (size_t i = 0; i < plan.slots.size(); ++i) {
    const SimLock& l = *plan.slots[i].lock;
    uint32_t rec = lockAddr(static_cast<int>(i));
    w.u8(rec, LOCK_TYPE, static_cast<uint8_t>(l.type));
    // Entries past the planned slots stay zero and so are not marked as in use.
    w.u8(rec, LOCK_STATE, LOCK_STATE_IN_USE);
    w.u32(rec, LOCK_PARTNUM, l.partnum);
    w.u32(rec, LOCK_ROWID, l.rowid);
    w.u32(rec, LOCK_GRANT_TIME, l.grantTime);
  }

  // Holds indexes and not sessions, because the lock plan and firstThread are indexed by the
  // session's place in the model.
  std::vector<size_t> order(m.sessions.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The session chain runs from the highest id to the lowest: 1, 2 and 3 are linked as 3, 2, 1.
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return m.sessions[x].id > m.sessions[y].id; });
  std::vector<uint32_t> firstThread(m.sessions.size(), 0);
  uint32_t previous = 0;
  uint32_t threadsTotal = 0;
  for (size_t idx : order) {
    const SimSession& x = m.sessions[idx];
    uint32_t rec = va.alloc(SESS_BYTES);
    if (previous == 0) w.u32(root, ROOT_SESSIONS_ADDR, rec);
    else w.u32(previous, SESS_NEXT_ADDR, rec);
    previous = rec;
    w.u32(rec, SESS_ID, static_cast<uint32_t>(x.id));
    // A waiting session gets bit 0 set only when the scenario gives no flags; flags it does give
    // are kept as they are.
    w.u32(rec, SESS_FLAGS, x.flags | (x.waiting && x.flags == 0 ? 1u : 0u));
    w.text(rec, SESS_USER, x.user, SESS_USER_LEN);
    w.u32(rec, SESS_CLIENT_PID, static_cast<uint32_t>(x.pid));
    // An empty text leaves the pointer 0 and takes no space; the same holds for the host below.
    if (!x.tty.empty()) w.u32(rec, SESS_TTY_ADDR, w.string(va, x.tty));
    if (!x.host.empty()) w.u32(rec, SESS_HOST_ADDR, w.string(va, x.host));
    uint32_t conn = va.alloc(CONN_BYTES);
    w.u32(conn, CONN_TIME, x.connectTime);
    w.u32(rec, SESS_CONN_ADDR, conn);
    if (x.hasSqlError) {
      uint32_t err = va.alloc(SQLERR_BYTES);
      w.u16(err, SQLERR_SQL, static_cast<uint16_t>(x.sqlError));
      w.u16(err, SQLERR_ISAM, static_cast<uint16_t>(x.isamError));
      w.u32(rec, SESS_SQLERR_ADDR, err);
    }
    if (!x.memoryPools.empty()) {
      // One slot more than there are pools, left at 0; the count stored below includes it.
      uint32_t pools = va.alloc(4 * static_cast<uint32_t>(x.memoryPools.size() + 1));
      for (size_t i = 0; i < x.memoryPools.size(); ++i) {
        uint32_t pool = va.alloc(POOL_BYTES);
        w.u32(pool, POOL_SIZE, x.memoryPools[i]);
        w.u32(pools, 4 * static_cast<uint32_t>(i), pool);
      }
      w.u32(rec, SESS_POOL_COUNT, static_cast<uint32_t>(x.memoryPools.size() + 1));  // the last slot is empty
      w.u32(rec, SESS_POOLS_ADDR, pools);
    }
    if (x.hasSql) {
      uint32_t sql = va.alloc(SQLST_BYTES);
      w.u32(rec, SESS_SQLSTATE_ADDR, sql);
      if (!x.programVersion.empty()) w.u32(sql, SQLST_VERSION_ADDR, w.string(va, x.programVersion));
      // Index 0 makes the first database entry the current one, and that is the one filled below.
      w.u32(sql, SQLST_CURRENT_DB, 0);
      w.text(sql, SQLST_DBS + SQLDB_NAME, x.database, SQLDB_NAME_LEN);
      w.u16(sql, SQLST_DBS + SQLDB_ISOLATION, static_cast<uint16_t>(x.isolation));
      w.u16(sql, SQLST_LOCKWAIT_ON, static_cast<uint16_t>(x.lockWaitOn));
      w.u16(sql, SQLST_LOCKWAIT_SECS, static_cast<uint16_t>(x.lockWaitSeconds));
      if (!x.statement.empty()) {
        uint32_t stmt = va.alloc(STMT_BYTES);
        uint32_t info = va.alloc(STMTINFO_BYTES);
        w.u32(sql, SQLST_STMT_ADDR, stmt);
        w.u32(stmt, STMT_INFO_ADDR, info);
        w.u32(info, STMTINFO_TEXT_ADDR, w.string(va, x.statement));
        w.f32(info, STMTINFO_COST, x.cost);
        w.f32(info, STMTINFO_ROWS, x.estimatedRows);
      }
      if (!x.lastStatement.empty()) w.u32(sql, SQLST_LAST_STMT_ADDR, w.string(va, x.lastStatement));
    }
    uint32_t tx = 0;
    // The transaction record is where a session's locks hang. Without one, the locks still stand
    // in the table but have no owner and no chain, and the first thread's transaction pointer is
    // 0.
    if (x.hasTransaction) {
      tx = va.alloc(TX_BYTES);
      w.u32(tx, TX_FLAGS, x.txFlags);
      w.u32(tx, TX_FIRST_LOG, x.firstLog);
      w.u32(tx, TX_LAST_LOG, x.lastLog);
      w.u32(tx, TX_LOCKS_HELD, static_cast<uint32_t>(x.locks.size()));
      const std::vector<int>& held = plan.held[idx];
      if (!held.empty()) w.u32(tx, TX_LOCKS_ADDR, lockAddr(held[0]));
      // Links the held locks in the order of the model and points each back to the transaction;
      // the last one's next stays 0.
      for (size_t i = 0; i < held.size(); ++i) {
        w.u32(lockAddr(held[i]), LOCK_OWNER_ADDR, tx);
        if (i + 1 < held.size()) w.u32(lockAddr(held[i]), LOCK_NEXT_ADDR, lockAddr(held[i + 1]));
      }
    }
    uint32_t prevThread = 0;
    // The first thread carries the session's own data: transaction, flags, waits and counters.
    // Thread t after it takes entry t - 1 of moreThreads. With 4 threads and one such entry, the
    // last two have just an empty wait record.
    for (int t = 0; t < x.threads; ++t) {
      uint32_t th = va.alloc(THR_BYTES);
      ++threadsTotal;
      uint32_t wait = va.alloc(WAIT_BYTES);
      w.u32(th, THR_WAIT_ADDR, wait);
      if (prevThread == 0) {
        w.u32(rec, SESS_THREADS_ADDR, th);
        firstThread[idx] = th;
        w.u32(th, THR_TX_ADDR, tx);
        // As with the session flags, the lock-wait flag is added only when the scenario gives no
        // thread flags.
        w.u32(th, THR_FLAGS, x.threadFlags | (x.waiting && x.threadFlags == 0 ? THR_FLAG_LOCK_WAIT : 0u));
        w.u32(wait, WAIT_MUTEX, x.waitMutex);
        w.u32(wait, WAIT_CONDITION, x.waitCondition);
        for (const RootCounter& c : kThreadCounters) w.u32(th, c.offset, simCounter(x.stats, c.name, 0));
        if (plan.waitSlot[idx] >= 0) w.u32(th, THR_LOCK_WAIT_ADDR, lockAddr(plan.waitSlot[idx]));
        // The fault "thread:ID" breaks the link after the session's first thread, so the first
        // thread itself can still be reached.
        img.faultFields["thread:" + std::to_string(x.id)] = th + THR_NEXT_ADDR;
      } else {
        w.u32(prevThread, THR_NEXT_ADDR, th);
        if (static_cast<size_t>(t) <= x.moreThreads.size()) {
          const SimThread& d = x.moreThreads[static_cast<size_t>(t) - 1];
          w.u32(th, THR_FLAGS, d.flags);
          w.u32(wait, WAIT_MUTEX, d.waitMutex);
          w.u32(wait, WAIT_CONDITION, d.waitCondition);
          for (const RootCounter& c : kThreadCounters) w.u32(th, c.offset, simCounter(d.stats, c.name, 0));
          // A negative count means no count was given, and the thread then has no transaction
          // record. Otherwise the record holds the number alone, with no locks chained to it.
          if (d.locksHeld >= 0) {
            uint32_t own = va.alloc(TX_BYTES);
            w.u32(own, TX_LOCKS_HELD, static_cast<uint32_t>(d.locksHeld));
            w.u32(th, THR_TX_ADDR, own);
          }
        }
      }
      prevThread = th;
    }
  }
  // Waiters of each lock, chained through the threads.
  for (size_t i = 0; i < plan.slots.size(); ++i) {
    // Runs after the session loop because a chain may join threads of different sessions, which
    // all need their addresses by then. A session is represented by its first thread.
    uint32_t prevWaiter = 0;
    for (int sIdx : plan.slots[i].waiters) {
      uint32_t th = firstThread[static_cast<size_t>(sIdx)];
      if (prevWaiter == 0) w.u32(lockAddr(static_cast<int>(i)), LOCK_WAITERS_ADDR, th);
      else w.u32(prevWaiter, THR_NEXT_WAITER_ADDR, th);
      prevWaiter = th;
    }
  }
  w.u32(root, ROOT_THREADS, threadsTotal);
  // Counts held locks, so slots that exist just for waiters are not included.
  uint32_t heldTotal = 0;
  for (const auto& h : plan.held) heldTotal += static_cast<uint32_t>(h.size());
  w.u32(root, ROOT_LOCKS_CURRENT, heldTotal);
  // Comes last so that the scenario's values win over those written above; counters it does not
  // name keep what is there.
  for (const RootCounter& c : kRootCounters) {
    auto it = s.counters.find(c.name);
    if (it != s.counters.end()) w.u32(root, c.offset, it->second);
  }
}

// The record-address fields that `fault` can send to unmapped memory.
struct SimFaultPointer {
  // Name by which a scenario or command refers to the pointer.
  const char* name;
  uint32_t offset;  // in the root record
};

// Every entry lies in the root record, the last one inside its embedded physical log, so an offset
// from the root is enough to find it.
const SimFaultPointer kFaultPointers[] = {
    {"process", ROOT_PROCESS_ADDR}, {"sessions", ROOT_SESSIONS_ADDR}, {"network", ROOT_NETWORK_ADDR},
    {"logs", ROOT_LOG_TABLE_ADDR}, {"locks", ROOT_LOCK_TABLE_ADDR}, {"partitions", ROOT_PARTITION_TABLE_ADDR},
    {"recovery", ROOT_RECOVERY_ADDR}, {"decisionSupport", ROOT_DSS_ADDR},
    {"physicalLogBuffer", ROOT_PHYSLOG + PLOG_BUFFER_ADDR},
};

// "dbspace:N", "chunk:N" and "mirror:N" name slots of the root's tables.
bool simFaultSlot(const std::string& name, uint32_t& offset) {
  // Fixed names are tried before the numbered ones. offset is changed only when the name is
  // accepted.
  for (const SimFaultPointer& p : kFaultPointers)
    if (name == p.name) {
      offset = p.offset;
      return true;
    }
  struct {
    const char* prefix;
    uint32_t table;
    uint32_t slots;
  } tables[] = {{"dbspace:", ROOT_DBSPACE_TABLE, SHM_MAX_DBSPACES},
                {"chunk:", ROOT_CHUNK_TABLE, SHM_MAX_CHUNKS},
                {"mirror:", ROOT_MIRROR_TABLE, SHM_MAX_CHUNKS}};
  for (const auto& t : tables) {
    size_t n = std::strlen(t.prefix);
    if (name.compare(0, n, t.prefix) != 0) continue;
    char* end = nullptr;
    unsigned long v = std::strtoul(name.c_str() + n, &end, 10);
    // Refuses "chunk:" without digits, text after them and numbers beyond the table, which would
    // lead outside it. "chunk:3" gives the chunk table's offset plus 12.
    if (end == name.c_str() + n || *end != '\0' || v >= t.slots) return false;
    offset = t.table + 4 * static_cast<uint32_t>(v);
    return true;
  }
  return false;
}

// Fills in the segment headers, which form a chain through the segments, and the resident header
// in the first. It needs the final geometry, the byte buffers at full size and the root's address.
void simWriteHeaders(const SimModel& m, SimImage& img) {
  size_t n = img.geom.size();
  // The virtual size is the sum of the segments after the first; the first counts as resident.
  uint32_t virt = 0;
  for (size_t i = 1; i < n; ++i) virt += img.geom[i].size;
  for (size_t i = 0; i < n; ++i) {
    const SimSegmentGeom& g = img.geom[i];
    uint8_t* h = img.bytes[i].data();
    // Starts at 1 because the header lists the keys of the further pieces: keys 10, 11 and 12 are
    // stored as 11, 12 and -1. The loop stops one short of the room so that the closing -1 fits.
    size_t k = 1;
    for (; k < g.keys.size() && k - 1 < SEGHDR_MAX_PIECE_KEYS - 1; ++k)
      qsShmPut32(h, SEGHDR_PIECE_KEYS + 4 * static_cast<uint32_t>(k - 1), static_cast<uint32_t>(g.keys[k]));
    qsShmPut32(h, SEGHDR_PIECE_KEYS + 4 * static_cast<uint32_t>(k - 1), static_cast<uint32_t>(-1));
    qsShmPut32(h, SEGHDR_SIZE, g.size);
    qsShmPut32(h, SEGHDR_PIECE_SIZE, g.pieceSize);
    qsShmPut32(h, SEGHDR_MAP_ADDR, g.address);
    // Address and key of the next segment let a reader go on from header to header; the last one
    // has a key that says there is no more.
    if (i + 1 < n) {
      qsShmPut32(h, SEGHDR_NEXT_ADDR, img.geom[i + 1].address);
      qsShmPut32(h, SEGHDR_NEXT_KEY, static_cast<uint32_t>(img.geom[i + 1].keys[0]));
    } else {
      qsShmPut32(h, SEGHDR_NEXT_KEY, static_cast<uint32_t>(SHM_NO_NEXT_KEY));
    }
  }
  // The position depends on the size of the first segment, so it is worked out from the plan and
  // not fixed.
  uint8_t* res = img.bytes[0].data() + qsResidentHeaderOffset(img.geom[0].size);
  qsShmPut16(res, RESHDR_MAGIC, RESHDR_MAGIC_VALUE);
  qsShmPut16(res, RESHDR_SEGMENTS, static_cast<uint16_t>(n));
  qsShmPut32(res, RESHDR_RESIDENT_SIZE, img.geom[0].size);
  qsShmPut32(res, RESHDR_VIRTUAL_SIZE, virt);
  qsShmPut32(res, RESHDR_MESSAGE_SIZE, 0);
  qsShmPut32(res, RESHDR_PIECE_SIZE, img.geom[0].pieceSize);
  qsShmPut32(res, RESHDR_ROOT_ADDR, img.rootAddress);
  (void)m;
}

// Segment geometry for content of the given sizes.
std::vector<SimSegmentGeom> simPlan(const SimModel& m, int firstKey, size_t need0, size_t need1) {
  std::vector<SimSegmentGeom> g;
  // An explicit map address wins over the server's base; 0 means none was given.
  uint32_t address = m.memory.mapAddress != 0 ? m.memory.mapAddress : m.server.shmBase;
  auto sized = [&](uint32_t offset, size_t need, uint32_t piece, uint32_t maxPieces) {
    SimSegmentGeom s;
    s.contentOffset = offset;
    // A quarter of the content plus 128 KB is kept free, so that later builds can grow without new
    // segments. 100000 bytes at offset 0x10000 ask for 65536 + 100000 + 25000 + 131072 = 321608.
    uint64_t want = offset + need + need / 4 + 0x20000;  // room to grow in place
    while (simRoundUp(want, piece) / piece > maxPieces) piece *= 2;
    // The piece size has been doubled until the number of pieces is within the limit. With
    // 4096-byte pieces, a limit of 256 and 3000000 bytes wanted, it ends at 16384, which makes 184
    // pieces.
    s.pieceSize = piece;
    s.size = simRoundUp(want, piece);
    return s;
  };
  SimSegmentGeom first = sized(kFirstContentOffset, need0, m.memory.pieceSize, kKeysPerSegment);
  first.address = address;
  g.push_back(first);
  for (int i = 1; i < m.memory.segments; ++i) {
    uint32_t end = g.back().address + g.back().size;
    // The second segment gets the sessions and is sized for them; those after it have no content
    // and consist of one piece.
    SimSegmentGeom s = i == 1 ? sized(kChainContentOffset, need1, m.memory.pieceSize, SEGHDR_MAX_PIECE_KEYS)
                              : sized(kChainContentOffset, 0, 8192, 1);
    if (i >= 2) s.size = s.pieceSize = 8192;  // further segments only extend the chain
    // Leaves a gap of at least 64 KB and starts on a 64 KB boundary: after an end at 0x0C100000
    // the next segment begins at 0x0C110000.
    s.address = simRoundUp(static_cast<uint64_t>(end) + 0x10000, 0x10000);
    g.push_back(s);
  }
  // Each segment has a block of 256 keys, one per piece: with first key 1000, piece 2 of segment 1
  // gets 1258. More than 256 pieces would run into the next block, which is why the plan limits
  // them.
  for (size_t i = 0; i < g.size(); ++i)
    for (uint32_t p = 0; p < g[i].size / g[i].pieceSize; ++p)
      g[i].keys.push_back(firstKey + kKeysPerSegment * static_cast<int>(i) + static_cast<int>(p));
  return g;
}

}  // namespace

// With an empty geometry this plans new segments; otherwise it lays the changed model out in those
// it has, so the mapped memory can be updated in place. False comes with a message, or with
// "rebuild" when the content has outgrown the segments.
bool simBuildImage(const SimModel& m, int firstKey, int pid, SimImage& img, std::string& error) {
  bool split = m.memory.segments >= 2;
  bool planned = !img.geom.empty();
  if (!planned) {
    // Measure with provisional addresses, then plan; record sizes do not depend on addresses.
    SimArena a0, a1;
    // The two provisional bases are far apart because SimWriter finds an arena by address and
    // overlapping ranges would mix them up. The results go into a probe image that is thrown away.
    a0.base = m.server.shmBase + kFirstContentOffset;
    a1.base = 0x80000000u;
    a0.capacity = a1.capacity = 0xffffffffu;
    SimImage probe;
    simRender(m, pid, a0, a1, split, probe);
    // The second segment holds its content twice over (see below).
    img.geom = simPlan(m, firstKey, a0.bytes.size(), 2 * a1.bytes.size());
    // Computed in 64 bits, since a 32-bit sum could wrap and look small.
    uint64_t end = static_cast<uint64_t>(img.geom.back().address) + img.geom.back().size;
    if (end > 0xffffffffull) {
      error = "the shared memory does not fit below 4 GB at this base";
      // Cleared so that the next call plans again and does not take this failed plan as one in
      // use.
      img.geom.clear();
      return false;
    }
  }
  SimArena a0, a1;
  a0.base = img.geom[0].address + img.geom[0].contentOffset;
  a0.capacity = img.geom[0].size - img.geom[0].contentOffset;
  // Sessions and their records live in one half of the second segment's
  // content; a change in place lays them out in the other half and leaves
  // the half in use as it is, so that an agent walking the chain while the
  // change is written meets the old sessions or the new ones, never a mix
  // (the root's pointer to the first session moves last, see simShmUpdate).
  // A running server does not move live sessions either.
  int half = 0;
  uint32_t halfSize = 0;
  std::vector<uint8_t> previous;
  if (split) {
    // Rounded down to a multiple of 8 so that the second half starts aligned: 100004 bytes of
    // content give halves of 50000.
    halfSize = (img.geom[1].size - img.geom[1].contentOffset) / 2 / 8 * 8;
    if (planned && img.bytes.size() > 1) {
      // The sessions change halves with every build in place; the very first build uses half 0.
      half = 1 - img.sessionHalf;
      previous = std::move(img.bytes[1]);
    }
    a1.base = img.geom[1].address + img.geom[1].contentOffset + static_cast<uint32_t>(half) * halfSize;
    a1.capacity = halfSize;
  }
  simRender(m, pid, a0, a1, split, img);
  // alloc lets an arena grow past its room, so the check is made here, before anything is copied
  // into the segments. "rebuild" is a signal and not a message: the model needs new segments,
  // which a call with an empty geometry plans.
  if (a0.bytes.size() > a0.capacity || (split && a1.bytes.size() > a1.capacity)) {
    error = "rebuild";
    return false;
  }
  img.bytes.assign(img.geom.size(), {});
  // Buffers have the full segment size and start as zeros, so records of an earlier build do not
  // stay behind in the first segment.
  for (size_t i = 0; i < img.geom.size(); ++i) img.bytes[i].assign(img.geom[i].size, 0);
  std::memcpy(img.bytes[0].data() + img.geom[0].contentOffset, a0.bytes.data(), a0.bytes.size());
  if (split) {
    uint32_t mine = img.geom[1].contentOffset + static_cast<uint32_t>(half) * halfSize;
    // The half with the previous sessions is carried over unchanged. When simShmUpdate copies the
    // whole segment, those bytes are overwritten with the same values and a reader in the middle
    // of them notices nothing.
    uint32_t other = img.geom[1].contentOffset + static_cast<uint32_t>(1 - half) * halfSize;
    if (previous.size() == img.bytes[1].size())
      std::memcpy(img.bytes[1].data() + other, previous.data() + other, halfSize);
    if (!a1.bytes.empty()) std::memcpy(img.bytes[1].data() + mine, a1.bytes.data(), a1.bytes.size());
    img.sessionHalf = half;
  }
  simWriteHeaders(m, img);
  // Faults are applied to the finished bytes, because rendering would otherwise write the proper
  // pointers over them. Being part of the model, they are put in again by each build.
  for (const std::string& f : m.faults) {
    uint32_t off = 0;
    uint32_t field = 0;
    if (simFaultSlot(f, off)) {
      field = img.rootAddress + off;
    } else {
      auto it = img.faultFields.find(f);
      // A name such as "thread:12" is skipped while that session does not exist and takes effect
      // in a later build that has it.
      if (it == img.faultFields.end()) continue;
      field = it->second;
    }
    // Turns the field's address into a segment and an offset; the field may lie in the first
    // segment or, for a thread, in the second.
    for (size_t i = 0; i < img.geom.size(); ++i)
      if (field >= img.geom[i].address && field - img.geom[i].address < img.geom[i].size)
        qsShmPut32(img.bytes[i].data(), field - img.geom[i].address, SIM_FAULT_ADDRESS);
  }
  return true;
}

// Creates and maps the pieces one by one, then copies the image. The pieces of a segment are
// mapped next to each other, so that the segment can be used as one block. If one fails,
// everything is taken away again.
bool simShmPublish(const SimImage& img, std::string& error) {
  for (size_t i = 0; i < img.geom.size(); ++i) {
    const SimSegmentGeom& g = img.geom[i];
    for (size_t p = 0; p < g.keys.size(); ++p) {
      int e = 0;
      int id = ntShmGet(g.keys[p], g.pieceSize, &e);
      if (id < 0 && e == NT_SHM_EEXIST) {  // left behind by a server that crashed
        char name[16];
        ntShmPieceName(g.keys[p], name, sizeof name);
        simForgetMapping(name);
        // One more attempt, now that the old name is gone; if it fails too, e holds the code for
        // the message below.
        id = ntShmGet(g.keys[p], g.pieceSize, &e);
      }
      // The address is prescribed because the pointers in the image are absolute; at another place
      // they would lead nowhere useful.
      void* view = id < 0 ? nullptr : ntShmAt(id, qsShmPtr(g.address + g.pieceSize * static_cast<uint32_t>(p)), &e);
      if (view == nullptr) {
        error = "cannot create piece T" + std::to_string(g.keys[p]) + " at 0x" +
                [&] { char b[16]; std::snprintf(b, sizeof b, "%08x", g.address + g.pieceSize * static_cast<uint32_t>(p)); return std::string(b); }() +
                " (error " + std::to_string(e) + ")";
        // Covers the whole plan, including pieces that were not reached yet.
        simShmRemove(img);
        return false;
      }
    }
  }
  // Copying has to wait until every piece is mapped, since a single copy runs across the borders
  // between pieces.
  simShmUpdate(img);
  return true;
}

// Copies the image over segments that are already mapped at their planned addresses. It works
// after the first publication and after a build in place, but not after a new plan, whose
// addresses are not mapped yet.
void simShmUpdate(const SimImage& img) {
  // Later segments first: the root in the first segment points at the
  // sessions of the second, which must be in place before it does.
  for (size_t i = img.geom.size(); i-- > 0;) {
    uint8_t* dst = static_cast<uint8_t*>(qsShmPtr(img.geom[i].address));
    const std::vector<uint8_t>& src = img.bytes[i];
    // Headers last, so a reader never meets a header that names records not yet written.
    uint32_t off = img.geom[i].contentOffset;
    // Copies up to the end of the segment, including the zeros after the last record, so nothing
    // of a longer earlier content remains.
    std::memcpy(dst + off, src.data() + off, src.size() - off);
    std::memcpy(dst, src.data(), off);
  }
}

// Writes the one clock field directly into the mapped memory. The image is not changed, and an
// address of 0, before there is a process record, is passed over.
void simShmTick(const SimImage& img, uint32_t now) {
  if (img.processAddress != 0) qsShmPut32(qsShmPtr(img.processAddress), PROC_CLOCK, now);
}

// Unmaps each piece and removes its name. Errors are ignored, because this also cleans up after a
// publication that stopped half way, when some pieces do not exist.
void simShmRemove(const SimImage& img) {
  for (const SimSegmentGeom& g : img.geom)
    for (size_t p = 0; p < g.keys.size(); ++p) {
      int e = 0;
      ntShmDt(qsShmPtr(g.address + g.pieceSize * static_cast<uint32_t>(p)), &e);
      char name[16];
      ntShmPieceName(g.keys[p], name, sizeof name);
      simForgetMapping(name);  // a piece that was never mapped
    }
}

// For listing to a user: the numbered kinds appear as patterns such as "chunk:N", not as names
// that could be used directly.
std::vector<std::string> simFaultPointerNames() {
  std::vector<std::string> v;
  for (const SimFaultPointer& p : kFaultPointers) v.push_back(p.name);
  v.push_back("dbspace:N");
  v.push_back("chunk:N");
  v.push_back("mirror:N");
  v.push_back("partitionBuckets");
  v.push_back("thread:SESSION");
  return v;
}

// Checks the form of a name without needing an image. A true result does not mean that the pointer
// exists at present.
bool simIsFaultPointer(const std::string& name) {
  uint32_t off = 0;
  if (simFaultSlot(name, off) || name == "partitionBuckets") return true;
  // "thread:ID": a session identifier; a session that does not exist (yet)
  // has nothing to point elsewhere.
  const char* digits = name.c_str() + 7;
  char* end = nullptr;
  // The prefix is tested first, so the character after it is read only when the name is long
  // enough to have one.
  if (name.compare(0, 7, "thread:") != 0 || *digits == '\0') return false;
  std::strtol(digits, &end, 10);
  // The number must reach the end of the name: "thread:12" passes, "thread:12x" does not.
  return *end == '\0';
}

// Searches the table that simRender applies, so a name accepted here is one that has an effect
// there.
bool simIsRootCounter(const std::string& name) {
  for (const RootCounter& c : kRootCounters)
    if (name == c.name) return true;
  return false;
}

// Names come in the order of the table.
std::vector<std::string> simRootCounterNames() {
  std::vector<std::string> v;
  for (const RootCounter& c : kRootCounters) v.push_back(c.name);
  return v;
}
