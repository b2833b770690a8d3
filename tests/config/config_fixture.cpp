#include "config_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "platform/registry/registry.h"
#include "qssnmpapi/qstrace.h"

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
  if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
}

void ConfigTest::SetUp() {
  char tmpl[] = "/tmp/qs_config_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  root_ = tmpl;
  install_ = root_ + "/veltrano";
  std::filesystem::create_directories(install_ + "/etc");
  writeFile(install_ + "/etc/qsconfig.std", "");
  setEnv("VELTRANODIR", install_.c_str());
  setEnv("QS_HOSTNAME", "testhost");
  setEnv("QS_REGISTRY", (root_ + "/machine.db").c_str());
  setEnv("QS_USER_REGISTRY", (root_ + "/user.db").c_str());
}

void ConfigTest::TearDown() {
  for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
    if (it->second.first) setenv(it->first.c_str(), it->second.second.c_str(), 1);
    else unsetenv(it->first.c_str());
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
