// The storage rows against a running qssim: the getters called directly (as
// the table handlers call them, under the request mutexes) while the agent
// runs through its entry points, so that the watcher keeps the server's
// status and the requests' counters as they are in service.
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "qssnmpapi/bar_list.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/storage_index.h"
#include "qssnmpapi/storage_rows.h"
#include "tests/storage_rows/storage_fixture.h"

namespace {

using namespace qsint;
using namespace qsstorage;

std::vector<uint8_t> dateOf(const uint8_t* octets, size_t n) { return std::vector<uint8_t>(octets, octets + n); }

TEST_F(StorageRowsTest, DbspaceRowsWalkInNumberOrderWithTheirFlagsAndPageSums) {
  start("StDbsp");
  struct Want {
    int number;
    const char* name;
    const char* owner;
    int chunks, type, mirror, recovery, misc, allocated, used;
  } want[] = {
      {1, "rootspace", "qestra", 1, 1, 1, 1, 1, 50000, 38000},
      {2, "blobspace", "bob", 4, 2, 2, 1, 1, 3310, 809},
      {3, "tempspace", "qestra", 1, 3, 1, 2, 2, 500, 0},
      {5, "dataspace", "carol", 1, 1, 4, 3, 1, 700, 630},
  };
  MonitorLock lock;
  qsDbspaceRow row;
  int next = 0;  // SEARCH_NEXT from (a, 0) starts at the lowest dbspace
  for (const Want& w : want) {
    ASSERT_EQ(1, QsGetDbspaceRow(A, next, SEARCH_NEXT, &row)) << w.name;
    EXPECT_EQ(A, row.applIndex);
    EXPECT_EQ(w.number, row.dbspaceNumber);
    EXPECT_STREQ(w.name, row.qsDbspaceName);
    EXPECT_STREQ(w.owner, row.qsDbspaceOwner);
    EXPECT_EQ(w.chunks, row.qsDbspaceChunks) << w.name;
    EXPECT_EQ(w.type, row.qsDbspaceType) << w.name;
    EXPECT_EQ(w.mirror, row.qsDbspaceMirrorStatus) << w.name;
    EXPECT_EQ(w.recovery, row.qsDbspaceRecoveryStatus) << w.name;
    EXPECT_EQ(w.misc, row.qsDbspaceMiscStatus) << w.name;
    EXPECT_EQ(w.allocated, row.qsDbspacePagesAllocated) << w.name;
    EXPECT_EQ(w.used, row.qsDbspacePagesUsed) << w.name;
    // No backup history yet: status 2, no date.
    EXPECT_EQ(2, row.qsDbspaceBackupStatus);
    EXPECT_EQ(2, row.backupDatePresent);
    next = row.dbspaceNumber + 1;
  }
  EXPECT_EQ(0, QsGetDbspaceRow(A, next, SEARCH_NEXT, &row)) << "above the highest dbspace";
  EXPECT_EQ(0, QsGetDbspaceRow(A, 4, SEARCH_EXACT, &row)) << "the gap";
  ASSERT_EQ(1, QsGetDbspaceRow(A, 4, SEARCH_NEXT, &row));
  EXPECT_EQ(5, row.dbspaceNumber);
  ASSERT_EQ(1, QsGetDbspaceRow(A - 1, 3, SEARCH_NEXT, &row)) << "an earlier server restarts at dbspace 1";
  EXPECT_EQ(1, row.dbspaceNumber);
  EXPECT_EQ(0, QsGetDbspaceRow(A + 1, 1, SEARCH_NEXT, &row));
  EXPECT_EQ(0, QsGetDbspaceRow(A, 1, 0x99, &row));
  EXPECT_EQ(0, QsGetDbspaceRow(A, 1, SEARCH_EXACT, nullptr));
  // The creation time as DateAndTime of 11 octets.
  ASSERT_EQ(1, QsGetDbspaceRow(A, 1, SEARCH_EXACT, &row));
  EXPECT_EQ(row.qsDbspaceCreated[8] == '+' || row.qsDbspaceCreated[8] == '-', true);
}

TEST_F(StorageRowsTest, ChunkRowsWalkEveryChunkAndTheMirrorWalkOnlyMirroredOnes) {
  start("StChunk");
  struct Want {
    int dbspace, chunk;
    const char* path;
    int offset, allocated, used, type, status, mirroring, reads, pageReads, writes, pageWrites, present;
    const char* mirrorPath;
    int mirrorOffset, mirrorStatus;
  } want[] = {
      {1, 1, "/qs/root", 4, 50000, 38000, 1, 2, 1, 900, 1000, 300, 300, 2, "", 0, 0},
      {2, 2, "/qs/blob2", 0, 1000, 600, 2, 2, 2, 0, 0, 0, 0, 1, "/qs/mirror2", 16, 2},
      {2, 3, "/qs/blob3", 0, 2000, 0, 1, 3, 1, 0, 0, 0, 0, 2, "", 0, 0},
      {2, 4, "/qs/blob4", 0, 300, 200, 1, 2, 3, 0, 0, 0, 0, 1, "/qs/mirror4", 8, 3},
      {2, 8, "/qs/blob8", 0, 10, 9, 1, 2, 1, 0, 0, 0, 0, 2, "", 0, 0},
      {3, 6, "/qs/temp6", 0, 500, 0, 3, 4, 1, 0, 0, 0, 0, 2, "", 0, 0},
      {5, 7, "/qs/data7", 0, 700, 630, 1, 5, 1, 0, 0, 0, 0, 2, "", 0, 0},
  };
  MonitorLock lock;
  qsChunkRow row;
  int d = 1, c = 1;
  for (const Want& w : want) {
    ASSERT_EQ(1, QsGetChunkRow(A, d, c, SEARCH_NEXT, &row)) << w.path;
    EXPECT_EQ(A, row.applIndex);
    EXPECT_EQ(w.dbspace, row.dbspaceNumber);
    ASSERT_EQ(w.chunk, row.chunkNumber);
    EXPECT_STREQ(w.path, row.qsChunkFileName);
    EXPECT_EQ(w.offset, row.qsChunkFileOffset);
    EXPECT_EQ(w.allocated, row.qsChunkPagesAllocated) << w.path;
    EXPECT_EQ(w.used, row.qsChunkPagesUsed) << w.path;
    EXPECT_EQ(w.type, row.qsChunkType) << w.path;
    EXPECT_EQ(w.status, row.qsChunkStatus) << w.path;
    EXPECT_EQ(w.mirroring, row.qsChunkMirroring) << w.path;
    EXPECT_EQ(w.reads, row.qsChunkReads);
    EXPECT_EQ(w.pageReads, row.qsChunkPageReads);
    EXPECT_EQ(w.writes, row.qsChunkWrites);
    EXPECT_EQ(w.pageWrites, row.qsChunkPageWrites);
    EXPECT_EQ(w.present, row.mirrorPresent) << w.path;
    EXPECT_STREQ(w.mirrorPath, row.qsChunkMirrorFileName);
    EXPECT_EQ(w.mirrorOffset, row.qsChunkMirrorFileOffset);
    EXPECT_EQ(w.mirrorStatus, row.qsChunkMirrorStatus) << w.path;
    d = row.dbspaceNumber;
    c = row.chunkNumber + 1;
  }
  EXPECT_EQ(0, QsGetChunkRow(A, d, c, SEARCH_NEXT, &row));
  EXPECT_EQ(0, QsGetChunkRow(A, 2, 5, SEARCH_EXACT, &row));
  EXPECT_EQ(0, QsGetChunkRow(A, 1, 2, SEARCH_EXACT, &row)) << "chunk 2 is not in dbspace 1";
  // A dbspace past the one asked for starts at its first chunk: from
  // (a, 4, 9), the next row is (5, 7).
  ASSERT_EQ(1, QsGetChunkRow(A, 4, 9, SEARCH_NEXT, &row));
  EXPECT_EQ(5, row.dbspaceNumber);
  EXPECT_EQ(7, row.chunkNumber);

  // The mirror columns: only chunks 2 and 4, the walk staying in dbspace 2.
  qsChunkRow m;
  memset(&m, 0, sizeof m);
  ASSERT_EQ(1, QsGetChunkMirrorInfoRow(A, 1, 1, SEARCH_NEXT, &m));
  EXPECT_EQ(2, m.dbspaceNumber);
  EXPECT_EQ(2, m.chunkNumber);
  EXPECT_EQ(1, m.mirrorPresent);
  EXPECT_STREQ("/qs/mirror2", m.qsChunkMirrorFileName);
  EXPECT_EQ(16, m.qsChunkMirrorFileOffset);
  ASSERT_EQ(1, QsGetChunkMirrorInfoRow(A, 2, 3, SEARCH_NEXT, &m));
  EXPECT_EQ(2, m.dbspaceNumber);
  EXPECT_EQ(4, m.chunkNumber);
  EXPECT_EQ(3, m.qsChunkMirrorStatus);
  EXPECT_EQ(0, QsGetChunkMirrorInfoRow(A, 2, 5, SEARCH_NEXT, &m)) << "chunk 8's mirror has neither flag";
  EXPECT_EQ(0, QsGetChunkMirrorInfoRow(A, 2, 3, SEARCH_EXACT, &m));
  EXPECT_EQ(1, QsGetChunkMirrorInfoRow(A, 2, 4, SEARCH_EXACT, &m));
}

TEST_F(StorageRowsTest, LogicalLogWalkStopsAtTheFirstFreeSlotAndTheFillTimeWalkSkipsLogsWithout) {
  start("StLog");
  MonitorLock lock;
  qsLogicalLogRow row;
  struct Want {
    int number, id;
    const char* dbspace;
    int status, checkpoint, temporary, allocated, used, fillPresent;
  } want[] = {
      {1, 31, "rootspace", 5, 2, 2, 500, 500, 1},
      {2, 32, "rootspace", 3, 2, 2, 500, 120, 2},
      {3, 33, "tempspace", 1, 1, 1, 400, 7, 1},
  };
  int n = 0;  // below 1: the first log
  for (const Want& w : want) {
    ASSERT_EQ(1, QsGetLogicalLogRow(A, n, SEARCH_NEXT, &row));
    EXPECT_EQ(A, row.applIndex);
    ASSERT_EQ(w.number, row.logNumber);
    EXPECT_EQ(w.id, row.qsLogicalLogID);
    EXPECT_STREQ(w.dbspace, row.qsLogicalLogDbspace);
    EXPECT_EQ(w.status, row.qsLogicalLogStatus) << w.id;
    EXPECT_EQ(w.checkpoint, row.qsLogicalLogContainsLastCheckpoint) << w.id;
    EXPECT_EQ(w.temporary, row.qsLogicalLogIsTemporary) << w.id;
    EXPECT_EQ(w.allocated, row.qsLogicalLogPagesAllocated);
    EXPECT_EQ(w.used, row.qsLogicalLogPagesUsed);
    EXPECT_EQ(w.fillPresent, row.fillTimePresent) << w.id;
    if (w.fillPresent == 2) {
      EXPECT_EQ(std::vector<uint8_t>(11, 0), dateOf(row.qsLogicalLogFillTime, 11));
    }
    n = row.logNumber + 1;
  }
  // Slot 4 is free: the walk ends there, and the table answers no row
  // after it either, though slot 5 is in use (a GET answers what a walk
  // shows, no more).
  struct {
    int number, searchType;
  } none[] = {{4, SEARCH_NEXT}, {4, SEARCH_EXACT}, {5, SEARCH_EXACT}, {5, SEARCH_NEXT}, {6, SEARCH_EXACT}};
  for (const auto& c : none) {
    EXPECT_EQ(0, QsGetLogicalLogRow(A, c.number, c.searchType, &row)) << c.number << " " << c.searchType;
    EXPECT_EQ(0, QsGetLogicalLogFillTime(A, c.number, c.searchType, &row)) << c.number << " " << c.searchType;
  }

  // The fill-time column: log 2 is passed over.
  qsLogicalLogRow f;
  ASSERT_EQ(1, QsGetLogicalLogFillTime(A, 1, SEARCH_NEXT, &f));
  EXPECT_EQ(1, f.logNumber);
  ASSERT_EQ(1, QsGetLogicalLogFillTime(A, 2, SEARCH_NEXT, &f));
  EXPECT_EQ(3, f.logNumber);
  EXPECT_EQ(33, f.qsLogicalLogID);
  EXPECT_EQ(1, f.fillTimePresent);
  EXPECT_EQ(0, QsGetLogicalLogFillTime(A, 2, SEARCH_EXACT, &f));
  EXPECT_EQ(0, QsGetLogicalLogFillTime(A, 4, SEARCH_NEXT, &f));
}

TEST_F(StorageRowsTest, PhysicalLogRowNamesTheDbspaceOfItsChunk) {
  start("StPlog");
  MonitorLock lock;
  qsPhysicalLogRow row;
  ASSERT_EQ(1, QsGetPhysicalLogRow(A - 5, SEARCH_NEXT, &row));
  EXPECT_EQ(A, row.applIndex);
  EXPECT_STREQ("dataspace", row.qsPhysicalLogDbspace);
  EXPECT_EQ(32, row.qsPhysicalLogBufferSize);
  EXPECT_EQ(4, row.qsPhysicalLogBufferUsed);
  EXPECT_EQ(710, row.qsPhysicalLogPageWrites);
  EXPECT_EQ(72, row.qsPhysicalLogWrites);
  EXPECT_EQ(1000, row.qsPhysicalLogPagesAllocated);
  EXPECT_EQ(120, row.qsPhysicalLogPagesUsed);
  EXPECT_EQ(0, QsGetPhysicalLogRow(A + 1, SEARCH_NEXT, &row));
  EXPECT_EQ(0, QsGetPhysicalLogRow(A + 1, SEARCH_EXACT, &row));
}

// A backup entry of the history list.
BarEntry* barEntry(const char* object, int type, int status, const uint8_t (&stamp)[8]) {
  BarEntry* e = new BarEntry();
  snprintf(e->row.qsBarObjectName, sizeof e->row.qsBarObjectName, "%s", object);
  e->row.qsBarObjectType = type;
  e->row.qsBarActionStatus = status;
  memcpy(e->row.qsBarTimeStamp, stamp, 8);
  return e;
}

TEST_F(StorageRowsTest, BackupDateIsTheLastQualifyingBackupAfterTheCreation) {
  start("StBar");
  const uint8_t jan2024[8] = {0x07, 0xe8, 1, 10, 2, 0, 0, 0};
  const uint8_t feb2024[8] = {0x07, 0xe8, 2, 11, 2, 0, 0, 0};
  const uint8_t mar2024[8] = {0x07, 0xe8, 3, 1, 2, 0, 0, 0};
  const uint8_t y2000[8] = {0x07, 0xd0, 1, 1, 0, 0, 0, 0};
  // In list order: two good backups of blobspace (February, then January:
  // the later in the list wins), a failed and a log backup in March that do
  // not count, and one of rootspace from before its creation.
  BarEntry* list = barEntry("blobspace", 1, 0, feb2024);
  list->next = barEntry("blobspace", 2, 0, jan2024);
  list->next->next = barEntry("blobspace", 1, 131, mar2024);
  list->next->next->next = barEntry("blobspace", QS_BAR_OBJ_LOGICAL_LOG, 0, mar2024);
  list->next->next->next->next = barEntry("rootspace", 1, 0, y2000);
  size_t from = logSize();
  qsDbspaceRow blob, root;
  {
    MonitorLock lock;
    BarEntry* kept = currentSib->barList;
    currentSib->barList = list;
    EXPECT_EQ(1, QsGetDbspaceRow(A, 2, SEARCH_EXACT, &blob));
    EXPECT_EQ(1, QsGetDbspaceRow(A, 1, SEARCH_EXACT, &root));
    EXPECT_EQ(1, QsGetDbspaceRow(A, 1, SEARCH_EXACT, &root));
    currentSib->barList = kept;
  }
  while (list != nullptr) {
    BarEntry* next = list->next;
    delete list;
    list = next;
  }
  EXPECT_EQ(1, blob.qsDbspaceBackupStatus);
  EXPECT_EQ(1, blob.backupDatePresent);
  EXPECT_EQ(dateOf(jan2024, 8), dateOf(blob.qsDbspaceBackupDate, 8));
  EXPECT_EQ(2, root.qsDbspaceBackupStatus);
  EXPECT_EQ(2, root.backupDatePresent);
  EXPECT_EQ(std::vector<uint8_t>(8, 0), dateOf(root.qsDbspaceBackupDate, 8));
  EXPECT_EQ(1, countOf(logFrom(from),
                       "qsGetDbspaceBackupInfo - Dbspace creation date is later than its backup date for rootspace. "
                       "There may be  other such dbspaces.\n"))
      << "once in the life of the process";
}

TEST_F(StorageRowsTest, FaultInTheChunkChainCountsOneRetryAndTheWalkMovesOnThenAnswersAgain) {
  start("StChFault");
  auto before = counts(QS_TT_CHUNK);
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "chunk:3", "on"}));
  size_t from = logSize();
  qsChunkRow row;
  {
    MonitorLock lock;
    // Dbspace 2's chain faults at chunk 3: nothing found there, the walk
    // goes on with dbspace 3.
    ASSERT_EQ(1, QsGetChunkRow(A, 2, 1, SEARCH_NEXT, &row));
    EXPECT_EQ(3, row.dbspaceNumber);
    EXPECT_EQ(6, row.chunkNumber);
    EXPECT_EQ(0, QsGetChunkRow(A, 2, 4, SEARCH_EXACT, &row));
    // An exact search stops at its chunk before the faulted one; the index
    // built after it meets the fault on its own, silently.
    ASSERT_EQ(1, QsGetChunkRow(A, 2, 2, SEARCH_EXACT, &row));
    EXPECT_STREQ("/qs/blob2", row.qsChunkFileName);
  }
  std::string log = logFrom(from);
  EXPECT_EQ(2, countOf(log, "Exception Caught in 15. Retrying.\n"));
  EXPECT_EQ(2, countOf(log, "qsRetryRegion - Access attempt 1/3 on qsChunkTable Failed. Retrying\n"));
  auto after = counts(QS_TT_CHUNK);
  EXPECT_EQ(before.first + 2, after.first);
  EXPECT_EQ(before.second, after.second);

  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "chunk:3", "off"}));
  MonitorLock lock;
  ASSERT_EQ(1, QsGetChunkRow(A, 2, 1, SEARCH_NEXT, &row));
  EXPECT_EQ(2, row.chunkNumber);
  ASSERT_EQ(1, QsGetChunkRow(A, 2, 3, SEARCH_NEXT, &row));
  EXPECT_EQ(3, row.chunkNumber);
}

// One fetch step is one getter call with three attempts, however many
// regions its getters enter: a search that meets a fault in three dbspace
// chains gives up at the third (a failure in qsSnmpTable), and the mirror
// getter asked for the same row shares what the chunk getter left. The
// searches are the plain ones, so that every case meets its faults.
TEST_F(StorageRowsTest, AFetchStepIsOneGetterCallWithThreeAttempts) {
  start("StCall");
  struct Case {
    std::vector<std::string> faults;
    Oid request;
    unsigned retries, failures;
    Oid answer;
  } cases[] = {
      // qsChunkFileName from (1, 1): dbspaces 2, 3 and 5 fault, the third
      // gives up; the walk goes on with the next column's first row.
      {{"chunk:3", "chunk:6", "chunk:7"}, with(qs(7, 2), {kApplIndex, 1, 1}), 3, 1, with(qs(7, 3), {kApplIndex, 1, 1})},
      // qsChunkMirrorFileName from (1, 1): the chunk getter meets two faults
      // and finds chunk 7, the mirror getter gives up at its first; then the
      // two other mirror columns' calls meet two faults each.
      {{"chunk:3", "chunk:6"}, with(qs(7, 13), {kApplIndex, 1, 1}), 7, 1, with(qs(8, 2), {kApplIndex, 1})},
      // Two faults in a call: retried, no give-up.
      {{"chunk:3", "chunk:6"}, with(qs(7, 2), {kApplIndex, 1, 1}), 2, 0, with(qs(7, 2), {kApplIndex, 5, 7})},
  };
  {
    MonitorLock lock;
    qsStorageIndexUse(0);
  }
  for (const Case& c : cases) {
    for (const std::string& f : c.faults) ASSERT_EQ(0, qssimCtl(sim_, {"fault", f, "on"}));
    auto before = counts(QS_TT_CHUNK);
    Answer a = query(SNMP_PDU_GETNEXT, c.request);
    auto after = counts(QS_TT_CHUNK);
    for (const std::string& f : c.faults) ASSERT_EQ(0, qssimCtl(sim_, {"fault", f, "off"}));
    EXPECT_EQ(0, a.status) << c.faults.size();
    EXPECT_EQ(c.answer, a.name) << c.faults.size();
    EXPECT_EQ(c.retries, after.first - before.first) << c.faults.size();
    EXPECT_EQ(c.failures, after.second - before.second) << c.faults.size();
  }
  MonitorLock lock;
  qsStorageIndexUse(1);
}

// The instances and text or number values a GET-NEXT walk of one column
// answers, through the agent.
std::vector<std::pair<Oid, std::string>> walkColumn(const Oid& column) {
  std::vector<std::pair<Oid, std::string>> rows;
  Oid name = column;
  for (int steps = 0; steps < 100; steps++) {
    Answer a = query(SNMP_PDU_GETNEXT, name);
    if (a.status != 0 || a.name.size() <= column.size() || !std::equal(column.begin(), column.end(), a.name.begin()))
      break;
    rows.push_back({Oid(a.name.begin() + static_cast<long>(column.size()), a.name.end()),
                    a.type == ASN_OCTETSTRING ? a.text : std::to_string(a.number)});
    name = a.name;
  }
  return rows;
}

// A row that cannot be read is passed over and the walk goes on to the rows
// after it; a dbspace name looked up for a log's row is only left empty.
TEST_F(StorageRowsTest, AWalkPassesOverTheRowsThatCannotBeReadAndAnswersTheOthers) {
  start("StPass");
  const Oid limitColumn = {1, 3, 6, 1, 2, 1, 39, 1, 8, 1, 3};
  struct Case {
    const char* fault;
    Oid column;
    std::vector<std::pair<Oid, std::string>> want;
  } cases[] = {
      // dbspace 1's chunk chain: its page sums cannot be read.
      {"chunk:1", qs(6, 2), {{{kApplIndex, 2}, "blobspace"}, {{kApplIndex, 3}, "tempspace"}, {{kApplIndex, 5}, "dataspace"}}},
      // chunk 2's mirror record: the chunk row cannot be read.
      {"mirror:2",
       qs(7, 2),
       {{{kApplIndex, 1, 1}, "/qs/root"},
        {{kApplIndex, 2, 3}, "/qs/blob3"},
        {{kApplIndex, 2, 4}, "/qs/blob4"},
        {{kApplIndex, 2, 8}, "/qs/blob8"},
        {{kApplIndex, 3, 6}, "/qs/temp6"},
        {{kApplIndex, 5, 7}, "/qs/data7"}}},
      // Logs 1 and 2 lie in chunk 1: every log is answered, their dbspace
      // left empty.
      {"chunk:1", qs(8, 2), {{{kApplIndex, 1}, "31"}, {{kApplIndex, 2}, "32"}, {{kApplIndex, 3}, "33"}}},
      {"chunk:1", qs(8, 3), {{{kApplIndex, 1}, ""}, {{kApplIndex, 2}, ""}, {{kApplIndex, 3}, "tempspace"}}},
      {"chunk:7", qs(9, 1), {{{kApplIndex}, ""}}},
      // The chunks in use cannot be counted: the CHUNKS row alone is passed over.
      {"chunk:1",
       limitColumn,
       {{{kApplIndex, 5, 'L', 'O', 'C', 'K', 'S'}, "5000"},
        {{kApplIndex, 6, 'L', 'T', 'X', 'H', 'W', 'M'}, "40"},
        {{kApplIndex, 7, 'B', 'U', 'F', 'F', 'E', 'R', 'S'}, "1200"},
        {{kApplIndex, 7, 'L', 'T', 'X', 'E', 'H', 'W', 'M'}, "70"}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, qssimCtl(sim_, {"fault", c.fault, "on"}));
    auto rows = walkColumn(c.column);
    ASSERT_EQ(0, qssimCtl(sim_, {"fault", c.fault, "off"}));
    if (c.column == limitColumn) rows.resize(std::min(rows.size(), c.want.size()));
    EXPECT_EQ(c.want, rows) << c.fault << " column " << c.column.back();
  }
}

TEST_F(StorageRowsTest, FaultAfterTheChainWasIndexedIsFoundWhereTheStepLands) {
  start("StChIdx");
  qsChunkRow row;
  {
    MonitorLock lock;
    for (int c = 1; QsGetChunkRow(A, 2, c, SEARCH_NEXT, &row) == 1 && row.dbspaceNumber == 2; c = row.chunkNumber + 1) {
    }
  }
  auto before = counts(QS_TT_CHUNK);
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "chunk:3", "on"}));
  {
    MonitorLock lock;
    ASSERT_EQ(1, QsGetChunkRow(A, 2, 3, SEARCH_NEXT, &row));
    EXPECT_EQ(6, row.chunkNumber);
    // After a fault the index is not trusted: the plain walk faults again.
    ASSERT_EQ(1, QsGetChunkRow(A, 2, 2, SEARCH_NEXT, &row));
    EXPECT_EQ(6, row.chunkNumber);
  }
  EXPECT_EQ(before.first + 2, counts(QS_TT_CHUNK).first);
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "chunk:3", "off"}));
  MonitorLock lock;
  ASSERT_EQ(1, QsGetChunkRow(A, 2, 2, SEARCH_NEXT, &row));
  EXPECT_EQ(2, row.chunkNumber);
}

TEST_F(StorageRowsTest, PersistentFaultInTheLogWalkGivesThreeRetriesOneFailureAndNoRow) {
  start("StLgFault");
  auto before = counts(QS_TT_LOGICAL_LOG);
  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "logs", "on"}));
  size_t from = logSize();
  qsLogicalLogRow row;
  {
    MonitorLock lock;
    EXPECT_EQ(0, QsGetLogicalLogRow(A, 1, SEARCH_NEXT, &row));
  }
  std::string log = logFrom(from);
  EXPECT_EQ(3, countOf(log, "Exception Caught in 16. Retrying.\n"));
  EXPECT_EQ(1, countOf(log, "qsRetryRegion - Access attempt 1/3 on qsLogicalLogTable Failed. Retrying\n"));
  EXPECT_EQ(1, countOf(log, "qsRetryRegion - Access attempt 2/3 on qsLogicalLogTable Failed. Retrying\n"));
  EXPECT_EQ(1, countOf(log, "qsRetryRegion - Access attempt 3/3 on qsLogicalLogTable Failed. Giving Up.\n"));
  auto after = counts(QS_TT_LOGICAL_LOG);
  EXPECT_EQ(before.first + 3, after.first);
  EXPECT_EQ(before.second + 1, after.second);

  ASSERT_EQ(0, qssimCtl(sim_, {"fault", "logs", "off"}));
  MonitorLock lock;
  ASSERT_EQ(1, QsGetLogicalLogRow(A, 1, SEARCH_NEXT, &row));
  EXPECT_EQ(31, row.qsLogicalLogID);
  ASSERT_EQ(1, QsGetLogicalLogFillTime(A, 2, SEARCH_NEXT, &row));
  EXPECT_EQ(3, row.logNumber);
}

TEST_F(StorageRowsTest, PageSizeZeroIsBadDataNoChunkRowAndNoDivision) {
  start("StPage0", storageScenario("", 0));
  auto before = counts(QS_TT_CHUNK);
  MonitorLock lock;
  qsChunkRow row;
  // Every chunk is bad data: the walk passes over each, and the call gives
  // up at its third.
  EXPECT_EQ(0, QsGetChunkRow(A, 1, 1, SEARCH_NEXT, &row));
  EXPECT_EQ(before.first + 3, currentSib->snmpTable[QS_TT_CHUNK].retries);
  EXPECT_EQ(before.second + 1, currentSib->snmpTable[QS_TT_CHUNK].failures);
  // The other storage rows do not divide by it.
  qsDbspaceRow d;
  EXPECT_EQ(1, QsGetDbspaceRow(A, 1, SEARCH_EXACT, &d));
  EXPECT_EQ(1, QsGetChunkMirrorInfoRow(A, 1, 1, SEARCH_NEXT, &row));
}

TEST_F(StorageRowsTest, RowsThroughTheAgentNameTheInstanceOfTheRowFound) {
  start("StSnmp");
  // qsChunkMirrorFileName (column 13) from (a, 2, 2): the next mirrored chunk, 4.
  Answer a = query(SNMP_PDU_GETNEXT, with(qs(7, 13), {kApplIndex, 2, 2}));
  ASSERT_EQ(0, a.status);
  EXPECT_EQ(with(qs(7, 13), {kApplIndex, 2, 4}), a.name);
  EXPECT_EQ("/qs/mirror4", a.text);
  // qsLogicalLogFillTime (column 9) from (a, 1): log 2 has none, log 3 has.
  a = query(SNMP_PDU_GETNEXT, with(qs(8, 9), {kApplIndex, 1}));
  ASSERT_EQ(0, a.status);
  EXPECT_EQ(with(qs(8, 9), {kApplIndex, 3}), a.name);
  EXPECT_EQ(11u, a.text.size());
  // qsDbspaceName from (a, 0): the clamp makes it 1, the getter the first row.
  a = query(SNMP_PDU_GETNEXT, with(qs(6, 2), {kApplIndex, 0}));
  ASSERT_EQ(0, a.status);
  EXPECT_EQ(with(qs(6, 2), {kApplIndex, 1}), a.name);
  EXPECT_EQ("rootspace", a.text);
}

}  // namespace
