// checkServerConfig: the values the server itself would refuse, the ranges
// it corrects quietly, and the sizes it derives (hash tables, resident
// memory estimate, decision-support memory).
#include <stdio.h>
#include <string.h>

#include "platform/msgcat/msgcat.h"
#include "qssnmpapi/config_file.h"

namespace {

const int kMsgMirrorOverlap = 1501;
const int kMsgDsMemoryChanged = 1550;

const uint32_t kMaxChunkKbytes = 0x1FFFFF;

bool qsIsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A server name: an ASCII letter, then letters, digits and '_'.
bool qsIsValidServerName(const char* name) {
  // An empty name fails here, so callers test for an unset name first.
  if (!qsIsAsciiLetter(name[0])) return false;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (!qsIsAsciiLetter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
  }
  return true;
}

// As unsigned, a negative value becomes 2^31 or more and fails the limit. Testing each value
// before the sum keeps the addition from wrapping. Offset 0x1FFFFF fits with size 0 but not with
// size 1.
bool qsChunkFits(int32_t offset, int32_t size) {
  uint32_t o = static_cast<uint32_t>(offset);
  uint32_t s = static_cast<uint32_t>(size);
  return o <= kMaxChunkKbytes && s <= kMaxChunkKbytes && o + s <= kMaxChunkKbytes;
}

bool qsInRange(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

int32_t qsClamp(int64_t v, int64_t low, int64_t high) {
  return static_cast<int32_t>(v < low ? low : v > high ? high : v);
}

// Gives 1 for values up to 1 and stops at 2^31, where another shift would turn p into 0 and the
// loop would not end.
uint32_t qsRoundUpPowerOfTwo(int64_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Runs every check (with the adjustments some of them make) and counts the
// rejections.
int qsCountRejections(ServerConfig* c) {
  // Rejections are counted without stopping, and corrections are mixed in between, so order
  // matters: numCpuVps must be settled before the singleCpuVp and lrus lines read it.
  int rejected = 0;
  if (!qsChunkFits(c->rootOffset, c->rootSize)) ++rejected;
  // The mirror has no size of its own; it takes rootSize at its own offset.
  if (c->mirror != 0 && !qsChunkFits(c->mirrorOffset, c->rootSize)) ++rejected;
  if (c->dbServerName[0] != '\0' && !qsIsValidServerName(c->dbServerName)) ++rejected;
  for (int i = 0; i < QS_CFG_MAX_ALIASES; ++i) {
    if (c->dbServerAliases[i][0] != '\0' && !qsIsValidServerName(c->dbServerAliases[i])) ++rejected;
  }
  if (c->onRecvryThreads <= 0) c->onRecvryThreads = 1;
  if (c->offRecvryThreads <= 0) c->offRecvryThreads = 10;
  if (!qsInRange(c->locks, 2000, 8000000)) ++rejected;
  if (c->logFiles > c->logsMax) ++rejected;
  if (!qsInRange(c->buffers, 100, 1843200)) ++rejected;
  if (c->mirror != 0 && strcmp(c->rootPath, c->mirrorPath) == 0) {
    int64_t low = c->rootOffset < c->mirrorOffset ? c->rootOffset : c->mirrorOffset;
    int64_t high = c->rootOffset < c->mirrorOffset ? c->mirrorOffset : c->rootOffset;
    // On one device the lower chunk must end at or before the start of the higher. Offsets 0 and
    // 1000 pass with size 1000 and are rejected with size 1001.
    if (low + c->rootSize > high) {
      qsConfigMessage(kMsgMirrorOverlap, "");
      ++rejected;
    }
  }
  if (!qsInRange(c->serverNum, 0, 255)) ++rejected;
  if (c->deadlockTimeout < 0) ++rejected;
  // The value filled in counts for the next check: with multiProcessor 1 it is 2, which is
  // rejected if singleCpuVp is set.
  if (c->numCpuVps <= 0) c->numCpuVps = c->multiProcessor == 1 ? 2 : 1;
  if (c->singleCpuVp != 0 && c->numCpuVps > 1) ++rejected;
  if (!qsInRange(c->fillFactor, 1, 100)) ++rejected;
  if (c->logBuff < 8) c->logBuff = 64;
  if (c->physBuff < 4) c->physBuff = 64;
  // -1 asks for a derived value: numCpuVps when multiProcessor is set and there are more than 4,
  // otherwise 4. The clamp then also bounds a large numCpuVps, so 200 becomes 128.
  if (c->lrus == -1) c->lrus = (c->multiProcessor != 0 && c->numCpuVps > 4) ? c->numCpuVps : 4;
  c->lrus = qsClamp(c->lrus, 1, 128);
  // With multiProcessor set, -1 is left for the next line, which makes it 16.
  if (c->multiProcessor == 0 && c->lruBuffs == -1) c->lruBuffs = 4;
  if (!qsInRange(c->lruBuffs, 1, 64)) c->lruBuffs = 16;
  if (!qsInRange(c->lruPolicy, 1, 31)) c->lruPolicy = 0;
  if (!qsInRange(c->lruMinDirty, 0, 100)) c->lruMinDirty = 50;
  if (!qsInRange(c->lruMaxDirty, 0, 100)) c->lruMaxDirty = 60;
  if (c->ltxHwm > c->ltxEhwm) ++rejected;
  if (c->stageBlobCount <= 0) c->stageBlobCount = 1;
  if (!qsInRange(c->qsDbSpaceDown, 0, 2)) ++rejected;
  if (!qsInRange(c->lbuPreserve, 0, 1)) ++rejected;
  if (!qsInRange(c->opCacheMax, 0, 0x400000)) ++rejected;
  return rejected;
}

// The server's resident memory in Kbytes for these hash sizes and network
// listeners.
int32_t qsResidentEstimate(const ServerConfig* c) {
  // The masks round down to a multiple of 4. With hash sizes 2048 (locks) and 1024 (buffers) the
  // steps give 84460, 104944 and 106496 bytes, or 104 Kbytes; without connections the result is
  // 3176.
  int64_t bytes = (16 * static_cast<int64_t>(c->lockHashSize) + 51695) & ~int64_t{3};
  bytes = (bytes + 20 * static_cast<int64_t>(c->bufferHashSize) + 5) & ~int64_t{3};
  bytes = (bytes + 4367) / 4096 * 4096;
  int64_t e = bytes / 1024;
  for (int i = 0; i < c->netType.count; ++i) {
    if (c->netType.entries[i].connections > 0) e += 128 * static_cast<int64_t>(c->netType.entries[i].connections);
  }
  return static_cast<int32_t>(e + 3072);
}

// Later steps read what earlier ones set: the estimate needs both hash sizes and the corrected
// connections, and the decision-support memory needs the estimate.
void qsNormalise(ServerConfig* c) {
  int64_t locks = c->locks;
  // The hash grows more slowly than the locks: 20000 locks give 11144, rounded up to 16384, and
  // 80000 give 25480, rounded up to 32768.
  int64_t b = locks < 8192 ? locks : locks < 73728 ? locks / 4 + 6144 : locks / 16 + 20480;
  c->lockHashSize = static_cast<int32_t>(qsRoundUpPowerOfTwo(b < locks ? b : locks));
  c->bufferHashSize = static_cast<int32_t>(qsRoundUpPowerOfTwo(c->buffers));

  // Zero means derive from the root: a rootSize of 30000 gives a physFile of 1500 and, with 6 log
  // files, a logSize of 1250.
  if (c->physFile == 0) c->physFile = c->rootSize / 20;
  // No log files would leave nothing to share the root's quarter with: the
  // whole quarter is then one log's size.
  if (c->logSize == 0) c->logSize = (c->rootSize / 4) / (c->logFiles != 0 ? c->logFiles : 1);

  for (int i = 0; i < c->netType.count; ++i) {
    NetTypeEntry* e = &c->netType.entries[i];
    if (e->pollThreads == -1) e->pollThreads = 1;
    if (e->connections == -1 || e->connections > 32767) e->connections = 50;
  }

  // Takes shmAdd before it is limited below: a shmAdd of 512 gives 512 here, then becomes 1024
  // itself.
  if (c->shmVirtSize <= 0) c->shmVirtSize = static_cast<int32_t>(c->shmAdd);
  if (c->raPages <= -1) c->raPages = c->multiProcessor > 0 ? 8 : 4;
  if (c->shmAdd < 1024) c->shmAdd = 1024;
  if (c->shmAdd >= 0x80000) c->shmAdd = 0x80000;
  // Compared with raPages, which must already be final; with 8 pages a threshold of 9 becomes 4.
  if (c->raThreshold <= -1 || c->raThreshold > c->raPages) c->raThreshold = c->raPages / 2;

  if (c->ddHashSize <= 0) c->ddHashSize = 31;
  if (c->ddHashMax <= 0) c->ddHashMax = 10;
  if (c->pcHashSize <= 0) c->pcHashSize = 31;
  if (c->pcPoolSize < 16) c->pcPoolSize = 50;

  c->maxPdqPriority = qsClamp(c->maxPdqPriority, 0, 100);

  c->residentEstimate = qsResidentEstimate(c);
  // Has no meaning when shmTotal is 0 (unlimited), so both uses below test shmTotal first.
  uint32_t shmLeft = c->shmTotal - static_cast<uint32_t>(c->residentEstimate);
  int64_t q = c->dsMaxQueries > 0 ? static_cast<int64_t>(c->dsMaxQueries) * 128 : static_cast<int64_t>(c->numCpuVps) * 256;
  int32_t k = c->dsTotalMemory;
  int64_t total = k;
  if (k > 0) {
    if (c->shmTotal != 0 && shmLeft < static_cast<uint32_t>(k)) total = static_cast<int32_t>(shmLeft);
  } else {
    // The signed cast turns an estimate 100 above shmTotal into -100, which the floor below then
    // lifts to q.
    total = c->shmTotal != 0 ? static_cast<int64_t>(static_cast<int32_t>(shmLeft)) : q;
  }
  // The floor comes before the cap, so the cap wins. With 4 queries and unlimited memory, a
  // dsTotalMemory of 100 becomes 512 and the change is reported.
  if (total < q) total = q;
  if (total > 0x400000) total = 0x400000;
  c->dsTotalMemory = static_cast<int32_t>(total);
  if (k > 0 && c->dsTotalMemory != k) qsConfigMessage(kMsgDsMemoryChanged, "dd", k, c->dsTotalMemory);

  // Because of the floor above, a positive count exceeds the memory only when the cap cut it, that
  // is above 32768. A count of 0 passes and is raised to 1 by the clamp.
  if (c->dsMaxQueries < 0 || static_cast<int64_t>(c->dsMaxQueries) * 128 > c->dsTotalMemory) {
    c->dsMaxQueries = c->dsTotalMemory / 128;
  }
  c->dsMaxQueries = qsClamp(c->dsMaxQueries, 1, 0x800000);
  c->dsMaxScans = qsClamp(c->dsMaxScans, 10, 0x100000);

  if (!qsInRange(c->barMaxBackup, 0, 1000000)) c->barMaxBackup = 0;
  if (!qsInRange(c->barRetry, 0, 1000000)) c->barRetry = 1;
  if (c->barDebug < 0) c->barDebug = 0;
  if (!qsInRange(c->barNbXportCount, 4, 1000000)) c->barNbXportCount = 10;
  if (!qsInRange(c->barXferBufSize, 1, 1000000)) c->barXferBufSize = 15;
}

}  // namespace

// A rejected record may already hold some corrections. Normalising waits for zero rejections,
// since it relies on the ranges checked there.
extern "C" int checkServerConfig(ServerConfig* config) {
  if (config == nullptr) return -1;
  if (qsCountRejections(config) != 0) return -1;
  qsNormalise(config);
  return 0;
}
