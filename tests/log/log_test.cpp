// The diagnostic log. Every case runs in a child process: the log redirects
// the process's standard error and keeps its state for the life of the
// process, so each child starts from the log's start state.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text_cut.h"
#include "platform/os/stream.h"
#include "qssnmpapi/qstrace.h"
#include "../support/test_env.h"
#include "../support/test_files.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

long long sizeOf(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

void removeAll(const std::string& path) { qsTestRemoveTree(path); }

// Writes text as its bytes: the log's own files hold no "\r\n" either.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// "Www Mmm DD HH:MM:SS YYYY" with English names.
bool isStampLine(const std::string& line) {
  static const std::string days = "Sun Mon Tue Wed Thu Fri Sat ";
  static const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
  if (line.size() != 24) return false;
  size_t day = days.find(line.substr(0, 4)), month = months.find(line.substr(4, 4));
  if (day == std::string::npos || day % 4 != 0 || month == std::string::npos || month % 4 != 0) return false;
  const std::string shape = "dd dd:dd:dd dddd";
  for (size_t i = 0; i < shape.size(); ++i) {
    char c = line[8 + i];
    if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
  }
  return true;
}

// A line's own stamp "YYYY-MM-DD HH:MM:SS " in front of the level name.
bool hasLineStamp(const std::string& line) {
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    char c = line[i];
    if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
  }
  return true;
}

// The entry without its line stamp; a line without one is returned whole.
std::string entryOf(const std::string& line) { return hasLineStamp(line) ? line.substr(20) : line; }

// The text with every line stamp taken out and the burst headers dropped.
std::string entriesOf(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (isStampLine(line)) continue;
    out += entryOf(line) + "\n";
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The directory of the test running, handed to the child of a death test
// where that child is the program started again (Windows): its set-up then
// takes the same directory instead of making one. Such a child also runs
// the test's body again up to its death test, so what a test does to its
// files before a child must give the same result when done twice.
const char kDirVariable[] = "QS_LOG_TEST_DIR";

// How a child that ran its body to the end exits: a child that never
// reached its statement ends with another code.
const int kChildRan = 42;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* inherited = getenv(kDirVariable);
    if (inherited != nullptr && inherited[0] != '\0') {
      dir = inherited;
    } else {
      dir = qsTestMakeTempDir("qslogtest.");
      ASSERT_NE(dir, "");
      qsTestSetEnv(kDirVariable, dir.c_str());
    }
    log = dir + "/qssnmp.test.log";
    errFile = dir + "/child.err";
  }
  void TearDown() override {
    qsTestSetEnv(kDirVariable, nullptr);
    removeAll(dir);
  }
  // Runs body in a child process; returns what the child wrote to its
  // original standard error (before or instead of the log taking it over),
  // which the child sends to a file of the test.
  std::string inChild(const std::function<void()>& body) {
    removeAll(errFile);
    EXPECT_EXIT(
        {
          if (std::freopen(errFile.c_str(), "wb", stderr) == nullptr) std::_Exit(2);
          std::setvbuf(stderr, nullptr, _IONBF, 0);
          body();
          std::_Exit(kChildRan);
        },
        ::testing::ExitedWithCode(kChildRan), "");
    return readFile(errFile);
  }
  std::string dir;
  std::string log;
  std::string errFile;
};

// Waits for the start of a fresh second, so two messages that follow at once
// fall into the same second.
void waitForFreshSecond() {
  time_t start = time(nullptr);
  while (time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(LogTest, ThresholdAndLevelNames) {
  inChild([&] {
    qsTraceInit(log.c_str(), LOG_INFO);
    waitForFreshSecond();
    qsTrace(LOG_DEBUG, "hidden %d", 1);
    qsTrace(LOG_INFO, "info %d", 2);
    qsTrace(0x200, "odd level");
    qsTrace(LOG_FATAL | LOG_MAJOR, "two bits");
    qsTrace(LOG_WARN, "warn\n");
    qsTrace(LOG_MAJOR, "major %s", "x");
  });
  std::string text = readFile(log);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_EQ(entriesOf(text),
            "INFO :  info 2\n"
            "ERROR:  odd level\n"
            "FATAL:  two bits\n"
            "WARN :  warn\n\n"
            "MAJOR:  major x\n");
}

TEST_F(LogTest, EveryLevelNameWhenThresholdIsDump) {
  inChild([&] {
    qsTraceInit(log.c_str(), LOG_DUMP);
    waitForFreshSecond();
    qsTrace(LOG_DUMP, "a");
    qsTrace(LOG_DEBUG, "b");
    qsTrace(0x200, "c");
    qsTrace(0x7, "below");
  });
  EXPECT_EQ(entriesOf(readFile(log)), "DUMP :  a\nDEBUG:  b\nERROR:  c\n");
}

TEST_F(LogTest, OneTimeStampPerSecondInLocalTime) {
  inChild([&] {
    qsTraceInit(log.c_str(), LOG_WARN);
    waitForFreshSecond();
    qsTrace(LOG_WARN, "one");
    qsTrace(LOG_WARN, "two");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    qsTrace(LOG_WARN, "three");
  });
  std::vector<std::string> lines = linesOf(readFile(log));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(isStampLine(lines[0])) << lines[0];
  EXPECT_EQ(entryOf(lines[1]), "WARN :  one");
  EXPECT_EQ(entryOf(lines[2]), "WARN :  two");
  EXPECT_TRUE(isStampLine(lines[3])) << lines[3];
  EXPECT_NE(lines[0], lines[3]);
  EXPECT_EQ(entryOf(lines[4]), "WARN :  three");
  // Every entry carries its own time, the header's second, so a line keeps
  // its date in a rotated file that starts in mid-burst.
  for (size_t i : {1u, 2u, 4u}) EXPECT_TRUE(hasLineStamp(lines[i])) << lines[i];
  EXPECT_EQ(lines[4].substr(11, 8), lines[3].substr(11, 8));
  EXPECT_EQ(lines[4].substr(0, 4), lines[3].substr(20, 4));
  // The stamp is the local time of the message.
  time_t now = time(nullptr);
  char year[16];
  snprintf(year, sizeof year, "%04d", std::localtime(&now)->tm_year + 1900);
  EXPECT_EQ(lines[3].substr(20), year);
}

TEST_F(LogTest, StandardErrorLandsInTheLog) {
  std::string err = inChild([&] {
    qsTraceInit(log.c_str(), LOG_WARN);
    fprintf(stderr, "before open\n");
    qsTrace(LOG_WARN, "opened");
    fprintf(stderr, "library noise\n");
  });
  EXPECT_EQ(err, "before open\n");
  std::string text = readFile(log);
  EXPECT_NE(text.find("WARN :  opened\nlibrary noise\n"), std::string::npos) << text;
}

TEST_F(LogTest, OpenTruncatesThePreviousRun) {
  writeText(log, "previous run\n");
  inChild([&] {
    qsTraceInit(log.c_str(), LOG_WARN);
    qsTrace(LOG_MAJOR, "new run");
  });
  EXPECT_EQ(readFile(log).find("previous"), std::string::npos);
}

// Whatever is planted at the log's name, other than a regular file of its
// own, is neither followed nor written: the log falls back to standard error.
TEST_F(LogTest, LinksAndOtherFilesAtTheLogNameAreRefused) {
  const std::string target = dir + "/target";
  namespace fs = std::filesystem;
  std::error_code ec;
  const struct {
    const char* what;
    std::function<bool()> plant;
  } cases[] = {
      {"symbolic link", [&] { return qsTestMakeSymlink(target, log); }},
      {"dangling symbolic link", [&] { return qsTestMakeSymlink(dir + "/absent", log); }},
      {"hard link", [&] { return fs::create_hard_link(target, log, ec), !ec; }},
      {"FIFO", [&] { return qsTestMakeFifo(log); }},
      {"directory", [&] { return fs::create_directory(log, ec); }},
  };
  std::string notPlanted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(target, "precious\n");
    removeAll(log);
    if (!c.plant()) {
      // Only where the file system is not POSIX's may a kind be missing.
      ASSERT_FALSE(qsTestPosixFiles());
      notPlanted += std::string(notPlanted.empty() ? "" : ", ") + c.what;
      removeAll(target);
      continue;
    }
    std::string err = inChild([&] {
      qsTraceInit(log.c_str(), LOG_INFO);
      qsTrace(LOG_MAJOR, "hostile");
    });
    EXPECT_NE(err.find("Cannot open " + log), std::string::npos) << err;
    EXPECT_NE(err.find("MAJOR:  hostile"), std::string::npos) << err;
    EXPECT_EQ(readFile(target), "precious\n");
    EXPECT_FALSE(exists(dir + "/absent"));
    removeAll(log);
    removeAll(target);
  }
  if (!notPlanted.empty())
    GTEST_SKIP() << "the other kinds were refused; not made here (Windows has no FIFOs among its files; no "
                    "symbolic link could be made, which under wine is never): "
                 << notPlanted;
}

TEST_F(LogTest, NewLogIsCreatedReadableByOwnerAndGroupOnly) {
  if (!qsTestPosixFiles()) GTEST_SKIP() << "Windows files have no permission bits: a new file takes its directory's ACL";
  inChild([&] {
    qsTestClearUmask();
    qsTraceInit(log.c_str(), LOG_WARN);
    qsTrace(LOG_MAJOR, "fresh");
  });
  bool regular = false;
  EXPECT_EQ(qsTestFileMode(log, &regular), 0640);
  EXPECT_TRUE(regular);
  EXPECT_NE(readFile(log).find("MAJOR:  fresh"), std::string::npos);
}

TEST_F(LogTest, FallbackToStandardError) {
  struct {
    bool named;
    int threshold;
    const char* want;
  } cases[] = {
      {true, LOG_INFO,
       "INFO :  Cannot open /nonexistent-dir/x.log\n"
       "MAJOR:  Error qsTrace - Cannot open /nonexistent-dir/x.log: No such file or directory; the log goes to "
       "standard error.\n\n"
       "MAJOR:  lost\n"},
      {false, LOG_INFO, "INFO :  Cannot open Trace File.\nMAJOR:  lost\n"},
      {true, LOG_WARN,
       "MAJOR:  Error qsTrace - Cannot open /nonexistent-dir/x.log: No such file or directory; the log goes to "
       "standard error.\n\n"
       "MAJOR:  lost\n"},
  };
  for (const auto& c : cases) {
    std::string err = inChild([&] {
      if (c.named) qsTraceInit("/nonexistent-dir/x.log", c.threshold);
      if (!c.named) qsTraceInit("", c.threshold);
      qsTrace(LOG_MAJOR, "lost");
    });
    EXPECT_EQ(entriesOf(err), c.want);
  }
}

// Lines written before the log is set up wait for it, each with its own
// time, and reach the log as soon as qsTraceInit names it, also when no
// later line passes the threshold. Only a log that cannot be opened sends
// them to standard error, and a start-up that fails before the log is set
// up releases them there.
TEST_F(LogTest, EarlyLinesWaitForTheLog) {
  std::string err = inChild([&] {
    qsTrace(LOG_INFO, "below the start threshold");
    qsTrace(LOG_MAJOR, "Error ReadQsConfig - Error %d reading Config file %s.\n", -1, "/x/etc/bogus");
    qsTrace(LOG_WARN, "early");
    fprintf(stderr, "nothing of ours yet\n");
    qsTraceInit(log.c_str(), LOG_MAJOR);
  });
  EXPECT_EQ(err, "nothing of ours yet\n");
  std::string text = readFile(log);
  EXPECT_EQ(entriesOf(text), "MAJOR:  Error ReadQsConfig - Error -1 reading Config file /x/etc/bogus.\n\nWARN :  early\n");
  EXPECT_TRUE(hasLineStamp(linesOf(text)[1])) << text;

  err = inChild([&] {
    qsTrace(LOG_WARN, "early");
    qsTraceInit("/nonexistent-dir/x.log", LOG_WARN);
  });
  EXPECT_NE(entriesOf(err).find("the log goes to standard error.\n\nWARN :  early\n"), std::string::npos) << err;

  err = inChild([&] {
    qsTrace(LOG_FATAL, "SnmpExtensionInit : Failed to Initialize.\n");
    qsTraceReleaseHeld();
    qsTrace(LOG_FATAL, "after");
  });
  EXPECT_EQ(entriesOf(err), "FATAL:  SnmpExtensionInit : Failed to Initialize.\n\nFATAL:  after\n");
}

// The host holds the open until it is sure to run: no file is created or
// truncated meanwhile, also after qsTraceInit; then the lines go to the log,
// or to standard error when the host gives up.
TEST_F(LogTest, HostHoldsTheOpenUntilItRuns) {
  writeText(log, "the running agent's log\n");
  std::string err = inChild([&] {
    qsTraceHoldOpen(QS_TRACE_HOLD);
    qsTrace(LOG_WARN, "before init");
    qsTraceInit(log.c_str(), LOG_WARN);
    qsTrace(LOG_WARN, "after init");
    if (readFile(log) != "the running agent's log\n") std::_Exit(3);
    qsTraceHoldOpen(QS_TRACE_TO_STDERR);
    qsTrace(LOG_WARN, "given up");
  });
  EXPECT_EQ(readFile(log), "the running agent's log\n");
  EXPECT_EQ(entriesOf(err), "WARN :  before init\nWARN :  after init\nWARN :  given up\n");

  err = inChild([&] {
    qsTraceHoldOpen(QS_TRACE_HOLD);
    qsTraceInit(log.c_str(), LOG_WARN);
    qsTrace(LOG_WARN, "held");
    qsTraceHoldOpen(QS_TRACE_OPEN);
    qsTrace(LOG_WARN, "open");
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(entriesOf(readFile(log)), "WARN :  held\nWARN :  open\n");
}

// The memory kept for early lines is bounded; what did not fit is counted.
TEST_F(LogTest, EarlyLinesAreBoundedAndTheRestCounted) {
  inChild([&] {
    for (int i = 0; i < 16384 + 88; ++i) qsTrace(LOG_WARN, "early %d", i);
    qsTraceInit(log.c_str(), LOG_WARN);
  });
  std::string text = entriesOf(readFile(log));
  EXPECT_NE(text.find("WARN :  early 0\n"), std::string::npos);
  EXPECT_NE(text.find("WARN :  early 16383\nWARN :  88 line(s) written before the log opened were not kept.\n"),
            std::string::npos);
  EXPECT_EQ(text.find("early 16384"), std::string::npos);
}

// A name from outside never starts a line of its own nor reaches a terminal
// as a control sequence; format specifiers inside it print literally; a
// precision bounds what is read of a text without a terminator.
TEST_F(LogTest, ControlCharactersInTextsAreEscaped) {
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  struct {
    std::function<void()> write;
    const char* want;
  } cases[] = {
      {[] { qsTrace(LOG_MAJOR, "'%s' is not a database name.\n", "x\nMAJOR:  forged-db"); },
       "MAJOR:  'x\\nMAJOR:  forged-db' is not a database name.\n\n"},
      {[] { qsTrace(LOG_MAJOR, "name %s|", "cr\rhere"); }, "MAJOR:  name cr\\rhere|\n"},
      {[] { qsTrace(LOG_MAJOR, "name %s|", "\x1b[2J\x1b]0;t\x07"); }, "MAJOR:  name \\x1b[2J\\x1b]0;t\\x07|\n"},
      {[] { qsTrace(LOG_MAJOR, "%s|%c|", "tab\tdel\x7f c1\xc2\x9b caf\xc3\xa9", '\n'); },
       "MAJOR:  tab\\tdel\\x7f c1\\xc2\\x9b caf\xc3\xa9|\\n|\n"},
      {[] { qsTrace(LOG_MAJOR, "%s", "%s%n%d%x"); }, "MAJOR:  %s%n%d%x\n"},
      {[&] { qsTrace(LOG_MAJOR, "[%.*s] [%5.2s] [%-4s] [%3d] [0x%lx] [%%]", 4, unterminated, "xyz", "ab", 7, 255ul); },
       "MAJOR:  [abcd] [   xy] [ab  ] [  7] [0xff] [%]\n"},
      {[] { qsTrace(LOG_MAJOR, "path C:\\TMP\\%s", "a\\b"); }, "MAJOR:  path C:\\TMP\\a\\b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    inChild([&] {
      qsTraceInit(log.c_str(), LOG_WARN);
      c.write();
    });
    EXPECT_EQ(entriesOf(readFile(log)), c.want);
    removeAll(log);
  }
}

// A log file of another account is neither truncated nor written: the log
// goes to standard error and says why.
TEST_F(LogTest, ExistingLogOfAnotherAccountIsRefused) {
  writeText(log, "someone else's\n");
  std::string why;
  if (!qsTestGiveToAnotherAccount(log, &why)) GTEST_SKIP() << why;
  std::string err = inChild([&] {
    qsTraceInit(log.c_str(), LOG_WARN);
    qsTrace(LOG_MAJOR, "mine");
  });
  EXPECT_EQ(readFile(log), "someone else's\n");
  EXPECT_NE(err.find(log + ": it belongs to another account; the log goes to standard error."), std::string::npos)
      << err;
  EXPECT_NE(err.find("MAJOR:  mine"), std::string::npos);
}

// Grows the open log to exactly `size` bytes through standard error (which
// shares the log's file position), then writes one more message.
void growThenWrite(const std::string& log, int threshold, long long size) {
  qsTraceInit(log.c_str(), threshold);
  qsTrace(LOG_FATAL, "first");
  std::string pad(static_cast<size_t>(size - qsStreamSize(stderr)), 'p');
  if (fwrite(pad.data(), 1, pad.size(), stderr) != pad.size() || fflush(stderr) != 0) std::_Exit(3);
  qsTrace(LOG_FATAL, "second");
}

TEST_F(LogTest, RotationBoundaryAndThreshold) {
  struct {
    int threshold;
    long long size;
    bool rotated;
  } cases[] = {
      {LOG_INFO, 205823, false}, {LOG_INFO, 205824, true},  {LOG_FATAL, 300000, true},
      {LOG_DEBUG, 300000, false}, {LOG_DUMP, 300000, false},
  };
  std::string old = log + ".old";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " size " << c.size);
    writeText(old, "stale generation\n");
    inChild([&] { growThenWrite(log, c.threshold, c.size); });
    std::string text = readFile(log);
    if (c.rotated) {
      EXPECT_EQ(sizeOf(old), c.size);
      EXPECT_EQ(text.find("first"), std::string::npos);
      EXPECT_NE(text.find("FATAL:  second\n"), std::string::npos);
    } else {
      EXPECT_EQ(readFile(old), "stale generation\n");
      EXPECT_GT(sizeOf(log), c.size);
      EXPECT_NE(text.find("FATAL:  first\n"), std::string::npos);
      EXPECT_NE(text.find("FATAL:  second\n"), std::string::npos);
    }
    removeAll(log);
  }
}

TEST_F(LogTest, FileNameIsCutTo255Characters) {
  std::string longDir = dir + "/" + std::string(200, 'd');
  std::filesystem::create_directory(longDir);
  ASSERT_TRUE(std::filesystem::is_directory(longDir));
  std::string name = longDir + "/" + std::string(300 - longDir.size() - 1, 'f');
  ASSERT_EQ(name.size(), 300u);
  inChild([&] {
    qsTraceInit(name.c_str(), LOG_WARN);
    qsTrace(LOG_WARN, "cut");
  });
  EXPECT_TRUE(exists(name.substr(0, 255)));
  EXPECT_FALSE(exists(name.substr(0, 256)));
}

TEST_F(LogTest, ThreadsNeverInterleaveAMessage) {
  const int kThreads = 4, kMessages = 300;
  inChild([&] {
    qsTraceInit(log.c_str(), LOG_WARN);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int m = 0; m < kMessages; ++m) qsTrace(LOG_WARN, "thread %d message %d", t, m);
      });
    }
    for (auto& th : threads) th.join();
  });
  int messages = 0;
  for (const std::string& line : linesOf(readFile(log))) {
    int t = -1, m = -1;
    char tail = 0;
    if (sscanf(entryOf(line).c_str(), "WARN :  thread %d message %d%c", &t, &m, &tail) == 2) {
      ++messages;
    } else {
      EXPECT_TRUE(isStampLine(line)) << line;
    }
  }
  EXPECT_EQ(messages, kThreads * kMessages);
}

TEST(LogFileName, BuiltFromDirectoryAndServer) {
  struct {
    const char* dir;
    const char* server;
    const char* want;
  } cases[] = {
      {"/var/log/qs", "ol_demo", "/var/log/qs/qssnmp.ol_demo.log"},
      {"", "ol_demo", "/tmp/qssnmp.ol_demo.log"},
      {nullptr, nullptr, "/tmp/qssnmp.unknown.log"},
      {"C:\\TMP", "", "C:\\TMP/qssnmp.unknown.log"},
      {"/l", "../../etc/passwd", "/l/qssnmp.______etc_passwd.log"},
      {"/l", "a\\..\\b", "/l/qssnmp.a____b.log"},
      {"/l", "srv.1", "/l/qssnmp.srv.1.log"},
  };
  for (const auto& c : cases) {
    char out[256];
    ASSERT_EQ(qsTraceFileName(out, sizeof out, c.dir, c.server), 1);
    EXPECT_STREQ(out, c.want);
  }
  char out[256];
  std::string longServer(400, 's');
  qsTraceFileName(out, sizeof out, "/tmp", longServer.c_str());
  EXPECT_EQ(strlen(out), 255u);
}

// A text cut to a field's width never ends in half a UTF-8 character; a text
// that is not UTF-8 is cut at the byte.
TEST(CutText, AtACharacterBoundaryWhenTheTextIsUtf8) {
  struct {
    const char* in;
    size_t size;
    const char* want;
  } cases[] = {
      {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", 8, "caf\xc3\xa9-"},
      {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", 9, "caf\xc3\xa9-"},
      {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", 10, "caf\xc3\xa9-\xe6\x97\xa5"},
      {"caf\xc3\xa9", 5, "caf"},
      {"caf\xc3\xa9", 6, "caf\xc3\xa9"},
      {"\xf0\x9f\x98\x80x", 4, ""},
      {"plain ascii text", 6, "plain"},
      {"bad\xff\xe6\x97\xa5", 6, "bad\xff\xe6"},
      {"\xc0\xafoverlong", 2, "\xc0"},
  };
  for (const auto& c : cases) {
    char out[32];
    ASSERT_LE(c.size, sizeof out);
    size_t n = qsCutText(out, c.size, c.in);
    EXPECT_STREQ(out, c.want) << c.in << " in " << c.size;
    EXPECT_EQ(n, strlen(c.want));
  }
}

}  // namespace
