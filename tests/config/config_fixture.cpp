#include "config_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "platform/registry/registry.h"
#include "qssnmpapi/qstrace.h"
#include "../support/test_env.h"

namespace {

// The reader's messages go to the diagnostic log; with no log set up here
// they go to standard error as log entries. This gives back the messages
// themselves: burst headers, line stamps and level names taken out, and
// the newline the log adds after every entry.
std::string messagesOf(const std::string& logText) {
  std::string out, entry;
  bool inEntry = false;
  size_t pos = 0;
  while (pos < logText.size()) {
    size_t eol = logText.find('\n', pos);
    std::string line = logText.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? logText.size() : eol + 1;
    size_t level = line.find(":  ");
    bool stamped = line.size() > 20 && line[4] == '-' && line[7] == '-' && line[13] == ':' && level == 25;
    bool header = line.size() == 24 && line[3] == ' ' && line[7] == ' ' && line[13] == ':';
    if (header) continue;
    if (stamped) {
      if (inEntry) out += entry;
      entry = line.substr(level + 3);
      inEntry = true;
    } else if (inEntry) {
      entry += "\n" + line;
    } else {
      out += line + "\n";
    }
  }
  if (inEntry) out += entry;
  return out;
}

const char kTcpipKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// The Tcpip "Domain" value: whether it is there, and its text.
std::pair<bool, std::string> readDomain() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTcpipKey, 0, KEY_QUERY_VALUE, &key) != 0) return {false, ""};
  char text[256];
  DWORD size = sizeof text - 1;
  LONG rc = RegQueryValueExA(key, "Domain", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (rc != 0) return {false, ""};
  text[size < sizeof text ? size : sizeof text - 1] = '\0';
  return {true, text};
}

void removeDomain() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTcpipKey, 0, KEY_ALL_ACCESS, &key) != 0) return;
  RegDeleteValueA(key, "Domain");
  RegCloseKey(key);
}

}  // namespace

std::string capturedMessages() {
  qsTraceReleaseHeld();
  return messagesOf(::testing::internal::GetCapturedStderr());
}

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

void ConfigTest::setEnv(const char* name, const char* value) {
  const char* old = getenv(name);
  savedEnv_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
  qsTestSetEnv(name, value);
}

void ConfigTest::SetUp() {
  root_ = qsTestMakeTempDir("qs_config_test_");
  ASSERT_NE("", root_);
  install_ = root_ + "/veltrano";
  std::filesystem::create_directories(install_ + "/etc");
  writeFile(install_ + "/etc/qsconfig.std", "");
  setEnv("VELTRANODIR", install_.c_str());
  setEnv("QS_HOSTNAME", "testhost");
  setEnv("QS_REGISTRY", (root_ + "/machine.db").c_str());
  setEnv("QS_USER_REGISTRY", (root_ + "/user.db").c_str());
  // Where the registry is the system's, it may name a domain already: each
  // test starts without one and the machine's is put back after it.
  savedDomain_ = readDomain();
  removeDomain();
}

void ConfigTest::TearDown() {
  // Before the environment is put back: it names the registry of the test.
  removeDomain();
  if (savedDomain_.first) setDomain(savedDomain_.second.c_str());
  for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
    qsTestSetEnv(it->first.c_str(), it->second.first ? it->second.second.c_str() : nullptr);
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

int ConfigTest::read(const std::string& text, ServerConfig* config) {
  writeFile(configPath(), text);
  memset(config, 0, sizeof *config);
  ::testing::internal::CaptureStderr();
  int rc = readConfigFile(configPath().c_str(), config);
  stderr_ = capturedMessages();
  return rc;
}

int ConfigTest::readAndCheck(const std::string& text, ServerConfig* config) {
  int rc = read(text, config);
  if (rc != 0) return rc;
  ::testing::internal::CaptureStderr();
  rc = checkServerConfig(config);
  stderr_ += capturedMessages();
  return rc;
}

void ConfigTest::setDomain(const char* domain) {
  HKEY key = nullptr;
  ASSERT_EQ(0, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", 0,
                               nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(0, RegSetValueExA(key, "Domain", 0, REG_SZ, reinterpret_cast<const BYTE*>(domain),
                              static_cast<DWORD>(strlen(domain) + 1)));
  RegCloseKey(key);
}
