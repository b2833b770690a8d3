// checkServerConfig: rejected records, quiet corrections and derived sizes.
#include <string>

#include "config_fixture.h"

namespace {

using CheckTest = ConfigTest;

// Each row is a whole configuration file, read and checked from scratch. readAndCheck also passes
// on a failure of the reader, so -1 alone does not tell who refused the text; the rows avoid text
// the reader itself refuses, such as a broken NETTYPE. Limits are pinned from both sides:
// ROOTOFFSET 0x100000 plus ROOTSIZE 0x100000 is 0x200000 and fails, while ROOTSIZE 0xFFFFF makes
// 0x1FFFFF and passes.
TEST_F(CheckTest, RejectedAndAcceptedRecords) {
  struct {
    const char* text;
    int want;
  } cases[] = {
      {"", 0},
      {"LOGFILES 7\n", -1},  // over LOGSMAX 6
      {"LOGFILES 6\n", 0},
      {"SINGLE_CPU_VP 1\nNUMCPUVPS 2\n", -1},
      {"SINGLE_CPU_VP 1\nNUMCPUVPS 0\n", 0},  // corrected to 1 first
      {"LOCKS abc\n", -1},
      {"LOCKS 1999\n", -1},
      {"LOCKS 8000001\n", -1},
      {"LOCKS 8000000\n", 0},
      {"BUFFERS 99\n", -1},
      {"BUFFERS 1843201\n", -1},
      {"BUFFERS 100\n", 0},
      {"ROOTSIZE 0x200000\n", -1},
      {"ROOTOFFSET 0x100000\nROOTSIZE 0x100000\n", -1},
      {"ROOTOFFSET 0x100000\nROOTSIZE 0xFFFFF\n", 0},
      {"ROOTOFFSET -1\n", -1},  // compared as unsigned
      {"MIRROR 1\nMIRROROFFSET 0x200000\n", -1},
      {"MIRROROFFSET 0x200000\n", 0},  // no mirror, no check
      {"MIRROR 1\nROOTPATH /d\nMIRRORPATH /d\nROOTSIZE 100\nMIRROROFFSET 100\n", 0},
      {"MIRROR 1\nROOTPATH /a\nMIRRORPATH /b\nROOTSIZE 100\nMIRROROFFSET 50\n", 0},
      {"SERVERNUM 256\n", -1},
      {"SERVERNUM -1\n", -1},
      {"SERVERNUM 255\n", 0},
      {"DEADLOCK_TIMEOUT -1\n", -1},
      {"FILLFACTOR 0\n", -1},
      {"FILLFACTOR 101\n", -1},
      {"LTXHWM 70\n", -1},
      {"QSDBSPACEDOWN 3\n", -1},
      {"LBU_PRESERVE 2\n", -1},
      {"OPCACHEMAX 0x400001\n", -1},
      {"DBSERVERNAME 9abc\n", -1},
      {"DBSERVERNAME db-1\n", -1},
      {"DBSERVERNAME Db_1\n", 0},
      {"DBSERVERALIASES ok,bad.name\n", -1},
      {"DBSERVERALIASES ok_1:Ok2\n", 0},
  };
  for (const auto& c : cases) {
    // It can stay uninitialised here because read() zeroes the record before parsing into it.
    ServerConfig cfg;
    EXPECT_EQ(c.want, readAndCheck(c.text, &cfg)) << c.text;
    // The rejections in this table must be silent; a rule that writes a message needs a test of
    // its own, like the mirror overlap below.
    EXPECT_EQ("", stderrText()) << c.text;
  }
}

// With both paths on /d, the root space covers 100 to 199 and its mirror, of the same size, 50 to
// 149, so they share 100 to 149. The message appears as "not found" because the private
// installation has no message catalogue.
TEST_F(CheckTest, MirrorOverlapWritesItsMessage) {
  ServerConfig cfg;
  EXPECT_EQ(-1, readAndCheck("MIRROR 1\nROOTPATH /d\nMIRRORPATH /d\nROOTOFFSET 100\nROOTSIZE 100\n"
                             "MIRROROFFSET 50\n", &cfg));
  EXPECT_EQ("Message 1501 not found.\n", stderrText());
}

// With no DBSERVERNAME in the file the name is built from host and domain, and it must pass the
// same character rules as a written one. "dbhost" alone is valid, but joined with "example.com" it
// gains dots and is refused.
TEST_F(CheckTest, HostNameDefaultMustBeAValidName) {
  struct {
    const char* host;
    const char* domain;
    int want;
  } cases[] = {
      {"dbhost", nullptr, 0},
      {"db-host", nullptr, -1},
      {"db.local", nullptr, -1},
      {"dbhost", "example.com", -1},
  };
  for (const auto& c : cases) {
    setEnv("QS_HOSTNAME", c.host);
    // The Domain value stays in the registry until TearDown, so a row that sets one has to come
    // after the rows that expect none.
    if (c.domain != nullptr) setDomain(c.domain);
    ServerConfig cfg;
    EXPECT_EQ(c.want, readAndCheck("# nothing but comments\n", &cfg)) << c.host;
  }
}

// LOGFILES 9 causes the rejection, yet the three out-of-range values before it are still corrected
// in the caller's record. A caller that gets -1 therefore holds a partly changed record, not the
// one it passed in.
TEST_F(CheckTest, CorrectionsHappenEvenWhenRejected) {
  ServerConfig cfg;
  EXPECT_EQ(-1, readAndCheck("ON_RECVRY_THREADS 0\nOFF_RECVRY_THREADS -3\nSTAGEBLOB b,0\nLOGFILES 9\n", &cfg));
  EXPECT_EQ(1, cfg.onRecvryThreads);
  EXPECT_EQ(10, cfg.offRecvryThreads);
  EXPECT_EQ(1, cfg.stageBlobCount);
  EXPECT_EQ(0, cfg.lockHashSize);  // no normalisation after a rejection
}

// These getters widen fields of different integer types to long long, so that one function pointer
// type serves the whole table below.
long long lockHash(const ServerConfig& c) { return c.lockHashSize; }
long long bufferHash(const ServerConfig& c) { return c.bufferHashSize; }
long long estimate(const ServerConfig& c) { return c.residentEstimate; }
long long dsTotal(const ServerConfig& c) { return c.dsTotalMemory; }
long long dsQueries(const ServerConfig& c) { return c.dsMaxQueries; }
long long logSize(const ServerConfig& c) { return c.logSize; }
long long physFile(const ServerConfig& c) { return c.physFile; }
long long lrus(const ServerConfig& c) { return c.lrus; }
long long lruBuffs(const ServerConfig& c) { return c.lruBuffs; }
long long raPages(const ServerConfig& c) { return c.raPages; }
long long raThreshold(const ServerConfig& c) { return c.raThreshold; }
long long shmAdd(const ServerConfig& c) { return c.shmAdd; }
long long shmVirt(const ServerConfig& c) { return c.shmVirtSize; }
long long numCpu(const ServerConfig& c) { return c.numCpuVps; }

// The expected hash sizes are powers of two at or above a computed count: 10000 locks give 10000/4
// + 6144 = 8644, hence 16384. Query memory goes by 128 per query, so 10 queries need 1280. With
// SHMTOTAL 10000 and an estimate of 3176, 6824 is left: a request for 8000 is cut to that with
// message 1550, and 6000 stands.
TEST_F(CheckTest, Normalisation) {
  struct {
    const char* text;
    long long (*get)(const ServerConfig&);
    long long want;
    // Compared exactly, so an empty string demands that the adjustment was made without a message.
    const char* err;  // what the checker writes
  } cases[] = {
      {"", lockHash, 2048, ""},
      {"LOCKS 8191\n", lockHash, 8192, ""},
      {"LOCKS 10000\n", lockHash, 16384, ""},       // 10000/4 + 6144
      {"LOCKS 73728\n", lockHash, 32768, ""},       // 73728/16 + 20480
      {"LOCKS 8000000\n", lockHash, 524288, ""},
      {"", bufferHash, 1024, ""},
      {"BUFFERS 100\n", bufferHash, 128, ""},
      {"BUFFERS 1024\n", bufferHash, 1024, ""},
      {"", estimate, 3176, ""},
      {"NETTYPE soctcp,1,100\nNETTYPE ipcshm\n", estimate, 3176 + 128 * 100 + 128 * 50, ""},
      {"", dsTotal, 256, ""},
      {"", dsQueries, 2, ""},
      {"NUMCPUVPS 2\n", dsTotal, 512, ""},
      {"NUMCPUVPS 2\n", dsQueries, 4, ""},
      {"DS_MAX_QUERIES 10\n", dsTotal, 1280, ""},
      {"DS_MAX_QUERIES 10\n", dsQueries, 10, ""},
      {"SHMTOTAL 10000\nDS_TOTAL_MEMORY 8000\n", dsTotal, 10000 - 3176, "Message 1550 not found.\n"},
      {"SHMTOTAL 10000\nDS_TOTAL_MEMORY 6000\n", dsTotal, 6000, ""},
      {"SHMTOTAL 10000\n", dsTotal, 10000 - 3176, ""},
      {"SHMTOTAL 1000\n", dsTotal, 256, ""},  // less than the estimate
      {"DS_TOTAL_MEMORY 100\n", dsTotal, 256, "Message 1550 not found.\n"},
      {"DS_TOTAL_MEMORY 0x500000\n", dsTotal, 0x400000, "Message 1550 not found.\n"},
      {"DS_TOTAL_MEMORY 0x500000\n", dsQueries, 0x400000 / 128, "Message 1550 not found.\n"},
      {"DS_MAX_QUERIES 40000\n", dsQueries, 0x400000 / 128, ""},  // 40000 x 128 over the memory cap
      {"ROOTSIZE 20000\nLOGSIZE 0\nLOGFILES 5\n", logSize, 1000, ""},
      {"ROOTSIZE 1000\nLOGSIZE 0\nLOGFILES 0\n", logSize, 250, ""},
      {"ROOTSIZE 20000\nPHYSFILE 0\n", physFile, 1000, ""},
      {"", lrus, 4, ""},
      {"MULTIPROCESSOR 1\nNUMCPUVPS 8\n", lrus, 8, ""},
      {"MULTIPROCESSOR 1\nNUMCPUVPS 2\n", lrus, 4, ""},
      {"LRUS 200\n", lrus, 128, ""},
      {"LRUS 0\n", lrus, 1, ""},
      {"", lruBuffs, 4, ""},
      {"MULTIPROCESSOR 1\n", lruBuffs, 16, ""},
      {"LRUBUFFS 65\n", lruBuffs, 16, ""},
      {"", raPages, 4, ""},
      {"MULTIPROCESSOR 1\n", raPages, 8, ""},
      {"", raThreshold, 2, ""},
      {"RA_PAGES 10\nRA_THRESHOLD 20\n", raThreshold, 5, ""},
      {"SHMADD 100\n", shmAdd, 1024, ""},
      {"SHMADD 100\n", shmVirt, 100, ""},  // SHMADD as read
      {"SHMADD 0x80000\n", shmAdd, 0x80000, ""},
      {"SHMADD 0x90000\n", shmAdd, 0x80000, ""},
      {"", shmVirt, 8192, ""},
      {"MULTIPROCESSOR 1\nNUMCPUVPS 0\n", numCpu, 2, ""},
      {"NUMCPUVPS -3\n", numCpu, 1, ""},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    // A rejected record is not normalised, so comparing its derived fields would only add
    // misleading failures.
    ASSERT_EQ(0, readAndCheck(c.text, &cfg)) << c.text;
    EXPECT_EQ(c.want, c.get(cfg)) << c.text;
    EXPECT_EQ(c.err, stderrText()) << c.text;
  }
}

// Out-of-range values here are replaced and the record is still accepted. The replacement need not
// be the reader's default: DS_MAX_SCANS 5 becomes 10, although a file without the parameter reads
// as 1048576.
TEST_F(CheckTest, SmallCorrections) {
  ServerConfig cfg;
  ASSERT_EQ(0, readAndCheck("LOGBUFF 7\nPHYSBUFF 3\nLRUPOLICY 32\nLRU_MIN_DIRTY 101\nLRU_MAX_DIRTY -1\n"
                            "DD_HASHSIZE 0\nDD_HASHMAX 0\nPC_HASHSIZE -1\nPC_POOLSIZE 15\nMAX_PDQPRIORITY 101\n"
                            "DS_MAX_SCANS 5\nBAR_MAX_BACKUP 1000001\nBAR_RETRY -1\nBAR_DEBUG -4\n"
                            "BAR_NB_XPORT_COUNT 3\nBAR_XFER_BUF_SIZE 0\n"
                            "NETTYPE soctcp,,40000\n",
                            &cfg));
  EXPECT_EQ(64, cfg.logBuff);
  EXPECT_EQ(64, cfg.physBuff);
  EXPECT_EQ(0, cfg.lruPolicy);
  // The two dirty limits are out of range on opposite sides, 101 and -1, and come back as 50 and
  // 60, which keeps the minimum below the maximum.
  EXPECT_EQ(50, cfg.lruMinDirty);
  EXPECT_EQ(60, cfg.lruMaxDirty);
  EXPECT_EQ(31, cfg.ddHashSize);
  EXPECT_EQ(10, cfg.ddHashMax);
  EXPECT_EQ(31, cfg.pcHashSize);
  EXPECT_EQ(50, cfg.pcPoolSize);
  EXPECT_EQ(100, cfg.maxPdqPriority);
  EXPECT_EQ(10, cfg.dsMaxScans);
  EXPECT_EQ(0, cfg.barMaxBackup);
  EXPECT_EQ(1, cfg.barRetry);
  EXPECT_EQ(0, cfg.barDebug);
  EXPECT_EQ(10, cfg.barNbXportCount);
  EXPECT_EQ(15, cfg.barXferBufSize);
  // The effective list gets its defaults; the as-written list keeps the text's.
  EXPECT_EQ(1, cfg.netType.entries[0].pollThreads);
  // 40000 connections is replaced by 50, the same count the estimate above uses for a NETTYPE that
  // names none.
  EXPECT_EQ(50, cfg.netType.entries[0].connections);
  EXPECT_EQ(-1, cfg.netTypeWritten.entries[0].pollThreads);
  EXPECT_EQ(40000, cfg.netTypeWritten.entries[0].connections);
}

}  // namespace
