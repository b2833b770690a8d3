// The fixture of the storage and parameter row tests: a qssim on the
// storage scenario (every flag mapping of the dbspace, chunk and log rows, a
// mirrored and an unmirrored chunk in one dbspace, a gap in the dbspace
// numbers, logs 1-3 in use with slot 4 free and slot 5 in use, a log without
// fill time, two NETTYPE lines, distinct limited-resource figures) and the
// agent running on it.
#ifndef QS_TESTS_STORAGE_ROWS_STORAGE_FIXTURE_H
#define QS_TESTS_STORAGE_ROWS_STORAGE_FIXTURE_H

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "agent/common_objects.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "tests/integration/integration_fixture.h"
#include "tests/support/monitor_lock.h"

namespace qsstorage {

// The scenario file tools/qssim/scenarios/storage.json, with another page
// size and further server members (JSON text starting with a comma) when
// asked. Its dbspace flags: 2 blobspace+mirrored; 3 temp+down+physical
// recovery; 5 mirror recovering (wins over down) + recovering (wins over log
// recovery). Chunks: 2 (blob, on-line, primary mirror), 3 (recovering, none),
// 4 (secondary mirror), 8 (a mirror record without either mirror flag), all
// in dbspace 2 and listed out of order; 6 temp+inconsistent; 7 new.
inline std::string storageScenario(const std::string& extraServer = "", int pageSize = 2048) {
  std::string path = qssimDemoScenario();
  path = path.substr(0, path.rfind('/') + 1) + "storage.json";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  auto replace = [&s](const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
  };
  replace("\"pageSize\": 2048", "\"pageSize\": " + std::to_string(pageSize));
  const std::string lines = "\"configLines\": [\"NETTYPE qsipcshm\"]";
  replace(lines, lines + extraServer);
  return s;
}

const int A = static_cast<int>(qsint::kApplIndex);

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
