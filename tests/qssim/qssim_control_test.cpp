// Every control command changes what the agent reads.
#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "platform/kobj/kobj.h"
#include "tests/support/fixture_host.h"
#include "tests/support/qssim_fixture.h"

namespace {

// POSIX shared memory keeps its name apart from who maps it: the server
// removes the names while an agent still maps the memory, and a crashed
// server's memory stays. A Windows mapping's name lives exactly as long as
// some process holds the mapping.
#ifdef _WIN32
constexpr bool kNamesApartFromMappings = false;
#else
constexpr bool kNamesApartFromMappings = true;
#endif
const char kNamesWithMappings[] = "a Windows mapping's name lives as long as some process holds the mapping";

// Each test gets its own server, named after the test, and plays the agent: commands go in through
// ctl, and their effect is read from the shared memory mapped by attach.
class QssimControl : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(qssimStart(sim, qssimDemoScenario(), ::testing::UnitTest::GetInstance()->current_test_info()->name()))
        << sim.error;
    attach(0);
  }
  void TearDown() override {
    // The test lets go of its mappings before the server is stopped, so pointers into the memory,
    // root included, are dead from here on.
    ntShmDetachAll();
    qssimStop(sim);
  }
  // Maps the memory of the server with this number, whose keys derive from the number, and finds
  // root anew. Earlier pointers into the old mapping must not be used afterwards. A failed ASSERT
  // leaves only this helper, and the calling test runs on.
  void attach(int number) {
    ntShmDetachAll();
    int error = 0;
    ASSERT_EQ(ntShmAttach(0x0C000000u, ntShmFirstKey(number), &error), 1) << error;
    root = qsShmAddrField(ntShmResidentHeader(), RESHDR_ROOT_ADDR);
  }
  // For commands that must succeed; on a failure reply is left untouched. Tests that expect a
  // refusal call qssimCtl themselves.
  void ctl(const std::vector<std::string>& words, std::string* reply = nullptr) {
    std::string out;
    ASSERT_EQ(qssimCtl(sim, words, &out), 0) << out;
    if (reply) *reply = out;
  }
  void* session(int id) {
    // Follows the linked list from the root on every call, so it sees sessions added or dropped
    // since the last one.
    for (void* s = qsShmAddrField(root, ROOT_SESSIONS_ADDR); s; s = qsShmAddrField(s, SESS_NEXT_ADDR))
      if (qsShmI32(s, SESS_ID) == id) return s;
    return nullptr;
  }
  void* firstLock(int id) {
    // Goes from the session to the first thread in its list, to that thread's transaction, to the
    // head of its lock list. Null means no such session, no transaction or no locks.
    void* s = session(id);
    void* tx = s ? qsShmAddrField(qsShmAddrField(s, SESS_THREADS_ADDR), THR_TX_ADDR) : nullptr;
    return tx ? qsShmAddrField(tx, TX_LOCKS_ADDR) : nullptr;
  }
  bool exists(const std::string& path) {
    // The error_code form does not throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  QssimInstance sim;
  void* root = nullptr;
};

TEST_F(QssimControl, CommandsChangeTheMemoryInPlace) {
  // The rows run in order against one server and build on each other: session 23 is dropped,
  // open-db then takes 23 again, and the session added after the loop gets 24. Moving a row can
  // break later ones.
  struct {
    std::vector<std::string> words;
    std::function<bool(QssimControl&)> check;
  } cases[] = {
      {{"mode", "2", "3", "0"}, [](QssimControl& t) {
         void* rec = qsShmAddrField(t.root, ROOT_RECOVERY_ADDR);
         return qsShmI16(t.root, ROOT_MODE) == 2 && qsShmI32(rec, RECOV_STATE) == 3 && qsShmI32(rec, RECOV_COUNT) == 0;
       }},
      {{"mode", "-1"}, [](QssimControl& t) { return qsShmI16(t.root, ROOT_MODE) == -1; }},
      {{"checkpoint", "on"}, [](QssimControl& t) { return qsShmU16(t.root, ROOT_CKPT_FLAG) != 0; }},
      {{"checkpoint", "off"}, [](QssimControl& t) { return qsShmU16(t.root, ROOT_CKPT_FLAG) == 0; }},
      {{"set", "diskReads", "4294967295"}, [](QssimControl& t) { return qsShmU32(t.root, ROOT_DISK_READS) == 0xffffffffu; }},
      {{"session", "drop", "23"}, [](QssimControl& t) { return t.session(23) == nullptr && t.session(22) != nullptr; }},
      {{"lock", "add", "22", "payroll", "employee", "300", "2"}, [](QssimControl& t) {
         void* l = t.firstLock(22);
         return l != nullptr && qsShmU32(l, LOCK_ROWID) == 300;
       }},
      {{"lock", "drop", "21"}, [](QssimControl& t) {
         void* l = t.firstLock(21);
         // A lock without a successor: exactly one is left in the list of session 21.
         return l != nullptr && qsShmAddrField(l, LOCK_NEXT_ADDR) == nullptr;
       }},
      {{"open-db", "payroll", "--exclusive"}, [](QssimControl& t) {
         void* l = t.firstLock(23);  // the identifier after the highest left
         return l != nullptr && qsShmU32(l, LOCK_PARTNUM) == SHM_SYSDATABASES_PARTNUM && qsShmU8(l, LOCK_TYPE) == 9 &&
                qsShmU32(l, LOCK_ROWID) == 513;
       }},
      {{"chunk", "offline", "3"}, [](QssimControl& t) {
         // The table holds four-byte addresses indexed by chunk number, so chunk 3 is at offset 12
         // and chunk 2, further down, at 8.
         return (qsShmU16(qsShmAddrField(t.root, ROOT_CHUNK_TABLE + 12), CHUNK_FLAGS) & CHUNK_FLAG_OFFLINE) != 0;
       }},
      {{"fault", "sessions", "on"}, [](QssimControl& t) { return qsShmU32(t.root, ROOT_SESSIONS_ADDR) == 0x1000u; }},
      {{"fault", "sessions", "off"}, [](QssimControl& t) { return t.session(21) != nullptr; }},
      {{"fault", "chunk:2", "on"}, [](QssimControl& t) { return qsShmU32(t.root, ROOT_CHUNK_TABLE + 8) == 0x1000u; }},
  };
  for (auto& c : cases) {
    ctl(c.words);
    // The message reads words[1], so a row needs at least two words.
    EXPECT_TRUE(c.check(*this)) << c.words[0] << " " << c.words[1];
  }
  std::string reply;
  ctl({"session", "add", "carol"}, &reply);
  EXPECT_EQ(reply, "OK 24\n");
  // The user name lies in the session record itself, at offset SESS_USER, not behind an address.
  EXPECT_STREQ(static_cast<const char*>(session(24)) + SESS_USER, "carol");
}

TEST_F(QssimControl, BadCommandsAreRefused) {
  // The plain start is refused because the server already runs, and 4294967296 is one more than 32
  // bits hold.
  const std::vector<std::string> bad[] = {{"mode", "x"}, {"set", "noSuchCounter", "1"}, {"set", "diskReads", "-1"},
                                          {"session", "drop", "99"}, {"lock", "add", "21", "stores", "nosuch"},
                                          {"fault", "nowhere", "on"}, {"chunk", "offline", "9"}, {"open-db", "nosuch"},
                                          {"start"}, {"rebuild", "diskReads"}, {"rebuild", "noSuchCounter=1"},
                                          {"rebuild", "diskReads=4294967296"}, {"frobnicate"}};
  for (const auto& words : bad) {
    std::string reply;
    EXPECT_EQ(qssimCtl(sim, words, &reply), 1) << words[0];
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // reply begins with ERR.
    EXPECT_EQ(reply.rfind("ERR ", 0), 0u) << reply;
  }
}

TEST_F(QssimControl, RebuildMakesNewMemoryAndSignalsTheEvent) {
  if (!kNamesApartFromMappings) GTEST_SKIP() << kNamesWithMappings;
  // Opened before the rebuild, so that the handle is there when the event is signalled.
  HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, "NOTIFY_SNMP_EVENT");
  ASSERT_NE(event, nullptr);
  ctl({"set", "commits", "77"});
  ctl({"rebuild"});
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  CloseHandle(event);
  // No attach has happened since the rebuild, so root still points into the old mapping; only
  // after attach(0) does the same check read the new memory.
  EXPECT_EQ(qsShmU32(root, ROOT_COMMITS), 77u) << "the old memory stays readable until detached";
  attach(0);
  EXPECT_EQ(qsShmU32(root, ROOT_COMMITS), 77u);
}

// What an agent that still has the memory mapped sees of a stop, and what
// it finds when it attaches again after a restart.
TEST_F(QssimControl, StopAsSeenAttachedThenRestartPublishesAfresh) {
  if (!kNamesApartFromMappings) GTEST_SKIP() << kNamesWithMappings;
  void* oldRoot = root;
  void* oldProcess = qsShmAddrField(root, ROOT_PROCESS_ADDR);
  // Makes sure the field holds the pid beforehand, so that the 0 found after the stop is a real
  // change.
  ASSERT_EQ(qsShmI32(oldProcess, PROC_MAIN_THREAD), sim.pid);
  ctl({"stop"});
  EXPECT_EQ(qsShmI16(oldRoot, ROOT_MODE), SHM_MODE_SHUTTING_DOWN);
  EXPECT_EQ(qsShmI32(oldProcess, PROC_MAIN_THREAD), 0);
  EXPECT_TRUE(qssimShmNames(sim.prefix).empty());
  EXPECT_FALSE(exists(sim.installDir + "/etc/.infos.qestra1"));
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "NOTIFY_SNMP_EVENT"), nullptr);
  ntShmDetachAll();
  // Starts at -1 so that the 0 expected below must have been written by ntShmAttach.
  int error = -1;
  EXPECT_EQ(ntShmAttach(0x0C000000u, ntShmFirstKey(0), &error), 0);
  EXPECT_EQ(error, 0) << "a stopped server is simply not running";

  // The second restart changes the number from 0 to 3, which also moves the keys: attaching with
  // those of number 0 must then find nothing.
  struct {
    std::vector<std::string> words;
    int number;
  } restarts[] = {{{"start"}, 0}, {{"start", "--number", "3"}, 3}};
  for (const auto& r : restarts) {
    ntShmDetachAll();
    // Taken before the command, so that a start within the same second still passes the comparison
    // below.
    uint32_t before = static_cast<uint32_t>(time(nullptr));
    ctl(r.words);
    std::ifstream in(sim.installDir + "/etc/.infos.qestra1", std::ios::binary);
    std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is checked first because the next line reads a field straight out of these bytes.
    ASSERT_GE(info.size(), INFOREC_BYTES) << r.number;
    EXPECT_EQ(qsShmI32(info.data(), INFOREC_VALUE), r.number);
    if (r.number != 0) {
      EXPECT_EQ(ntShmAttach(0x0C000000u, ntShmFirstKey(0), &error), 0) << "the old keys are gone";
    }
    attach(r.number);
    EXPECT_EQ(qsShmI16(root, ROOT_MODE), SHM_MODE_ONLINE) << r.number;
    EXPECT_EQ(qsShmI32(qsShmAddrField(root, ROOT_PROCESS_ADDR), PROC_MAIN_THREAD), sim.pid) << r.number;
    EXPECT_GE(qsShmU32(root, ROOT_START_TIME), before) << "started anew";
    HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, "NOTIFY_SNMP_EVENT");
    EXPECT_NE(event, nullptr) << r.number;
    if (event != nullptr) CloseHandle(event);
    // Detaches before the stop, so the next round starts with nothing mapped.
    ntShmDetachAll();
    ctl({"stop"});
  }
  std::string reply;
  // The control channel still answers after a stop, and the status keeps the number of the last
  // start, 3.
  EXPECT_EQ(qssimCtl(sim, {"status"}, &reply), 0);
  EXPECT_EQ(reply.rfind("OK stopped number 3", 0), 0u) << reply;
}

#ifdef _WIN32
// Here the old pieces' names stay taken while the test still maps them, so a
// rebuild cannot make the new memory: the server says so and stops (it used
// to write on into memory it no longer mapped, and died), and it starts
// again once the old memory is let go.
TEST_F(QssimControl, ARebuildThatCannotMakeItsMemoryStopsTheServer) {
  // SetUp left the memory attached, and that is what makes the rebuild fail; detaching first would
  // defeat the test.
  std::string reply;
  EXPECT_EQ(qssimCtl(sim, {"rebuild"}, &reply), 1);
  EXPECT_NE(reply.find("the server stopped"), std::string::npos) << reply;
  EXPECT_EQ(qssimCtl(sim, {"set", "commits", "5"}, &reply), 1);  // nothing is written any more
  ctl({"status"}, &reply);
  EXPECT_EQ(reply.rfind("OK stopped", 0), 0u) << reply;
  // Has to come before the start, since the old names are free only when the last mapping is gone.
  ntShmDetachAll();
  ctl({"start"});
  attach(0);
  ctl({"status"}, &reply);
  EXPECT_EQ(reply.rfind("OK running", 0), 0u) << reply;
}
#endif

TEST_F(QssimControl, CrashLeavesTheMemoryBehind) {
  if (!kNamesApartFromMappings) GTEST_SKIP() << kNamesWithMappings;
  long pid = sim.pid;
  ctl({"crash"});
  // Waits for the process to end, so that the checks below see what it left behind and not a
  // server still going down.
  ASSERT_TRUE(qssimWaitExit(sim, 5000));
  EXPECT_FALSE(qssimShmNames(sim.prefix).empty());
  EXPECT_TRUE(exists(sim.installDir + "/etc/.infos.qestra1"));
  attach(0);
  void* proc = qsShmAddrField(root, ROOT_PROCESS_ADDR);
  // Unlike a stop, which sets this field to 0, a crash leaves the old pid in it, so only a look at
  // the process itself shows that the server is dead.
  EXPECT_EQ(qsShmI32(proc, PROC_MAIN_THREAD), pid);
  EXPECT_FALSE(fixtureProcessAlive(pid)) << "the main thread is gone";
}

}  // namespace
