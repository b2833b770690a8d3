// The segment layer against a running qssim.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "tests/support/qssim_fixture.h"

namespace {

// Runs the shared-memory segment layer in two ways: attaching to a qssim server started from a
// JSON scenario, and working on single pieces by key with no server at all. The fixture tests
// start a simulator, attach from a fixed base address, then compare the segment list, the return
// value and the error code with what the scenario laid out. Attachments, the first-piece hook,
// write access and the IPC prefix outlast a single call, so each fixture test ends by detaching
// and resetting the hook and write access before the simulator stops.
constexpr uint32_t kBase = 0x0C000000u;

// Mappings of this test's shared memory still in the address space.
int mappedPieces(const std::string& prefix) { return qssimMappedViews(prefix); }

// Only the base and the memory object vary; the server number stays 0, which is why the fixture
// tests look for ntShmFirstKey(0).
std::string scenario(const std::string& memory, const std::string& base = "0x0C000000") {
  return R"({"server": {"name": "segtest", "number": 0, "shmBase": ")" + base + R"(", "mode": 3},
            "memory": )" + memory + "}";
}

class NtShmTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a test that stops halfway leaves no mapping, hook or
  // write access to the next one.
  void TearDown() override {
    ntShmDetachAll();
    ntShmSetFirstPieceHook(nullptr);
    ntShmSetWriteAccess(0);
    qssimStop(sim);
  }
  void start(const std::string& json) {
    std::string path = qssimWriteScenario(json, "seg");
    ASSERT_TRUE(qssimStart(sim, path, ::testing::UnitTest::GetInstance()->current_test_info()->name())) << sim.error;
  }
  QssimInstance sim;
};

TEST_F(NtShmTest, AttachesTheChainAtTheBaseAndDetachesEverything) {
  start(scenario(R"({"pieceSize": 65536, "segments": 2})"));
  // Starting from -1 shows that the attach itself stored the 0 expected below.
  int error = -1;
  ASSERT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(ntShmSegmentCount(), 2);
  EXPECT_EQ(ntShmSegmentAddress(0), qsShmPtr(kBase));
  // The chain is followed through the header: the next address stored in segment 0 must be where
  // segment 1 was mapped.
  EXPECT_EQ(ntShmSegmentAddress(1), qsShmAddrField(ntShmSegmentAddress(0), SEGHDR_NEXT_ADDR));
  void* res = ntShmResidentHeader();
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(qsShmU16(res, RESHDR_MAGIC), RESHDR_MAGIC_VALUE);
  EXPECT_EQ(qsShmI16(res, RESHDR_SEGMENTS), 2);
  // The first segment is several pieces, all mapped behind each other.
  EXPECT_GT(qsShmU32(ntShmSegmentAddress(0), SEGHDR_SIZE) / 65536, 1u);
  void* root = qsShmAddrField(res, RESHDR_ROOT_ADDR);
  EXPECT_EQ(qsShmI16(root, ROOT_MODE), 3);
  // Sessions live in the second segment: reading them needs the chain.
  EXPECT_GT(mappedPieces(sim.prefix), 2);
  EXPECT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 1) << "a second attach succeeds at once";

  ntShmDetachAll();
  EXPECT_EQ(ntShmAttachCount(), 0);
  EXPECT_EQ(ntShmResidentHeader(), nullptr);
  EXPECT_EQ(mappedPieces(sim.prefix), 0);
}

TEST_F(NtShmTest, ServerNotRunningGivesErrorZero) {
  fixtureSetEnv("QS_IPC_PREFIX", ("qstnone_" + std::to_string(fixtureProcessId())).c_str());
  int error = -1;
  EXPECT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 0);
  // No server is told apart from a real failure by the code: the result is 0 in both, but here the
  // error is 0 too.
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ntShmAttachCount(), 0);
}

TEST_F(NtShmTest, RedirectsOnceToTheHeadersAddress) {
  start(scenario(R"({"mapAddress": "0x0E000000"})"));
  int error = -1;
  ASSERT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 1) << error;
  EXPECT_EQ(ntShmSegmentAddress(0), qsShmPtr(0x0E000000u));
  EXPECT_EQ(qsShmU16(ntShmResidentHeader(), RESHDR_MAGIC), RESHDR_MAGIC_VALUE);
}

// A server that rebuilds its memory at yet another address while the agent
// is being redirected: the second redirection gives up.
void moveAgain(int, void* view) {
  static int calls = 0;
  // The first call leaves the header alone, so the attach is sent on from 0x0C000000 to
  // 0x0E000000. The second call changes the header to 0x0F000000, so it disagrees with the mapping
  // again.
  if (++calls == 2) qsShmPut32(view, SEGHDR_MAP_ADDR, 0x0F000000u);
}

TEST_F(NtShmTest, FailsOnASecondRedirection) {
  start(scenario(R"({"mapAddress": "0x0E000000"})"));
  // The hook stores into the mapped header, so the view must be writable.
  ntShmSetWriteAccess(1);
  ntShmSetFirstPieceHook(moveAgain);
  int error = -1;
  EXPECT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ntShmAttachCount(), 0);
  EXPECT_EQ(mappedPieces(sim.prefix), 0);
}

TEST_F(NtShmTest, OccupiedRangeFailsAndIsNotReplaced) {
  start(scenario(R"({"segments": 1})"));
  void* mine = fixtureOccupyRange(qsShmPtr(kBase), 4096);
  ASSERT_EQ(mine, qsShmPtr(kBase));
  // A marker byte: if the attach mapped over this page, the 'x' would be gone.
  static_cast<char*>(mine)[0] = 'x';
  int error = -1;
  EXPECT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 0);
  EXPECT_EQ(error, NT_SHM_EINVAL);
  EXPECT_EQ(static_cast<char*>(mine)[0], 'x');
  EXPECT_EQ(mappedPieces(sim.prefix), 0);
  fixtureReleaseRange(mine, 4096);
}

TEST_F(NtShmTest, AtMostOneHundredSegments) {
  // 100 is the last count accepted and 101 the first refused; a refusal must leave no segments and
  // no views, not a partial chain.
  struct {
    int segments;
    int result;
    int error;
  } cases[] = {{100, 1, 0}, {101, 0, NT_SHM_ENOMEM}};
  for (const auto& c : cases) {
    start(scenario(R"({"segments": )" + std::to_string(c.segments) + "}"));
    int error = -1;
    EXPECT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), c.result) << c.segments;
    EXPECT_EQ(error, c.error) << c.segments;
    EXPECT_EQ(ntShmSegmentCount(), c.result ? c.segments : 0);
    ntShmDetachAll();
    EXPECT_EQ(mappedPieces(sim.prefix), 0) << c.segments;
    qssimStop(sim);
  }
}

TEST(NtShmTable, PiecesAreFoundByKeyAndCreatedOnlyOnce) {
  fixtureSetEnv("QS_IPC_PREFIX", ("qsttable_" + std::to_string(fixtureProcessId())).c_str());
  int key = ntShmFirstKey(200) + 7, error = -1;
  int id = ntShmGet(key, 65536, &error);
  ASSERT_GE(id, 0);
  // Size 0 only looks a key up; it creates nothing, as the ENOENT after the last detach shows.
  EXPECT_EQ(ntShmGet(key, 0, &error), id) << "found in the table";
  void* view = ntShmAt(id, nullptr, &error);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(ntShmPieceSize(id), 65536u);
  EXPECT_EQ(ntShmDt(view, &error), 0);
  EXPECT_EQ(ntShmDt(view, &error), -1);
  EXPECT_EQ(error, NT_SHM_EINVAL);
  // The creator's last view took the name with it.
  EXPECT_EQ(ntShmGet(key, 0, &error), -1);
  EXPECT_EQ(error, NT_SHM_ENOENT);
}

// Every table entry holds an open mapping, so a full table needs that many
// descriptors; tiny pieces keep it cheap.
TEST(NtShmTable, AFullTableRefusesNewKeysWithErrorTwentyEight) {
  // The 200 on top leave room for descriptors the process needs besides the table's.
  const long needed = NT_SHM_TABLE_ENTRIES + 200;
  if (!fixtureAllowDescriptors(needed)) {
    fixtureRestoreDescriptors();
    GTEST_SKIP() << "the descriptor limit is below " << needed;
  }
  std::string prefix = "qstfull_" + std::to_string(fixtureProcessId());
  fixtureSetEnv("QS_IPC_PREFIX", prefix.c_str());
  const int first = ntShmFirstKey(201);
  std::vector<int> ids;
  // Frees the entries through their views, the only way the table lets go.
  struct Release {
    std::vector<int>& ids;
    // Also runs when an ASSERT leaves the test early. It is declared after ids, so it is destroyed
    // first and its reference is still valid.
    ~Release() {
      for (int id : ids) {
        int error = 0;
        if (void* view = ntShmAt(id, nullptr, &error)) ntShmDt(view, &error);
      }
      fixtureRestoreDescriptors();
    }
  } release{ids};
  for (int i = 0; i < NT_SHM_TABLE_ENTRIES; ++i) {
    int error = -1;
    int id = ntShmGet(first + i, 4096, &error);
    ASSERT_GE(id, 0) << "entry " << i << " error " << error;
    ids.push_back(id);
  }
  int error = -1;
  EXPECT_EQ(ntShmGet(first + NT_SHM_TABLE_ENTRIES, 4096, &error), -1);
  EXPECT_EQ(error, NT_SHM_ENOSPC);
  error = -1;
  // With the table full, even a lookup of an absent key reports ENOSPC rather than ENOENT.
  EXPECT_EQ(ntShmGet(first + NT_SHM_TABLE_ENTRIES, 0, &error), -1);
  EXPECT_EQ(error, NT_SHM_ENOSPC);
  EXPECT_EQ(ntShmGet(first + 17, 0, &error), ids[17]) << "a key in the table is still found";
  error = -1;
  EXPECT_EQ(ntShmAttach(kBase, ntShmFirstKey(0), &error), 0);
  EXPECT_EQ(error, NT_SHM_ENOSPC) << "an attach cannot even open its first piece";
  // The refused calls left no extra name behind.
  EXPECT_EQ(qssimShmNames(prefix).size(), static_cast<size_t>(NT_SHM_TABLE_ENTRIES));

  // One entry freed makes room for one more key.
  void* view = ntShmAt(ids.back(), nullptr, &error);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(ntShmDt(view, &error), 0);
  // The freed id leaves the list so that Release does not use it again; the id that takes its
  // place is added below.
  ids.pop_back();
  int id = ntShmGet(first + NT_SHM_TABLE_ENTRIES, 4096, &error);
  EXPECT_GE(id, 0) << error;
  if (id >= 0) ids.push_back(id);
}

}  // namespace
