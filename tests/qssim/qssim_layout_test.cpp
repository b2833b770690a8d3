// What qssim publishes for the demo scenario, read back as the agent reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "qssnmpapi/config_file.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/qssim_fixture.h"
#include "tests/support/test_env.h"

namespace {

// Starts a server, attaches to its shared memory in this process and follows address fields from
// the resident header to the root record, and from there to dbspaces, chunks, logs, sessions and
// locks. A null address ends a chain or marks an absent piece. The DemoLayout tests share one
// server and one attachment, and also compare the files under the installation directory with what
// the memory holds. GeneratedLayout writes its own scenario with the generate command and attaches
// at the same base address, so the earlier attachment has to be gone by then.
std::string text(uint32_t address) { return address ? static_cast<const char*>(qsShmPtr(address)) : ""; }

// Name fields have a fixed length and are filled up with blanks. For "rootspace" the last other
// character is at index 8, so 9 characters are kept. An all-blank field gives npos, and npos + 1
// is 0, which yields an empty string.
std::string padded(const void* rec, uint32_t off, uint32_t len) {
  std::string s(static_cast<const char*>(rec) + off, len);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// One server serves the whole suite, so a test that changed its state would affect the tests after
// it. The members are static because the suite set-up runs before a fixture object exists.
class DemoLayout : public ::testing::Test {
 protected:
  // The server has to be up before the attach, since it creates the memory. The key is derived
  // from server number 0, the demo scenario's number. A failed assertion leaves root null, which
  // SetUp then reports.
  static void SetUpTestSuite() {
    sim = new QssimInstance;
    ASSERT_TRUE(qssimStart(*sim, qssimDemoScenario(), "DemoLayout")) << sim->error;
    int error = 0;
    ASSERT_EQ(ntShmAttach(0x0C000000u, ntShmFirstKey(0), &error), 1) << error;
    root = qsShmAddrField(ntShmResidentHeader(), RESHDR_ROOT_ADDR);
  }
  // After the detach, root and the pointers obtained through it are no longer valid.
  static void TearDownTestSuite() {
    ntShmDetachAll();
    delete sim;
  }
  // A fatal failure here keeps the test body from running, so a null root is not followed.
  void SetUp() override { ASSERT_NE(root, nullptr); }

  // The table holds one 4-byte address for each number, and slot 0 stays empty. Dbspace 2 is found
  // at ROOT_DBSPACE_TABLE + 8.
  static void* dbspace(int n) { return qsShmAddrField(root, ROOT_DBSPACE_TABLE + 4 * n); }
  static void* chunk(int n) { return qsShmAddrField(root, ROOT_CHUNK_TABLE + 4 * n); }
  // Keeps the order of the chain, which SessionsThreadsAndSqlState depends on.
  static std::vector<void*> sessions() {
    std::vector<void*> v;
    for (void* s = qsShmAddrField(root, ROOT_SESSIONS_ADDR); s; s = qsShmAddrField(s, SESS_NEXT_ADDR)) v.push_back(s);
    return v;
  }
  // Gives null when no session in the chain has the identifier.
  static void* session(int id) {
    for (void* s : sessions())
      if (qsShmI32(s, SESS_ID) == id) return s;
    return nullptr;
  }
  static QssimInstance* sim;
  static void* root;
};
QssimInstance* DemoLayout::sim = nullptr;
void* DemoLayout::root = nullptr;

TEST_F(DemoLayout, RootModeProcessAndCounters) {
  EXPECT_EQ(qsShmU16(ntShmResidentHeader(), RESHDR_MAGIC), 0xE0B6);
  EXPECT_EQ(qsShmI16(root, ROOT_MODE), 3);
  EXPECT_EQ(qsShmI16(root, ROOT_PAGE_SIZE), 2048);
  void* proc = qsShmAddrField(root, ROOT_PROCESS_ADDR);
  EXPECT_EQ(qsShmI32(proc, PROC_MAIN_THREAD), sim->pid);
  EXPECT_EQ(qsShmU32(proc, PROC_VPS), 4u);
  // These counters are 32-bit fields directly in the root record. A mismatch prints the offset in
  // hexadecimal, to be looked up in the layout header.
  struct {
    uint32_t offset;
    uint32_t want;
  } counters[] = {{ROOT_DISK_READS, 15230}, {ROOT_BUFFER_READS, 998877}, {ROOT_COMMITS, 1200},
                  {ROOT_ROLLBACKS, 15},     {ROOT_DEADLOCKS, 1},         {ROOT_DISK_SORTS, 4},
                  {ROOT_INBOUND_ASSOCS, 5}, {ROOT_MAX_INBOUND_ASSOCS, 200}, {ROOT_THREADS, 4},
                  {ROOT_LOCKS_CURRENT, 2}};
  for (const auto& c : counters) EXPECT_EQ(qsShmU32(root, c.offset), c.want) << std::hex << c.offset;
  EXPECT_EQ(qsShmU32(qsShmAddrField(root, ROOT_NETWORK_ADDR), NET_RECEIVES), 9000u);
  // The rejected count is two addresses away from the root: first the network record, then its
  // listen record.
  EXPECT_EQ(qsShmU32(qsShmAddrField(qsShmAddrField(root, ROOT_NETWORK_ADDR), NET_LISTEN_ADDR), NETLISTEN_REJECTED), 3u);
  EXPECT_EQ(qsShmU32(qsShmAddrField(root, ROOT_DSS_ADDR), DSS_PDQ_CALLS), 4u);
  EXPECT_EQ(qsShmI32(qsShmAddrField(root, ROOT_RECOVERY_ADDR), RECOV_STATE), 3);
}

TEST_F(DemoLayout, DbspaceChunkAndMirrorChains) {
  EXPECT_EQ(qsShmI16(root, ROOT_MAX_DBSPACE), 3);
  EXPECT_EQ(dbspace(0), nullptr);
  // Dbspace numbers start at 1; the empty first entry lets the number serve as index.
  const char* names[] = {"", "rootspace", "dataspace", "tempspace"};
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(qsShmI16(dbspace(d), DBSP_NUMBER), d);
    EXPECT_EQ(padded(dbspace(d), DBSP_NAME, DBSP_NAME_LEN), names[d]);
  }
  EXPECT_EQ(qsShmU32(dbspace(2), DBSP_CREATED), 1700100000u);
  // Chunks are linked by number, not by address: dbspace 2 starts at chunk 2, which leads to chunk
  // 3, whose next number 0 ends the chain. These two steps must agree with the count in
  // DBSP_CHUNKS.
  EXPECT_EQ(qsShmI16(dbspace(2), DBSP_FIRST_CHUNK), 2);
  EXPECT_EQ(qsShmI16(dbspace(2), DBSP_CHUNKS), 2);
  EXPECT_EQ(qsShmI16(chunk(2), CHUNK_NEXT), 3);
  EXPECT_EQ(qsShmI16(chunk(3), CHUNK_NEXT), 0);
  EXPECT_EQ(qsShmU32(chunk(2), CHUNK_FREE), 60000u);
  EXPECT_STREQ(static_cast<const char*>(chunk(2)) + CHUNK_PATH, "/qestra/chunks/data1");
  // The mirror table is indexed by the number of the primary chunk. Chunk 2 has a mirror in slot
  // 2, while slot 3 is empty because chunk 3 has none.
  void* mirror = qsShmAddrField(root, ROOT_MIRROR_TABLE + 4 * 2);
  ASSERT_NE(mirror, nullptr);
  EXPECT_STREQ(static_cast<const char*>(mirror) + CHUNK_PATH, "/qestra/mirror/data1");
  EXPECT_EQ(qsShmAddrField(root, ROOT_MIRROR_TABLE + 4 * 3), nullptr);
}

TEST_F(DemoLayout, LogicalAndPhysicalLogs) {
  ASSERT_EQ(qsShmI16(root, ROOT_LOG_COUNT), 4);
  uint8_t* logs = static_cast<uint8_t*>(qsShmAddrField(root, ROOT_LOG_TABLE_ADDR));
  // Logs 11 and 12 carry a fill time; logs 13 and 14 have zero.
  uint32_t fill[] = {1700300000, 1700400000, 0, 0};
  for (int i = 0; i < 4; ++i) {
    // The log records lie one after another, LLOG_BYTES apart, and their identifiers run from 11
    // to 14.
    EXPECT_EQ(qsShmU32(logs + LLOG_BYTES * i, LLOG_ID), static_cast<uint32_t>(11 + i));
    EXPECT_EQ(qsShmU32(logs + LLOG_BYTES * i, LLOG_FILL_TIME), fill[i]);
    EXPECT_EQ(qsShmAddrChunk(qsShmU32(logs + LLOG_BYTES * i, LLOG_START)), 1u);
  }
  EXPECT_EQ(qsShmU32(root, ROOT_CKPT_LOG_ID), 14u);
  // The physical log record is embedded in the root record, so its place is found by plain
  // addition. Only its buffer is reached through an address field.
  uint8_t* plog = static_cast<uint8_t*>(root) + ROOT_PHYSLOG;
  EXPECT_EQ(qsShmU32(plog, PLOG_PAGES_USED), 120u);
  EXPECT_EQ(qsShmI16(qsShmAddrField(plog, PLOG_BUFFER_ADDR), PLOGBUF_USED), 4);
}

TEST_F(DemoLayout, SessionsThreadsAndSqlState) {
  std::vector<int> ids;
  for (void* s : sessions()) ids.push_back(qsShmI32(s, SESS_ID));
  EXPECT_EQ(ids, (std::vector<int>{23, 22, 21})) << "highest identifier first";
  void* alice = session(21);
  EXPECT_STREQ(static_cast<const char*>(alice) + SESS_USER, "alice");
  EXPECT_EQ(text(qsShmU32(alice, SESS_HOST_ADDR)), "ws7");
  EXPECT_EQ(text(qsShmU32(alice, SESS_TTY_ADDR)), "pts/3");
  EXPECT_EQ(qsShmU32(alice, SESS_CLIENT_PID), 4321u);
  // Alice has at least two threads: the chain's first record must lead to another.
  void* t1 = qsShmAddrField(alice, SESS_THREADS_ADDR);
  ASSERT_NE(t1, nullptr);
  EXPECT_NE(qsShmAddrField(t1, THR_NEXT_ADDR), nullptr);
  EXPECT_EQ(qsShmU32(t1, THR_ISAM_READS), 400u);
  void* sql = qsShmAddrField(alice, SESS_SQLSTATE_ADDR);
  // The database entry lies inside the SQL state record, so the two offsets are added and no
  // address is followed.
  EXPECT_STREQ(static_cast<const char*>(sql) + SQLST_DBS + SQLDB_NAME, "stores");
  // The statement text is three steps from the SQL state: statement record, information record,
  // then the address of the string.
  void* info = qsShmAddrField(qsShmAddrField(sql, SQLST_STMT_ADDR), STMT_INFO_ADDR);
  EXPECT_EQ(text(qsShmU32(info, STMTINFO_TEXT_ADDR)), "select * from customer where customer_num = 101");
  EXPECT_FLOAT_EQ(qsShmF32(info, STMTINFO_COST), 3.7f);
  EXPECT_EQ(qsShmI32(alice, SESS_POOL_COUNT), 3);
  // A session without SQL activity has a null address here, which a reader must test before going
  // on.
  EXPECT_EQ(qsShmAddrField(session(23), SESS_SQLSTATE_ADDR), nullptr);
}

TEST_F(DemoLayout, LocksOwnersAndWaiters) {
  void* alice = session(21);
  // The transaction hangs on the thread, not on the session. Its held count of 2 must match the
  // chain, which runs l1, l2, null.
  void* tx = qsShmAddrField(qsShmAddrField(alice, SESS_THREADS_ADDR), THR_TX_ADDR);
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ(qsShmU32(tx, TX_LOCKS_HELD), 2u);
  void* l1 = qsShmAddrField(tx, TX_LOCKS_ADDR);
  void* l2 = qsShmAddrField(l1, LOCK_NEXT_ADDR);
  EXPECT_EQ(static_cast<int8_t>(qsShmU8(l1, LOCK_TYPE)), 9);
  EXPECT_EQ(qsShmU32(l1, LOCK_ROWID), 257u);
  // The lock points back to the transaction record that lists it, not to the thread or the
  // session.
  EXPECT_EQ(qsShmAddrField(l1, LOCK_OWNER_ADDR), tx);
  EXPECT_EQ(static_cast<int8_t>(qsShmU8(l2, LOCK_TYPE)), 2);
  EXPECT_EQ(qsShmAddrField(l2, LOCK_NEXT_ADDR), nullptr);
  // Bob waits for Alice's row lock and is on its waiter chain.
  void* bobThread = qsShmAddrField(session(22), SESS_THREADS_ADDR);
  // A wait is recorded in three places that must agree: the thread names the lock, the lock's
  // waiter chain begins with the thread, and the thread's flags carry the wait bit.
  EXPECT_EQ(qsShmAddrField(bobThread, THR_LOCK_WAIT_ADDR), l1);
  EXPECT_EQ(qsShmAddrField(l1, LOCK_WAITERS_ADDR), bobThread);
  EXPECT_NE(qsShmU32(bobThread, THR_FLAGS) & THR_FLAG_LOCK_WAIT, 0u);
  // The lock's table is named in the open-partition table.
  void* opt = qsShmAddrField(root, ROOT_PARTITION_TABLE_ADDR);
  uint8_t* buckets = static_cast<uint8_t*>(qsShmAddrField(opt, OPT_BUCKET_ARRAY_ADDR));
  uint32_t partnum = qsShmU32(l1, LOCK_PARTNUM);
  std::string found;
  // Walks each bucket's chain, so the result does not depend on how a partition number is assigned
  // to a bucket.
  for (int b = 0; b < qsShmI32(opt, OPT_BUCKETS); ++b)
    for (void* e = qsShmAddrField(buckets + OPTBKT_BYTES * b, OPTBKT_FIRST_ADDR); e; e = qsShmAddrField(e, OPTENT_NEXT_ADDR))
      if (qsShmU32(e, OPTENT_PARTNUM) == partnum)
        found = text(qsShmU32(e, OPTENT_DBNAME_ADDR)) + ":" + text(qsShmU32(e, OPTENT_TABNAME_ADDR));
  EXPECT_EQ(found, "stores:customer");
  // The dbspace number can be taken from the partition number itself: customer lies in dataspace,
  // which is dbspace 2.
  EXPECT_EQ(qsShmPartnumDbspace(partnum), 2u);
}

TEST_F(DemoLayout, PartitionRecordsOfActiveTables) {
  // dataspace lists customer; rootspace lists the active fragment of orders.
  struct {
    int dbspace;
    int16_t users;
    uint32_t isamReads;
  } cases[] = {{2, 2, 500}, {1, 1, 70}};
  for (const auto& c : cases) {
    uint32_t count = qsShmU32(dbspace(c.dbspace), DBSP_PARTITION_COUNT);
    uint8_t* arr = static_cast<uint8_t*>(qsShmAddrField(dbspace(c.dbspace), DBSP_PARTITIONS_ADDR));
    ASSERT_NE(arr, nullptr);
    int seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // The count covers the slots of the array, and a slot may be empty. Null entries are
      // therefore passed over, and seen counts the records actually present.
      void* p = qsShmAddrField(arr, 4 * i);
      if (p == nullptr) continue;
      ++seen;
      EXPECT_EQ(qsShmI16(p, PART_USERS), c.users);
      EXPECT_EQ(qsShmU32(p, PART_ISAM_READS), c.isamReads);
      // The partition number must lead back to the dbspace whose array holds the record.
      EXPECT_EQ(qsShmPartnumDbspace(qsShmU32(p, PART_PARTNUM)), static_cast<uint32_t>(c.dbspace));
    }
    EXPECT_EQ(seen, 1) << c.dbspace;
  }
}

TEST_F(DemoLayout, InformationFileRecords) {
  std::ifstream in(sim->installDir + "/etc/.infos.qestra1", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is exactly three fixed-size records with no header or trailer, so record i begins at
  // i * INFOREC_BYTES.
  ASSERT_EQ(bytes.size(), 3 * INFOREC_BYTES);
  const uint8_t* r = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(qsShmI16(r, INFOREC_TYPE), 1);
  EXPECT_EQ(qsShmI32(r, INFOREC_VALUE), 0);
  EXPECT_EQ(qsShmU32(r, INFOREC_SHMBASE), 0x0C000000u);
  EXPECT_EQ(qsShmI16(r + INFOREC_BYTES, INFOREC_TYPE), 4);
  // The same offset holds a number in the type 1 record and a path in the type 4 record, so a
  // reader must look at the type first.
  EXPECT_STREQ(reinterpret_cast<const char*>(r + INFOREC_BYTES + INFOREC_VALUE),
               (sim->installDir + "/etc/qsconfig.qestra1").c_str());
  EXPECT_EQ(qsShmI16(r + 2 * INFOREC_BYTES, INFOREC_TYPE), 8);
}

TEST_F(DemoLayout, ConfigurationFileIsAcceptedByTheReader) {
  qsTestSetEnv("VELTRANODIR", sim->installDir.c_str());
  ServerConfig* config = new ServerConfig();
  std::string path = sim->installDir + "/etc/qsconfig.qestra1";
  ASSERT_EQ(readConfigFile(path.c_str(), config), 0);
  EXPECT_EQ(checkServerConfig(config), 0);
  // The number and base address are those the suite attached with, so the file and the memory
  // describe the same server.
  EXPECT_EQ(config->serverNum, 0);
  EXPECT_EQ(config->shmBase, 0x0C000000u);
  delete config;
}

TEST_F(DemoLayout, CatalogRowsMatchTheMemory) {
  std::string data = sim->installDir + "/data/";
  // Each row comes back as one string with its columns joined by a bar.
  std::vector<std::string> dbs = qsCatalogRows(data + "sysmaster.db", " select name , owner , partnum , flags , created , rowid from sysdbspartn");
  ASSERT_EQ(dbs.size(), 2u);
  // Only the first 13 characters, name and owner with their bars, are compared; the remaining
  // columns are left open.
  EXPECT_EQ(dbs[0].substr(0, 13), "stores|alice|");
  // The customer table's partition is the one its locks and partition record carry.
  void* l1 = qsShmAddrField(qsShmAddrField(qsShmAddrField(session(21), SESS_THREADS_ADDR), THR_TX_ADDR), TX_LOCKS_ADDR);
  std::vector<std::string> customer = qsCatalogRows(data + "stores.db", "select partnum, tabtype from systables where tabname = 'customer'");
  ASSERT_EQ(customer.size(), 1u);
  EXPECT_EQ(customer[0], std::to_string(qsShmU32(l1, LOCK_PARTNUM)) + "|T");
  EXPECT_EQ(qsCatalogRows(data + "stores.db", "select tabname from systables where tabtype = ' '").size(), 2u);
  // Sorting by fragtype first puts the index fragment, type I, at the front of the three rows.
  std::vector<std::string> frags = qsCatalogRows(data + "stores.db",
      " select fragtype , indexname , partn , strategy , evalpos , exprtext , dbspace from sysfragments where tabid = 101 order by fragtype , indexname , evalpos");
  ASSERT_EQ(frags.size(), 3u);
  EXPECT_EQ(frags[0].substr(0, 11), "I|ix_orders");
  // customer[0] has the form "number|T", so the part before the bar is the partition number to
  // look up.
  EXPECT_EQ(qsCatalogRows(data + "sysmaster.db", ("select nptotal from sysptnhdr where partnum = " + customer[0].substr(0, customer[0].find('|'))).c_str()),
            std::vector<std::string>{"16"});
  EXPECT_EQ(qsCatalogRows(data + "sysutils.db", " select act_aid , act_oid , act_status , act_end from bar_action where act_type = 1 order by act_aid , act_oid").size(), 4u);
  EXPECT_EQ(qsCatalogRows(data + "sysutils.db", "select obj_type from bar_object where obj_oid = 2"), std::vector<std::string>{"ND"});
  // The pair of object 2 and action 4 must have no row, which shows that not every action covers
  // every object.
  EXPECT_EQ(qsCatalogRows(data + "sysutils.db", "select ins_level from bar_instance where ins_oid = 2 and ins_aid = 4").size(), 0u);
}

// `qssim generate` writes what `qssim run` accepts, with the counts asked for.
TEST(GeneratedLayout, CountsAskedForAreLaidOut) {
  // The "{}" text only provides a file and its path; the generate command then writes the real
  // scenario there.
  std::string path = qssimWriteScenario("{}", "generated");
  std::string out;
  ASSERT_EQ(qssimCommand({"generate", "--out", path, "--name", "gensrv", "--number", "2", "--databases", "3",
                          "--tables", "12", "--fragments", "2", "--sessions", "5", "--locks", "3", "--chunks", "3",
                          "--logs", "2", "--backups", "4"},
                         &out),
            0)
      << out;
  QssimInstance sim;
  ASSERT_TRUE(qssimStart(sim, path, "Generated")) << sim.error;
  int error = 0;
  // The key follows the --number 2 passed to generate.
  ASSERT_EQ(ntShmAttach(0x0C000000u, ntShmFirstKey(2), &error), 1) << error;
  // Declared after sim and therefore destroyed before it, so the memory is detached while the
  // instance still exists. This also holds when a failed assertion leaves the test early.
  struct Detach {
    ~Detach() { ntShmDetachAll(); }
  } detach;
  void* root = qsShmAddrField(ntShmResidentHeader(), RESHDR_ROOT_ADDR);
  EXPECT_EQ(qsShmI16(root, ROOT_MODE), SHM_MODE_ONLINE);

  int chunks = 0;
  // Slot 0 is skipped because chunk numbers start at 1; each non-null address in slots 1 to 9 adds
  // one.
  for (int c = 1; c < 10; ++c) chunks += qsShmAddrField(root, ROOT_CHUNK_TABLE + 4 * c) != nullptr;
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(qsShmI16(root, ROOT_MAX_DBSPACE), 3) << "one dbspace per chunk, at most four";
  EXPECT_EQ(qsShmI16(root, ROOT_LOG_COUNT), 2);

  int sessions = 0;
  for (void* s = qsShmAddrField(root, ROOT_SESSIONS_ADDR); s; s = qsShmAddrField(s, SESS_NEXT_ADDR), ++sessions) {
    void* tx = qsShmAddrField(qsShmAddrField(s, SESS_THREADS_ADDR), THR_TX_ADDR);
    int locks = 0;
    // A session without a transaction counts zero locks, so it fails the comparison below instead
    // of following a null address.
    for (void* l = tx ? qsShmAddrField(tx, TX_LOCKS_ADDR) : nullptr; l; l = qsShmAddrField(l, LOCK_NEXT_ADDR)) ++locks;
    EXPECT_EQ(locks, 3) << "session " << qsShmI32(s, SESS_ID);
  }
  EXPECT_EQ(sessions, 5);
  uint8_t* table = static_cast<uint8_t*>(qsShmAddrField(root, ROOT_LOCK_TABLE_ADDR));
  int inUse = 0;
  // Counts the locks a second way, by the state bit of each table slot. Five sessions with 3 locks
  // each must give 15, the same as the chains.
  for (uint32_t i = 0; i < qsShmU32(root, ROOT_LOCK_COUNT); ++i)
    inUse += (qsShmU8(table + LOCK_BYTES * i, LOCK_STATE) & LOCK_STATE_IN_USE) != 0;
  EXPECT_EQ(inUse, 15);

  std::string data = sim.installDir + "/data/";
  EXPECT_EQ(qsCatalogRows(data + "sysmaster.db", "select name from sysdbspartn"),
            (std::vector<std::string>{"db1", "db2", "db3"}));
  for (const char* db : {"db1", "db2", "db3"}) {
    EXPECT_EQ(qsCatalogRows(data + db + ".db", "select tabname from systables where tabid >= 100").size(), 12u) << db;
    // Every tenth table is fragmented.
    EXPECT_EQ(qsCatalogRows(data + db + ".db", "select distinct tabid from sysfragments").size(), 2u) << db;
    // Two fragmented tables with 2 fragments each, as --fragments asked, give 4 rows.
    EXPECT_EQ(qsCatalogRows(data + db + ".db", "select partn from sysfragments").size(), 4u) << db;
  }
  EXPECT_EQ(qsCatalogRows(data + "sysutils.db", "select act_aid from bar_action").size(), 4u);
}

TEST(GeneratedLayout, BadCountsAndPathsAreRefused) {
  // The cases are an output path that cannot be written, a count of zero, a count that is not a
  // number and a missing output option. Each must fail with a message naming the culprit.
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {{{"generate", "--out", "/nonexistent-dir/x.json"}, "cannot write /nonexistent-dir/x.json"},
               {{"generate", "--out", "-", "--chunks", "0"}, "--chunks"},
               {{"generate", "--out", "-", "--databases", "many"}, "--databases"},
               {{"generate"}, "--out"}};
  for (const auto& c : cases) {
    std::string out;
    EXPECT_NE(qssimCommand(c.args, &out), 0) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace
