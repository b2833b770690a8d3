// The fixture and the storage scenario the storage and parameter row tests run qssim on:
// every flag mapping of the dbspace, chunk and log rows, a mirrored and an
// unmirrored chunk in one dbspace, a gap in the dbspace numbers, logs 1-3
// in use with slot 4 free and slot 5 in use, a log without fill time, two
// NETTYPE lines and distinct figures for the limited resources. The values
// the tests expect are written beside them here.
#ifndef QS_TESTS_STORAGE_ROWS_STORAGE_FIXTURE_H
#define QS_TESTS_STORAGE_ROWS_STORAGE_FIXTURE_H

#include <string>
#include <utility>

#include "agent/common_objects.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "tests/integration/integration_fixture.h"

namespace qsstorage {

// Dbspace flags: 2 blobspace+mirrored; 3 temp+down+physical recovery;
// 5 mirror recovering (wins over down) + recovering (wins over log recovery).
// Chunks: 2 (blob, on-line, primary mirror), 3 (recovering, none), 4
// (secondary mirror), 8 (a mirror record without either mirror flag), all in
// dbspace 2 and listed out of order; 6 temp+inconsistent; 7 new.
inline std::string storageScenario(const std::string& extraServer = "", int pageSize = 2048) {
  return R"({
  "server": {"name": "qestra1", "number": 0, "shmBase": "0x0C000000", "mode": 3,
    "pageSize": )" + std::to_string(pageSize) + R"(, "checkpointLog": 33,
    "decisionSupportValues": {"queries": 3, "queriesHighwater": 7, "queriesFailures": 1,
                              "memory": 5120, "memoryHighwater": -2048, "memoryFailures": 2,
                              "scans": 4, "scansHighwater": 9, "scansFailures": 5},
    "counters": {"physicalLogPageWrites": 710, "physicalLogWrites": 72,
                 "locksCurrent": 40, "locksHighwater": 90, "lockOverflows": 6,
                 "buffersCurrent": 800, "buffersHighwater": 950, "foregroundWrites": 11,
                 "longTxCurrent": 2, "longTxHighwater": 5, "ltxhwmFailures": 1, "ltxehwmFailures": 3},
    "config": {"LOCKS": "5000", "BUFFERS": "1200", "LTXHWM": "40", "LTXEHWM": "70",
               "NETTYPE": "qssoctcp,2,,NET", "DBSERVERALIASES": "alias_a,alias_b",
               "DBSPACETEMP": "tempspace,,tmp2:tmp3", "SHMTOTAL": "4000000", "DS_MAX_SCANS": "100"},
    "configLines": ["NETTYPE qsipcshm"])" + extraServer + R"(},
  "dbspaces": [
    {"number": 1, "name": "rootspace", "owner": "qestra", "created": 1700000000},
    {"number": 2, "name": "blobspace", "owner": "bob", "flags": "0x2002", "created": 1700100000},
    {"number": 3, "name": "tempspace", "owner": "qestra", "flags": "0x1410", "created": 1700200000},
    {"number": 5, "name": "dataspace", "owner": "carol", "flags": "0x0a0c", "created": 1700300000}
  ],
  "chunks": [
    {"number": 1, "dbspace": "rootspace", "path": "/qs/root", "offset": 4, "size": 50000, "free": 12000,
     "reads": 900, "writes": 300, "bytesRead": 2048000, "bytesWritten": 614400},
    {"number": 4, "dbspace": "blobspace", "path": "/qs/blob4", "size": 300, "free": 100, "flags": "0x0040",
     "mirror": {"path": "/qs/mirror4", "offset": 8, "flags": "0x0180"}},
    {"number": 2, "dbspace": "blobspace", "path": "/qs/blob2", "size": 1000, "free": 400, "flags": "0x0240",
     "mirror": {"path": "/qs/mirror2", "offset": 16, "flags": "0x0050"}},
    {"number": 3, "dbspace": "blobspace", "path": "/qs/blob3", "size": 2000, "free": 2000, "flags": "0x0080"},
    {"number": 8, "dbspace": "blobspace", "path": "/qs/blob8", "size": 10, "free": 1, "flags": "0x0040",
     "mirror": {"path": "/qs/mirror8", "flags": "0x0040"}},
    {"number": 6, "dbspace": "tempspace", "path": "/qs/temp6", "size": 500, "free": 500, "flags": "0x1840"},
    {"number": 7, "dbspace": "dataspace", "path": "/qs/data7", "size": 700, "free": 70, "flags": "0x0440"}
  ],
  "logs": [
    {"id": 31, "flags": 5, "fillTime": 1700400000, "chunk": 1, "pages": 500, "pagesUsed": 500},
    {"id": 32, "flags": 3, "chunk": 1, "pages": 500, "pagesUsed": 120},
    {"id": 33, "flags": "0x0028", "fillTime": 1700500000, "chunk": 6, "pages": 400, "pagesUsed": 7},
    {"id": 34, "flags": 1, "inUse": false},
    {"id": 35, "flags": 1, "fillTime": 1700600000, "chunk": 7, "pages": 300}
  ],
  "physicalLog": {"chunk": 7, "pages": 1000, "pagesUsed": 120, "bufferSize": 32, "bufferUsed": 4}
})";
}

const int A = static_cast<int>(qsint::kApplIndex);

struct MonitorLock {
  MonitorLock() {
    AcquireCommonMutex(-1);
    qsAcquireRequestMutex();
  }
  ~MonitorLock() {
    qsReleaseRequestMutex();
    ReleaseCommonMutex();
  }
};

class StorageRowsTest : public qsint::IntegrationTest {
 protected:
  void start(const std::string& tag, const std::string& scenario = storageScenario()) {
    ASSERT_TRUE(startServer(tag, qssimWriteScenario(scenario, tag)));
    ASSERT_TRUE(startAgent());
    ASSERT_TRUE(operStatusBecomes(1));
  }
  // Retries and failures counted for a table, as qsSnmpTable shows them.
  std::pair<unsigned, unsigned> counts(int tableType) {
    MonitorLock lock;
    qsSnmpRow row;
    EXPECT_EQ(1, QsGetSnmpRow(A, tableType, SEARCH_EXACT, &row));
    return {row.qsSnmpRetries, row.qsSnmpFailures};
  }
};

}  // namespace qsstorage

#endif
