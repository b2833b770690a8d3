#include "config_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "platform/registry/registry.h"

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f) << path;
  fputs(text.c_str(), f);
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
  stderr_ = ::testing::internal::GetCapturedStderr();
  return rc;
}

int ConfigTest::readAndCheck(const std::string& text, ServerConfig* config) {
  int rc = read(text, config);
  if (rc != 0) return rc;
  ::testing::internal::CaptureStderr();
  rc = checkServerConfig(config);
  stderr_ += ::testing::internal::GetCapturedStderr();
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
