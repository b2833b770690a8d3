// readConfigFile: where the files must be, line syntax, numbers, texts and
// the grammars of NETTYPE, DBSERVERALIASES, STAGEBLOB, DATASKIP,
// CDR_EVALTHREADS and HETERO_COMMIT.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "config_fixture.h"

namespace {

using ReadTest = ConfigTest;

// Numbers follow C prefixes, so 010 is 8, and conversion stops at the first character that does
// not fit: 3000kb gives 3000, and 08 gives 0 because 8 is no octal digit. Too large values stick
// at the limits of 32 bits, but narrower fields then keep just their low bits: DUMPCNT 257 becomes
// 1, and BAR_DEBUG 0x8000 becomes -32768. HETERO_COMMIT differs, as a number other than 1 counts
// as 0.
TEST_F(ReadTest, NumbersTakeTheirBaseAndKind) {
  struct Case {
    const char* line;
    // Wide enough to hold both 0xFFFFFFFF from an unsigned field and the lowest signed 32-bit
    // value without one turning into the other.
    long long want;
    long long (*get)(const ServerConfig&);
  } cases[] = {
      {"LOCKS 0x1000", 4096, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"LOCKS 010", 8, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"LOCKS abc", 0, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"LOCKS 3000kb", 3000, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"LOCKS 08", 0, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"LOCKS 99999999999", 2147483647, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"LOCKS -99999999999", -2147483647LL - 1, [](const ServerConfig& c) -> long long { return c.locks; }},
      {"SHMBASE 0xD000000", 0xD000000, [](const ServerConfig& c) -> long long { return c.shmBase; }},
      {"SHMBASE 0xF0000000", 0xF0000000LL, [](const ServerConfig& c) -> long long { return c.shmBase; }},
      {"SHMBASE -1", 0xFFFFFFFFLL, [](const ServerConfig& c) -> long long { return c.shmBase; }},
      {"SHMBASE 0x1FFFFFFFF", 0xFFFFFFFFLL, [](const ServerConfig& c) -> long long { return c.shmBase; }},
      {"TRACEFLAGS 0x80000001", 0x80000001LL, [](const ServerConfig& c) -> long long { return c.traceFlags; }},
      // SHMADD keeps the bits of the signed conversion, which saturates.
      {"SHMADD 0xF0000000", 0x7FFFFFFFLL, [](const ServerConfig& c) -> long long { return c.shmAdd; }},
      {"SHMTOTAL -1", 0xFFFFFFFFLL, [](const ServerConfig& c) -> long long { return c.shmTotal; }},
      {"DUMPCNT 257", 1, [](const ServerConfig& c) -> long long { return c.dumpCnt; }},
      {"DUMPCORE 255", -1, [](const ServerConfig& c) -> long long { return c.dumpCore; }},
      {"BAR_RETRY 65537", 1, [](const ServerConfig& c) -> long long { return c.barRetry; }},
      {"BAR_DEBUG 0x8000", -32768, [](const ServerConfig& c) -> long long { return c.barDebug; }},
      {"HETERO_COMMIT 1", 1, [](const ServerConfig& c) -> long long { return c.heteroCommit; }},
      {"HETERO_COMMIT 0x1", 1, [](const ServerConfig& c) -> long long { return c.heteroCommit; }},
      {"HETERO_COMMIT 2", 0, [](const ServerConfig& c) -> long long { return c.heteroCommit; }},
      {"HETERO_COMMIT yes", 0, [](const ServerConfig& c) -> long long { return c.heteroCommit; }},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    // The checker is left out on purpose: values such as LOCKS 8 are read without complaint and
    // would be refused only by checkServerConfig.
    ASSERT_EQ(0, read(std::string(c.line) + "\n", &cfg)) << c.line;
    EXPECT_EQ(c.want, c.get(cfg)) << c.line;
  }
}

TEST_F(ReadTest, CommentsEmptyValuesNamesAndRepeats) {
  ServerConfig cfg;
  ASSERT_EQ(0, read("# ROOTNAME commented\n"
                    "\n"
                    "ROOTNAME #rootspace\n"          // value starting with '#' is empty
                    "ROOTPATH\n"                     // no value at all
                    "   #MSGPATH /x\n"               // name starting with '#'
                    "ALARMPROGRAM /bin/alarm#x # comment\n"
                    "locks 5000\n"                   // lower case: not a parameter
                    "LOCKS\t3000  \n"
                    "BUFFERS 2000\n"
                    "BUFFERS 3000\n"                 // last one wins
                    "NOSUCHPARAM 12\n"
                    "QSLANGMAP xyz\n"
                    "CONSOLE /a/very/long/path/that/goes/on/and/on/well/beyond/the/sixty-five/characters/allowed\n",
                    &cfg));
  EXPECT_STREQ("", cfg.rootName);
  EXPECT_STREQ("", cfg.rootPath);
  // The MSGPATH line is a comment despite its leading blanks, so the default stays.
  EXPECT_STREQ("/dev/tty", cfg.msgPath);
  // A '#' inside a word belongs to the value; the one after a blank starts a comment.
  EXPECT_STREQ("/bin/alarm#x", cfg.alarmProgram);
  // The lower case line does not count, and the tab and the trailing blanks around 3000 are no
  // part of the value.
  EXPECT_EQ(3000, cfg.locks);
  EXPECT_EQ(3000, cfg.buffers);
  EXPECT_EQ(65u, strlen(cfg.console));
  EXPECT_EQ(0, strncmp(cfg.console, "/a/very/long/path", 17));
  // Unknown names are skipped without a message, so a misspelt parameter goes unnoticed by the
  // reader.
  EXPECT_EQ("", stderrText());
}

// read() zeroes the record first, so the nonzero values expected here must have been put there by
// the reader. They are defaults before any check; checkServerConfig may still replace them.
TEST_F(ReadTest, DefaultsOfAnEmptyFile) {
  ServerConfig cfg;
  ASSERT_EQ(0, read("# only comments\n\n", &cfg));
  EXPECT_EQ(6, cfg.logFiles);
  EXPECT_EQ(500, cfg.logSize);
  EXPECT_STREQ("/dev/console", cfg.console);
  EXPECT_STREQ("nul", cfg.tapeDev);
  EXPECT_EQ(0x0C000000u, cfg.shmBase);
  // -1 is the reader's value for a missing LRUS. The checker later turns it into a real count, 4
  // for an empty file or 8 with MULTIPROCESSOR 1 and NUMCPUVPS 8.
  EXPECT_EQ(-1, cfg.lrus);
  EXPECT_EQ(8192u, cfg.shmAdd);
  EXPECT_EQ(1, cfg.stageBlobCount);
  EXPECT_STREQ("off", cfg.dataSkip);
  EXPECT_EQ(1048576, cfg.dsMaxScans);
  EXPECT_STREQ("\\tmp\\bar_act.log", cfg.barActLog);
  EXPECT_STREQ("\\tmp\\bar_dbug.log", cfg.barDebugLog);
  EXPECT_EQ(1, cfg.barRetry);
  EXPECT_EQ(1, cfg.dumpShmem);
  EXPECT_EQ(1, cfg.cdrEvalThreads[0]);
  EXPECT_EQ(1, cfg.cdrEvalThreads[1]);
  EXPECT_EQ(1, cfg.cdrNifUseCc);
  EXPECT_EQ(0, cfg.netType.count);
  EXPECT_STREQ("", cfg.dbServerAliases[0]);
  // This follows from the fixture, which fixes QS_HOSTNAME and removes any Domain value before the
  // test.
  EXPECT_STREQ("testhost", cfg.dbServerName);
  // Cut to its width where the temporary directory is a long path.
  EXPECT_EQ((installDir() + "/etc/dr.lostfound").substr(0, 65), cfg.drLostFound);
}

// The domain is appended only when the host name has no dot of its own and the domain is not
// empty. "dbserver.example.com" has 20 characters and loses its last two.
TEST_F(ReadTest, ServerNameDefaultFromHostAndDomain) {
  struct {
    const char* host;
    const char* domain;  // null: no Domain value
    const char* want;
  } cases[] = {
      {"testhost", nullptr, "testhost"},
      {"testhost", "", "testhost"},
      {"db", "example.com", "db.example.com"},
      {"db.local", "example.com", "db.local"},
      {"dbserver", "example.com", "dbserver.example.c"},  // cut to 18
  };
  for (const auto& c : cases) {
    setEnv("QS_HOSTNAME", c.host);
    // Nothing in the loop removes the value again, so the row without a domain must come first;
    // later rows overwrite it.
    if (c.domain != nullptr) setDomain(c.domain);
    ServerConfig cfg;
    ASSERT_EQ(0, read("\n", &cfg));
    EXPECT_STREQ(c.want, cfg.dbServerName) << c.host;
  }
}

TEST_F(ReadTest, LostFoundDefaultIsCutToItsWidth) {
  std::string longDir = root_ + "/";
  // Pads the directory to exactly 100 characters, well past the field's 65. The temporary root and
  // its slash must fit in 100, since the unsigned subtraction would wrap otherwise.
  longDir += std::string(100 - longDir.size(), 'd');
  std::filesystem::create_directories(longDir + "/etc");
  writeFile(longDir + "/etc/qsconfig.std", "");
  // Moves the template and the derived default to the long directory, while read() still writes
  // the configuration file into the fixture's own one.
  setEnv("VELTRANODIR", longDir.c_str());
  ServerConfig cfg;
  ASSERT_EQ(0, read("\n", &cfg));
  // The cut falls inside the directory part, so nothing of "/etc/dr.lostfound" is left.
  EXPECT_EQ(longDir.substr(0, 65), cfg.drLostFound);
}

// Two return codes are kept apart: -1 when the configuration file cannot be read, -2 when the
// template is missing.
TEST_F(ReadTest, FileAndTemplateFailures) {
  ServerConfig cfg;
  // The configuration file missing, or a directory.
  ::testing::internal::CaptureStderr();
  // Called directly because read() would first create the file whose absence is wanted.
  EXPECT_EQ(-1, readConfigFile((installDir() + "/etc/none").c_str(), &cfg));
  // This also ends the capture, which must happen before the next one starts: gtest allows a
  // single capture of standard error at a time.
  EXPECT_EQ("Message 1783 not found.\n", capturedMessages());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(-1, readConfigFile((installDir() + "/etc").c_str(), &cfg));
  EXPECT_EQ("Message 1783 not found.\n", capturedMessages());
  // The template missing.
  std::filesystem::remove(installDir() + "/etc/qsconfig.std");
  // read() writes the configuration file anew, so the template is the one thing missing.
  EXPECT_EQ(-2, read("LOCKS 3000\n", &cfg));
  EXPECT_EQ("Message 1502 not found.\n", stderrText());
  // The catalogue's text, with the template path and the error number.
  std::filesystem::create_directories(installDir() + "/msg");
  // A catalogue line is the number, a tab and the text. The text holds a backslash and an n as two
  // characters, which come out as a newline.
  writeFile(installDir() + "/msg/qestra.msg", "1502\tno template %s errno %d\\n\n");
  EXPECT_EQ(-2, read("LOCKS 3000\n", &cfg));
  // The earlier lookup of 1502 in this process found no catalogue, and that miss must not stick.
  // Error 2 is ENOENT.
  EXPECT_EQ("no template " + installDir() + "/etc/qsconfig.std errno 2\n", stderrText());
}

// "/etc/qsconfig.std" has 17 characters, so 111 makes 128, the limit, and 112 makes 129.
TEST_F(ReadTest, InstallationPathLengthLimit) {
  // 111 characters plus "/etc/qsconfig.std" is the longest accepted.
  for (size_t len : {111u, 112u}) {
    std::string dir = root_ + "/";
    dir += std::string(len - dir.size(), 'i');
    ASSERT_EQ(len, dir.size());
    std::filesystem::create_directories(dir + "/etc");
    // The template exists in both directories, so the failure at 112 can only come from the
    // length.
    writeFile(dir + "/etc/qsconfig.std", "");
    setEnv("VELTRANODIR", dir.c_str());
    ServerConfig cfg;
    if (len == 111) {
      EXPECT_EQ(0, read("\n", &cfg));
    } else {
      EXPECT_EQ(-2, read("\n", &cfg));
      // This message has its own text rather than a number, although no catalogue is installed.
      EXPECT_EQ("Illegal config path: more than 128 characters.\n", stderrText());
    }
  }
}

TEST_F(ReadTest, BackslashPathWithDrive) {
#ifdef _WIN32
  GTEST_SKIP() << "paths are the system's own on Windows; drive C: is mapped to a directory only on POSIX";
#endif
  // Maps drive C: to the private directory, so "C:\cfg.txt" has to open cfg.txt in it.
  setEnv("QS_DRIVE_C", root_.c_str());
  writeFile(root_ + "/cfg.txt", "SERVERNUM 7\n");
  ServerConfig cfg;
  // The test clears the record itself, as it goes round read(), which would write and open the
  // fixture's own path.
  memset(&cfg, 0, sizeof cfg);
  EXPECT_EQ(0, readConfigFile("C:\\cfg.txt", &cfg));
  EXPECT_EQ(7, cfg.serverNum);
}

// A leading "qs" is dropped from the protocol, and an absent or empty field gives -1, so
// "qssoctcp,2,,NET" becomes soctcp, 2, -1 and class 0. CPU gives class 128. Numbers may be
// hexadecimal or octal, but unlike LOCKS a trailing letter as in 2x is an error. As a class, -1 is
// accepted while 0 is not.
TEST_F(ReadTest, NetTypeGrammar) {
  struct {
    const char* value;
    int rc;
    const char* protocol;
    int poll, conn, cls;
  } cases[] = {
      {"qssoctcp,2,,NET", 0, "soctcp", 2, -1, 0},
      {"soctcp", 0, "soctcp", -1, -1, -1},
      {"qstlitcp,,,", 0, "tlitcp", -1, -1, -1},
      {"qsipcshm,1,20,CPU", 0, "ipcshm", 1, 20, 128},
      {"qsipcshm,0x10,010,-1", 0, "ipcshm", 16, 8, -1},
      {"qsipcshm,-1,-1", 0, "ipcshm", -1, -1, -1},
      {"soctc,1", -1, "", 0, 0, 0},        // first field under 6 characters
      {",1,2,CPU", -1, "", 0, 0, 0},
      {"soctcp,x", -1, "", 0, 0, 0},
      {"soctcp,2x", -1, "", 0, 0, 0},
      {"soctcp,-2", -1, "", 0, 0, 0},      // below -1
      {"soctcp,1,-5", -1, "", 0, 0, 0},
      {"soctcp,1,2,cpu", -1, "", 0, 0, 0}, // class compared exactly
      {"soctcp,1,2,NET,x", -1, "", 0, 0, 0},
      {"soctcp,1,2,0", -1, "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    // The LOCKS line after it shows that a good NETTYPE does not disturb the lines that follow.
    int rc = read(std::string("NETTYPE ") + c.value + "\nLOCKS 4000\n", &cfg);
    EXPECT_EQ(c.rc, rc) << c.value;
    if (rc != 0) {
      EXPECT_EQ("Message 1531 not found.\n", stderrText()) << c.value;
      continue;
    }
    // Both lists are equal after reading. They part only in checkServerConfig, which fills in
    // defaults in netType and leaves netTypeWritten alone.
    for (const NetTypeList* list : {&cfg.netType, &cfg.netTypeWritten}) {
      ASSERT_EQ(1, list->count) << c.value;
      EXPECT_STREQ(c.protocol, list->entries[0].protocol) << c.value;
      EXPECT_EQ(c.poll, list->entries[0].pollThreads) << c.value;
      EXPECT_EQ(c.conn, list->entries[0].connections) << c.value;
      EXPECT_EQ(c.cls, list->entries[0].vpClass) << c.value;
    }
    EXPECT_EQ(4000, cfg.locks);
  }
}

// The poll thread counts 1 to 11 serve as marks of order: entry 9 must hold 10, and the eleventh
// line is dropped. "bad" is shorter than six characters and would fail the read if it were parsed.
TEST_F(ReadTest, NetTypeListsKeepTheFirstTen) {
  std::string text;
  for (int i = 0; i < 11; ++i) text += "NETTYPE soctcp," + std::to_string(i + 1) + "\n";
  text += "NETTYPE bad\n";  // both lists full: not even parsed
  ServerConfig cfg;
  ASSERT_EQ(0, read(text, &cfg));
  for (const NetTypeList* list : {&cfg.netType, &cfg.netTypeWritten}) {
    ASSERT_EQ(10, list->count);
    EXPECT_EQ(1, list->entries[0].pollThreads);
    EXPECT_EQ(10, list->entries[9].pollThreads);
  }
}

// Comma and colon both separate names, and empty pieces take up no slot, so ",a:b,,c" fills three.
// Names are cut to 18 characters.
TEST_F(ReadTest, ServerAliases) {
  struct {
    const char* text;
    const char* want[4];  // the first slots; "" marks the end
  } cases[] = {
      {"DBSERVERALIASES ,a:b,,c\n", {"a", "b", "c", ""}},
      {"DBSERVERALIASES one\n", {"one", "", "", ""}},
      {"DBSERVERALIASES ,:,\n", {"", "", "", ""}},
      {"DBSERVERALIASES a,b,c\nDBSERVERALIASES x\n", {"x", "", "", ""}},  // replaces the whole list
      {"DBSERVERALIASES abcdefghijklmnopqrstuvwxyz:b\n", {"abcdefghijklmnopqr", "b", "", ""}},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    ASSERT_EQ(0, read(c.text, &cfg)) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(c.want[i], cfg.dbServerAliases[i]) << c.text << i;
    EXPECT_STREQ("", cfg.dbServerAliases[9]) << c.text;
  }
  ServerConfig cfg;
  ASSERT_EQ(0, read("DBSERVERALIASES a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11\n", &cfg));
  // Eleven names are given for ten slots; the last slot holds the tenth and the eleventh is lost
  // without an error.
  EXPECT_STREQ("a10", cfg.dbServerAliases[9]);
}

// A missing or empty STAGEBLOB count gives 1, and the name is cut to 19 characters. In
// CDR_EVALTHREADS a missing second number gives 0, but one bad number puts both back to 1, so
// "3,x" does not keep its 3. Rows about one parameter expect the other's defaults.
TEST_F(ReadTest, StageBlobEvalThreadsAndTexts) {
  struct {
    const char* line;
    const char* name;
    int count, eval0, eval1;
  } cases[] = {
      {"STAGEBLOB blobs,5", "blobs", 5, 1, 1},
      {"STAGEBLOB blobs,", "blobs", 1, 1, 1},
      {"STAGEBLOB blobs", "blobs", 1, 1, 1},
      {"STAGEBLOB blobs,0x10", "blobs", 16, 1, 1},
      {"STAGEBLOB abcdefghijklmnopqrstuvwxyz,2", "abcdefghijklmnopqrs", 2, 1, 1},
      {"CDR_EVALTHREADS 3", "", 1, 3, 0},
      {"CDR_EVALTHREADS 3,4", "", 1, 3, 4},
      {"CDR_EVALTHREADS 3,x", "", 1, 1, 1},
      {"CDR_EVALTHREADS x,4", "", 1, 1, 1},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    ASSERT_EQ(0, read(std::string(c.line) + "\n", &cfg)) << c.line;
    EXPECT_STREQ(c.name, cfg.stageBlobName) << c.line;
    EXPECT_EQ(c.count, cfg.stageBlobCount) << c.line;
    EXPECT_EQ(c.eval0, cfg.cdrEvalThreads[0]) << c.line;
    EXPECT_EQ(c.eval1, cfg.cdrEvalThreads[1]) << c.line;
  }
  ServerConfig cfg;
  std::string longPath(140, 'p');
  ASSERT_EQ(0, read("BAR_BSALIB_PATH " + longPath + "\nDBSPACETEMP t1,t2:t3\n", &cfg));
  EXPECT_EQ(longPath.substr(0, 128), cfg.barBsaLibPath);
  // Kept exactly as written, separators included, unlike DBSERVERALIASES, which is split into
  // slots.
  EXPECT_STREQ("t1,t2:t3", cfg.dbSpaceTemp);
}

// Exactly "on" or "ON" keeps the rest of the line, up to a '#' or including the newline. Other
// words stand alone: "On" is not one of the two spellings, so its dbs1 is dropped just as after
// "off".
TEST_F(ReadTest, DataSkipKeepsTheRestOfTheLine) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"DATASKIP on dbs1 dbs2\n", "on dbs1 dbs2\n"},
      {"DATASKIP ON dbs1 # skip these\n", "ON dbs1 "},
      {"DATASKIP on", "on"},
      {"DATASKIP off dbs1\n", "off"},
      {"DATASKIP On dbs1\n", "On"},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    ASSERT_EQ(0, read(c.text, &cfg)) << c.text;
    EXPECT_STREQ(c.want, cfg.dataSkip) << c.text;
  }
}

TEST_F(ReadTest, LongLinesContinueAsTheNextRead) {
  // 367 characters make one read; what follows is read as a line of its own.
  std::string first = "ROOTPATH " + std::string(367 - 9, 'r');
  ServerConfig cfg;
  ASSERT_EQ(0, read(first + "LOCKS 5000\n", &cfg));
  // The parameter name takes 9 characters and the filler 358, so LOCKS starts at character 368 and
  // takes effect although no newline precedes it.
  EXPECT_EQ(5000, cfg.locks);
  EXPECT_EQ(65u, strlen(cfg.rootPath));
}

// A file that is not text (a megabyte of random bytes, NULs, escape
// sequences) is read as any file, with one line that says so; a text file
// gives none.
TEST_F(ReadTest, AFileThatIsNotTextIsSaidSoOnce) {
  std::string random;
  // A fixed nonzero seed gives the same bytes in each run; from zero this shift and xor generator
  // would yield nothing but zeros.
  uint32_t x = 2463534242u;
  for (int i = 0; i < 1024 * 1024; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random.push_back(static_cast<char>(x & 0xff));
  }
  struct {
    // A std::string, since one text holds a NUL byte and a plain C string would end there.
    std::string text;
    const char* want;  // the line's tail, or null for no line
  } cases[] = {
      {random, "is not a text file: "},
      {std::string("LOCKS 5000\nROOTPATH /a\0b\nDBSERVERNAME x\n", 34), "1 of its lines hold bytes that are no text (the first is line 2)."},
      {"LOCKS 5000\n\x1b[2J\nLOCKS 6000\r\n", "1 of its lines hold bytes that are no text (the first is line 2)."},
      {"LOCKS 5000\n\tROOTPATH /a\r\n# comment \f\n", nullptr},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    // The return value is left aside; what matters here is how often the notice appears.
    read(c.text, &cfg);
    size_t lines = 0;
    for (size_t p = stderrText().find("is not a text file"); p != std::string::npos;
         p = stderrText().find("is not a text file", p + 1))
      ++lines;
    if (c.want == nullptr) {
      EXPECT_EQ(0u, lines) << stderrText();
    } else {
      // One line is expected even for the random file with its many bad lines. The output is cut
      // to 2000 characters so that a failure does not flood the report.
      EXPECT_EQ(1u, lines) << stderrText().substr(0, 2000);
      EXPECT_NE(std::string::npos, stderrText().find(c.want)) << stderrText().substr(0, 2000);
    }
  }
}

}  // namespace
