// The agent configuration: the agent key, the client environment, the Setup
// key's version and the server's configuration file, loaded at start-up
// (qsLoadAgentConfig is InitSubagent without the watcher thread). Every test
// has its own registry stores, IPC prefix and installation directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_config.h"
#include "agent/agent_state.h"
#include "agent/startup_checks.h"
#include "agent/watcher.h"
#include "platform/registry/registry.h"
#include "platform/snmp/snmp_api.h"
#include "qssnmpapi/qstrace.h"
#include "../support/test_machine.h"

namespace {

// These paths lie below HKEY_LOCAL_MACHINE, where setValue creates them. kAgentKey is also pasted
// into the expected LOGDIR message, and the client key is spelled out again in the expected
// start-up messages, so the spelling here, upper and lower case included, has to match what the
// loader logs.
const char* const kAgentKey = "SOFTWARE\\Veltrano\\QsSnmpSubagent\\CurrentVersion\\Environment";
const char* const kSetupKey = "SOFTWARE\\Veltrano\\Qestra\\CurrentVersion\\Setup";
const char* const kClientKey = "Software\\Veltrano\\Qestra\\CurrentVersion\\Environment";

// Replaces whatever the file held. A failed ASSERT returns from this helper only, which is why it
// returns void; the calling test goes on and fails later on the missing file.
void writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f) << path;
  fputs(text.c_str(), f);
  fclose(f);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty search text would match at every position, giving the length plus one,
// so an expected line must not be empty.
size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each test fills the registry through the setters, calls runInit and then compares agentConfig,
// the result and logText(). agentConfig, serverNumber and the environment variables are global to
// the process, so SetUp resets the first two and sets the variables a test needs, and TearDown
// puts the variables back.
class AgentConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static copy is taken once, at the first SetUp of the process, and each later SetUp
    // restores from it. That holds only as long as nothing changes agentConfig before the first
    // test.
    static const AgentConfig pristine = agentConfig;
    agentConfig = pristine;
    serverNumber = 0;
    qsWatcherStart = [](LPVOID) -> DWORD { return 0; };  // start-up only, no monitoring
    root_ = qsTestMakeTempDir("qs_agent_config_");
    // A fatal failure in SetUp keeps the test body from running, so no test works below an empty
    // root path.
    ASSERT_NE("", root_);
    install_ = root_ + "/veltrano";
    std::filesystem::create_directories(install_ + "/etc");
    // An empty template is enough here. Without etc/qsconfig.std the start-up refuses the
    // directory as no installation of the server, which one of the tests below relies on.
    writeFile(install_ + "/etc/qsconfig.std", "");
    // The old values have to be saved before the calls below change them. A test that sets a
    // further variable must add its name here, or the value leaks into the tests that follow.
    for (const char* name : {"VELTRANODIR", "VELTRANOSERVER", "QSCONFIG", "VELTRANOSQLHOSTS", "QS_REGISTRY",
                             "QS_USER_REGISTRY", "QS_HOSTNAME", "QS_IPC_PREFIX", "QS_DRIVE_C"}) {
      const char* old = getenv(name);
      // The text is copied because the pointer from getenv may not survive a later change of the
      // environment. The flag tells a variable that was unset from one set to the empty text.
      saved_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
    }
    // The configuration reader finds its template under VELTRANODIR.
    qsTestSetEnv("VELTRANODIR", install_.c_str());
    qsTestSetEnv("QS_HOSTNAME", "testhost");
    // The process id keeps test processes running at the same time from sharing IPC names.
    qsTestSetEnv("QS_IPC_PREFIX", ("agentcfg" + std::to_string(qsTestProcessId())).c_str());
    qsTestSetEnv("QS_USER_REGISTRY", (root_ + "/user.db").c_str());
    qsTestFreshRegistry(root_ + "/machine.db");
  }
  void TearDown() override {
    qsTestFreshRegistry(root_ + "/machine.db");
    // A variable that did not exist before is passed as null rather than as an empty text, so the
    // two cases stay apart.
    for (const auto& s : saved_) qsTestSetEnv(s.first.c_str(), s.second.first ? s.second.second.c_str() : nullptr);
    std::error_code ec;
    // With an error code remove_all reports a failure there instead of throwing, so a directory
    // that cannot be removed does not fail the test.
    std::filesystem::remove_all(root_, ec);
  }

  // With a null name only the key is created. The tests need this to tell a key without values
  // from a missing key, since the loader treats them differently.
  void setValue(const char* keyPath, const char* name, const std::string& text, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (name != nullptr) {
      // Text is stored with its NUL; other types as the bytes given.
      DWORD size = static_cast<DWORD>(text.size() + (type == REG_SZ ? 1 : 0));
      // The size decides what the loader sees: "DUMP" as REG_SZ is stored as 5 bytes, while a
      // four-byte REG_DWORD text is stored as exactly 4.
      ASSERT_EQ(0, RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), size));
    }
    RegCloseKey(key);
  }
  // The four client environment values; a null value is left out.
  void setClientEnvironment(const char* server, const char* dir, const char* config, const char* hosts) {
    // The two arrays are matched by index, so their order must stay the same.
    const char* names[] = {"VELTRANOSERVER", "VELTRANODIR", "QSCONFIG", "VELTRANOSQLHOSTS"};
    const char* values[] = {server, dir, config, hosts};
    // The key is created first, so it exists even when all four values are null; a missing key is
    // a separate case with a message of its own.
    setValue(kClientKey, nullptr, "");
    for (int i = 0; i < 4; ++i) {
      if (values[i] != nullptr) setValue(kClientKey, names[i], values[i]);
    }
  }
  // A set of values the start-up accepts. SetUp does not create the etc/qsconfig it names, so a
  // test that wants settings from that file writes it first; without it the load still returns 1
  // but logs a ReadQsConfig error.
  void setStandardEnvironment() {
    setClientEnvironment("qs_main", install_.c_str(), "qsconfig", "qs_sqlhosts");
  }
  // Loads the configuration and returns the result; logText() holds what
  // was logged.
  int runInit() {
    ::testing::internal::CaptureStderr();
    int rc = qsLoadAgentConfig();
    // No log is set up here: what waits for it goes to standard error.
    qsTraceReleaseHeld();
    // The capture may end only after the held lines are released, otherwise logText() would miss
    // them.
    log_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  const std::string& logText() const { return log_; }

  std::string root_, install_, log_;
  // Holds the variable's name, whether it was set, and its old text.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// A bad LOGDIR never stops the start-up: each case still expects 1 from runInit.
TEST_F(AgentConfigTest, LogDirectoryThatCannotBeUsed) {
  struct Value {
    const char* name;
    std::string text;
    DWORD type;
  };
  // 300 characters are stored as 301 bytes with the NUL, which is the size the message reports,
  // while the limit it names is given in characters.
  static const std::string tooLong(300, 'l');
  // LOGDIR of another type or too long: the default directory, and one line
  // that says which directory the log uses and why.
  const std::string logLine = std::string("MAJOR:  Error ReadAgentRegistry - LOGDIR under HKEY_LOCAL_MACHINE\\") + kAgentKey;
  // The message gives the directory twice: as C:\TMP and as the path on this host.
  const std::string toTmp = "; the log goes to C:\\TMP (" + qsTestDriveC(root_ + "/drive") + "TMP).\n";
  struct Case {
    std::vector<Value> values;  // empty: the key exists with no values
    bool key;
    const char* logDir;
    int linger, threshold, refresh;
    std::string line;  // the one line logged, or empty
  };
  // The DWORD texts carry an explicit length of 4, because a plain literal would end at its first
  // NUL. The all-zero DWORD would look like an empty text if its type were ignored, yet it must be
  // reported as the wrong type. An empty REG_SZ differs from the other cases: logDir stays empty
  // and the log goes to /tmp, not to C:\TMP.
  const Case cases[] = {
      {{{"LOGDIR", std::string("\x05\0\0\0", 4), REG_DWORD}}, true, "C:\\TMP", 15, 0x20, 500,
       logLine + " is not text (registry type 4)" + toTmp},
      {{{"LOGDIR", std::string("\0\0\0\0", 4), REG_DWORD}}, true, "C:\\TMP", 15, 0x20, 500,
       logLine + " is not text (registry type 4)" + toTmp},
      {{{"LOGDIR", "/var/log/\x01bin", REG_BINARY}}, true, "C:\\TMP", 15, 0x20, 500,
       logLine + " is not text (registry type 3)" + toTmp},
      {{{"LOGDIR", tooLong, REG_SZ}}, true, "C:\\TMP", 15, 0x20, 500,
       logLine + " is 301 bytes, longer than 255 characters" + toTmp},
      {{{"LOGDIR", "", REG_SZ}}, true, "", 15, 0x20, 500, logLine + " is empty; the log goes to /tmp.\n"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    // A new store for each case keeps the values of the previous one out. The index was already
    // raised by the trace, so case 0 uses logdir1.db.
    qsTestFreshRegistry(root_ + "/logdir" + std::to_string(i) + ".db");
    if (c.key) setValue(kAgentKey, nullptr, "");
    for (const Value& v : c.values) setValue(kAgentKey, v.name, v.text, v.type);
    setStandardEnvironment();
    ASSERT_EQ(1, runInit());
    EXPECT_STREQ(c.logDir, agentConfig.logDir);
    EXPECT_EQ(1u, countOf(logText(), c.line)) << logText();
    // Together with the check above this proves that the expected line is the only one
    // ReadAgentRegistry logged.
    EXPECT_EQ(1u, countOf(logText(), "ReadAgentRegistry")) << logText();
  }
}

TEST_F(AgentConfigTest, AgentKeyValues) {
  struct Value {
    const char* name;
    const char* text;
  };
  // A missing key gives a refresh time of 10, a key without REFRESH_TIME gives 500. DEBUG_LEVEL
  // must match exactly: "debug", "INFO" and "DEBUG " with its trailing blank all leave the
  // threshold at 0x20. LINGER_TIME is read as a leading number, so "  -7min" gives -7 and "abc"
  // gives 0; the default of 15 applies only when the value is missing.
  struct {
    std::vector<Value> values;  // empty: the key exists with no values
    bool key;
    const char* logDir;
    int linger, threshold, refresh;
  } cases[] = {
      {{}, false, "C:\\TMP", 15, 0x20, 10},
      {{}, true, "C:\\TMP", 15, 0x20, 500},
      {{{"DEBUG_LEVEL", "DUMP"}}, true, "C:\\TMP", 15, 0x08, 500},
      {{{"DEBUG_LEVEL", "debug"}}, true, "C:\\TMP", 15, 0x20, 500},
      {{{"DEBUG_LEVEL", "INFO"}}, true, "C:\\TMP", 15, 0x20, 500},
      {{{"DEBUG_LEVEL", "FATAL"}}, true, "C:\\TMP", 15, 0x100, 500},
      {{{"DEBUG_LEVEL", "MAJOR"}}, true, "C:\\TMP", 15, 0x80, 500},
      {{{"DEBUG_LEVEL", "WARN"}}, true, "C:\\TMP", 15, 0x40, 500},
      {{{"DEBUG_LEVEL", "DEBUG"}}, true, "C:\\TMP", 15, 0x10, 500},
      {{{"DEBUG_LEVEL", "DEBUG "}}, true, "C:\\TMP", 15, 0x20, 500},
      {{{"LINGER_TIME", "abc"}}, true, "C:\\TMP", 0, 0x20, 500},
      {{{"LINGER_TIME", "  -7min"}}, true, "C:\\TMP", -7, 0x20, 500},
      {{{"LOGDIR", "/var/log/qs"}, {"LINGER_TIME", "30"}, {"REFRESH_TIME", "20"}}, true, "/var/log/qs", 30, 0x20, 20},
      // A refresh time below one second would make the watcher spin.
      {{{"REFRESH_TIME", "0"}}, true, "C:\\TMP", 15, 0x20, 1},
      {{{"REFRESH_TIME", "abc"}}, true, "C:\\TMP", 15, 0x20, 1},
      {{{"REFRESH_TIME", "-5"}}, true, "C:\\TMP", 15, 0x20, 1},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    qsTestFreshRegistry(root_ + "/agent" + std::to_string(i) + ".db");
    // The copy is made in the first pass, just after SetUp reset the structure. Restoring it in
    // each pass keeps one case's result, such as the linger time of -7, from passing as the next
    // case's default.
    static const AgentConfig pristine = agentConfig;
    agentConfig = pristine;
    if (c.key) setValue(kAgentKey, nullptr, "");
    for (const Value& v : c.values) setValue(kAgentKey, v.name, v.text);
    setStandardEnvironment();
    ASSERT_EQ(1, runInit());
    EXPECT_STREQ(c.logDir, agentConfig.logDir);
    EXPECT_EQ(c.linger, agentConfig.lingerTime);
    EXPECT_EQ(c.threshold, agentConfig.logThreshold);
    EXPECT_EQ(c.refresh, agentConfig.refreshTime);
  }
}

// The prefix "VELTRANO-Qestra Version " has 24 characters. A value of 227 makes 251 in all and is
// the longest one used; from 228 on the whole value is dropped for the built-in version, not cut
// short.
TEST_F(AgentConfigTest, ServerVersion) {
  struct {
    bool key;
    int length;  // of the Version text; -1 for no value
    int used;
  } cases[] = {
      {false, -1, 0}, {true, -1, 0}, {true, 8, 1}, {true, 227, 1}, {true, 228, 0}, {true, 250, 0}, {true, 400, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    qsTestFreshRegistry(root_ + "/setup" + std::to_string(i) + ".db");
    // A length of -1 must not reach the cast, where it would become a huge size; it gives an empty
    // text, and the null name below then creates the key alone.
    std::string value(c.length > 0 ? static_cast<size_t>(c.length) : 0, 'v');
    if (c.key) setValue(kSetupKey, c.length >= 0 ? "Version" : nullptr, value);
    // Called directly, so no client environment is needed. agentConfig is not reset between the
    // cases, so the 228 case, which follows the 227 one, also shows that an earlier version text
    // is overwritten by the built-in one.
    EXPECT_EQ(c.used, ReadServerVersion());
    std::string want = c.used ? "VELTRANO-Qestra Version " + value : "VELTRANO-Qestra Version 7.23.TC1";
    EXPECT_EQ(want, agentConfig.version);
  }
}

TEST_F(AgentConfigTest, StartsFromTheConfigurationFile) {
  setStandardEnvironment();
  writeFile(install_ + "/etc/qsconfig", "SERVERNUM 5\nSHMBASE 0xD000000\n");
  // Removed from the process so that the value found after the load can only have come from the
  // registry.
  qsTestSetEnv("VELTRANOSQLHOSTS", nullptr);
  ASSERT_EQ(1, runInit());
  // No agent key exists in this test, so the empty log also shows that a missing agent key is not
  // reported.
  EXPECT_EQ("", logText());
  EXPECT_EQ(5, agentConfig.serverNum);
  EXPECT_EQ(5, serverNumber);
  EXPECT_EQ(0xD000000u, agentConfig.shmBase);
  // The same 10 that AgentKeyValues expects as refresh time when the agent key is missing.
  EXPECT_EQ(10, timerValue);
  EXPECT_EQ(0, timerFlag);
  EXPECT_STREQ(install_.c_str(), getenv("VELTRANODIR"));
  EXPECT_STREQ("qs_main", getenv("VELTRANOSERVER"));
  EXPECT_STREQ("qsconfig", getenv("QSCONFIG"));
  EXPECT_STREQ("qs_sqlhosts", getenv("VELTRANOSQLHOSTS"));

  char name[AGENT_TEXT_SIZE], dir[AGENT_TEXT_SIZE], path[AGENT_TEXT_SIZE], hosts[AGENT_TEXT_SIZE];
  char version[AGENT_TEXT_SIZE], logDir[AGENT_TEXT_SIZE];
  // Start values that differ from the expected results, so an output that is not written shows up.
  int num = -1, linger = -1;
  DWORD base = 0;
  EXPECT_EQ(1, GetAgentParameters(name, &num, &base, dir, path, hosts, version, &linger, logDir));
  EXPECT_STREQ("qs_main", name);
  EXPECT_EQ(5, num);
  EXPECT_EQ(0xD000000u, base);
  EXPECT_EQ(install_, dir);
  // The path is built with backslashes although the file was written with slashes; the server
  // number 5 above shows that it was still found and read.
  EXPECT_EQ(install_ + "\\etc\\qsconfig", path);
  EXPECT_STREQ("qs_sqlhosts", hosts);
  EXPECT_STREQ("VELTRANO-Qestra Version 7.23.TC1", version);
  EXPECT_EQ(15, linger);
  EXPECT_STREQ("C:\\TMP", logDir);
}

TEST_F(AgentConfigTest, UnusableConfigurationFileGivesDefaults) {
  // An unusable file does not stop the start-up. It is dropped as a whole: SERVERNUM 4 is valid in
  // both bad files, but the server number still ends up as 0.
  struct {
    const char* config;  // null: no file
    bool removeTemplate;
    const char* line;
    const char* catalogued;  // the reader's own message before it, or null
  } cases[] = {
      {nullptr, false, "MAJOR:  Error ReadQsConfig - Cannot stat QsConfig file ", nullptr},
      {"LOGFILES 9\nSERVERNUM 4\n", false, "MAJOR:  Error ReadQsConfig - Error -1 reading Config file ", nullptr},
      {"NETTYPE bogus,1,1\nSERVERNUM 4\n", false, "MAJOR:  Error ReadQsConfig - Error -1 reading Config file ",
       "MAJOR:  Message 1531 not found.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Removes the file of the previous case, so that a null config really means no file.
    std::filesystem::remove(install_ + "/etc/qsconfig");
    if (c.config != nullptr) writeFile(install_ + "/etc/qsconfig", c.config);
    if (c.removeTemplate) std::filesystem::remove(install_ + "/etc/qsconfig.std");
    setStandardEnvironment();
    // Values that are neither the defaults nor in any file, so the checks below prove that the
    // loader sets the defaults rather than leaving the fields alone.
    agentConfig.serverNum = 9;
    agentConfig.shmBase = 1;
    ASSERT_EQ(1, runInit());
    // The reader's catalogue message is a log entry of its own, with its
    // level and time, not bare text on standard error.
    EXPECT_EQ(c.catalogued != nullptr ? 2u : 1u, countOf(logText(), "MAJOR:")) << logText();
    if (c.catalogued != nullptr) {
      EXPECT_EQ(1u, countOf(logText(), c.catalogued)) << logText();
    }
    EXPECT_EQ(1u, countOf(logText(), std::string(c.line) + install_ + "\\etc\\qsconfig.\n")) << logText();
    EXPECT_EQ(0, agentConfig.serverNum);
    EXPECT_EQ(0, serverNumber);
    EXPECT_EQ(0xC000000u, agentConfig.shmBase);
  }
}

TEST_F(AgentConfigTest, OverlongConfigurationPathIsNotRead) {
  std::string dir = root_ + "/" + std::string(200, 'd');
  std::filesystem::create_directories(dir + "/etc");
  writeFile(dir + "/etc/qsconfig.std", "");
  setClientEnvironment("qs_main", dir.c_str(), std::string(60, 'c').c_str(), "hosts");
  ASSERT_EQ(1, runInit());
  EXPECT_EQ(1u, countOf(logText(), "MAJOR:  Error ReadQsConfig - QsConfig file path longer than 255 characters.\n"))
      << logText();
  EXPECT_EQ(0xC000000u, agentConfig.shmBase);
  // The starting "x" shows that the call really writes an empty path and does not just leave the
  // buffer untouched.
  char path[AGENT_TEXT_SIZE] = "x";
  // Outputs the caller does not want may be null.
  GetAgentParameters(nullptr, nullptr, nullptr, nullptr, path, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ("", path);
}

// A client environment value that cannot be used stops the start-up with
// one line naming the key, the value and what is wrong with it.
TEST_F(AgentConfigTest, UnusableClientEnvironmentValueFailsStartUpWithItsName) {
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Veltrano\\Qestra\\CurrentVersion\\Environment";
  // The strings, like the directories below, must outlive the table of cases, which keeps only
  // their c_str() pointers.
  const std::string longServer(300, 's'), longDir(64 * 1024, 'd'), longHosts(64 * 1024, 'h');
  // Two ways not to be an installation, each with its own message: this directory has etc but no
  // template in it, the next has no etc at all.
  const std::string notInstalled = root_ + "/plain";
  std::filesystem::create_directories(notInstalled + "/etc");
  const std::string noEtc = root_ + "/noetc";
  std::filesystem::create_directories(noEtc);
  // A null member leaves the value out, an empty one stores an empty text; both must give the same
  // message. Several lines stop before the end of the real message, which works because countOf
  // looks for a part of the log.
  struct Case {
    const char* server;
    const char* dir;
    const char* config;
    const char* hosts;
    bool noKey;
    std::string line;
  };
  const std::string dir = install_;
  // QSCONFIG has to be a bare file name: a slash, a backslash, ".." and a drive prefix such as C:
  // are each refused, so the setting cannot lead out of etc.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, true,
       "the key " + key + " cannot be opened, so it has no value VELTRANOSERVER (is the registry empty?)."},
      {"qs_main", dir.c_str(), "qsconfig", nullptr, false, key + " has no value VELTRANOSQLHOSTS (or it is empty)."},
      {"qs_main", dir.c_str(), "qsconfig", "", false, key + " has no value VELTRANOSQLHOSTS (or it is empty)."},
      {nullptr, dir.c_str(), "qsconfig", "hosts", false, key + " has no value VELTRANOSERVER (or it is empty)."},
      {longServer.c_str(), dir.c_str(), "qsconfig", "hosts", false,
       "the value VELTRANOSERVER under " + key + " is longer than 255 characters."},
      {"qs_main", longDir.c_str(), "qsconfig", "hosts", false,
       "the value VELTRANODIR under " + key + " is longer than 255 characters."},
      {"qs_main", dir.c_str(), "qsconfig", longHosts.c_str(), false,
       "the value VELTRANOSQLHOSTS under " + key + " is longer than 255 characters."},
      {"qs_main", dir.c_str(), "../../../../etc/passwd", "hosts", false,
       "the value QSCONFIG under " + key + " is '../../../../etc/passwd': it must be the name of a file inside etc/"},
      {"qs_main", dir.c_str(), "..\\..\\x", "hosts", false, "the value QSCONFIG under " + key + " is '..\\..\\x'"},
      {"qs_main", dir.c_str(), "..", "hosts", false, "the value QSCONFIG under " + key + " is '..'"},
      {"qs_main", dir.c_str(), "C:x", "hosts", false, "the value QSCONFIG under " + key + " is 'C:x'"},
      {"qs_main", notInstalled.c_str(), "qsconfig", "hosts", false,
       "VELTRANODIR " + notInstalled + " is no installation of the server: etc\\qsconfig.std is missing (" +
           notInstalled + "\\etc\\qsconfig.std)."},
      {"qs_main", noEtc.c_str(), "qsconfig", "hosts", false,
       "VELTRANODIR " + noEtc + " is no installation of the server: " + noEtc + "\\etc is missing."},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    // Cleared because an earlier case may have filled it, which would spoil the check at the end
    // of the loop.
    agentConfig.installDir[0] = '\0';
    qsTestFreshRegistry(root_ + "/env" + std::to_string(i) + ".db");
    if (!c.noKey) setClientEnvironment(c.server, c.dir, c.config, c.hosts);
    EXPECT_EQ(0, runInit());
    // Only one error in all: the load stops at the first unusable value.
    EXPECT_EQ(1u, countOf(logText(), "MAJOR:")) << logText();
    EXPECT_EQ(1u, countOf(logText(), "MAJOR:  Error ReadServerEnvironment - " + c.line)) << logText();
    // True only for the case that leaves out VELTRANOSERVER while the key exists. Its VELTRANODIR
    // is valid, so an empty installDir shows that the server name is checked first.
    if (c.server == nullptr && !c.noKey) {
      EXPECT_STREQ("", agentConfig.installDir);  // nothing read after the first gap
    }
  }
}

TEST_F(AgentConfigTest, ExtensionInitFailsWithoutTheHostsSetting) {
  // Everything but VELTRANOSQLHOSTS is valid, so the failure can have no other cause.
  setClientEnvironment("qs_main", install_.c_str(), "qsconfig", nullptr);
  HANDLE event = nullptr;
  AsnObjectIdentifier view = {0, nullptr};
  ::testing::internal::CaptureStderr();
  BOOL ok = SnmpExtensionInit(0, &event, &view);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  // A start that fails before the log is set up gives its lines to
  // standard error: the missing value first, then the failure.
  EXPECT_EQ(1u, countOf(log, "MAJOR:  Error ReadServerEnvironment - HKEY_LOCAL_MACHINE\\Software\\Veltrano\\Qestra"
                             "\\CurrentVersion\\Environment has no value VELTRANOSQLHOSTS (or it is empty).\n"))
      << log;
  // Exactly two, which the next two checks name, so no further fatal line can slip in.
  EXPECT_EQ(2u, countOf(log, "FATAL:")) << log;
  EXPECT_EQ(1u, countOf(log, "FATAL:  SnmpExtensionInit : Failed to Initialize.\n")) << log;
  EXPECT_EQ(1u, countOf(log, "FATAL:  Initialization of Veltrano Subagent Failed.\n")) << log;
}

// The start-up checks a host runs for --check: one line each, the cause of
// a failure named as the start-up would name it, and nothing kept.
TEST_F(AgentConfigTest, StartupChecksOneLineEach) {
  setStandardEnvironment();
  writeFile(install_ + "/etc/qsconfig", "SERVERNUM 3\n");
  // Makes the first check fail; the ones after it must still run and give their own results.
  setValue(kAgentKey, "LOGDIR", std::string("\x05\0\0\0", 4), REG_DWORD);
  // Taken before any check runs, for the comparison that proves the checks leave the configuration
  // as it was.
  const AgentConfig before = agentConfig;
  // The position in the table is the number passed to qsStartupCheck, so the order matters. The
  // shared memory check fails because no server runs for this test, and its text shows that it
  // used the server number 3 from the file.
  struct {
    const char* name;
    int ok;
    const char* text;
  } want[] = {
      {"agent key", 0, "is not text (registry type 4); the log goes to C:\\TMP"},
      {"client environment", 1, "VELTRANOSERVER qs_main, VELTRANODIR "},
      {"installation", 1, "installation "},
      {"configuration file", 1, "\\etc\\qsconfig: SERVERNUM 3, SHMBASE 0xc000000"},
      {"shared memory", 0, "server 3: T1381582849 does not exist"},
  };
  int i = 0;
  for (const auto& w : want) {
    char name[64], text[1024];
    EXPECT_EQ(w.ok, qsStartupCheck(i, name, sizeof name, text, sizeof text)) << text;
    EXPECT_STREQ(w.name, name);
    EXPECT_NE(std::string(text).find(w.text), std::string::npos) << text;
    ++i;
  }
  char name[64] = "", text[64] = "";
  // The first number past the table gives -1, which is how a caller finds the end. A newly added
  // check would fail here until the table has a row for it.
  EXPECT_EQ(-1, qsStartupCheck(i, name, sizeof name, text, sizeof text));
  EXPECT_EQ(0, memcmp(&before, &agentConfig, sizeof before));

  // A path for QSCONFIG: every check that needs the environment names it.
  setClientEnvironment("qs_main", install_.c_str(), "../x", "hosts");
  // Numbers 1 to 3 are the client environment, the installation and the configuration file. The
  // agent key check, number 0, does not depend on QSCONFIG.
  for (int k = 1; k <= 3; ++k) {
    char t[1024];
    // The name may be left out with a null buffer and size 0.
    EXPECT_EQ(0, qsStartupCheck(k, nullptr, 0, t, sizeof t));
    EXPECT_NE(std::string(t).find("the value QSCONFIG under"), std::string::npos) << t;
  }
}

}  // namespace
