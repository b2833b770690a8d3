// A private installation directory per test: VELTRANODIR with its template,
// a fixed host name, private registry stores, and the configuration file
// written from the test's text.
#ifndef QS_TESTS_CONFIG_FIXTURE_H
#define QS_TESTS_CONFIG_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qssnmpapi/config_file.h"

// Writes text to path, replacing the file.
// Ends a capture of standard error begun with CaptureStderr and returns the
// diagnostic log's messages written meanwhile, without their stamps and
// level names.
std::string capturedMessages();

void writeFile(const std::string& path, const std::string& text);

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets an environment variable until the end of the test (null unsets).
  void setEnv(const char* name, const char* value);
  // Writes the configuration file and reads it; stderrText() holds what the
  // reader wrote.
  int read(const std::string& text, ServerConfig* config);
  // read, then checkServerConfig when the read gave 0.
  int readAndCheck(const std::string& text, ServerConfig* config);
  // Sets the Tcpip "Domain" value in the machine registry.
  void setDomain(const char* domain);

  const std::string& stderrText() const { return stderr_; }
  std::string configPath() const { return install_ + "/etc/qsconfig"; }
  std::string installDir() const { return install_; }

  std::string root_, install_, stderr_;
  std::pair<bool, std::string> savedDomain_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> savedEnv_;
};

#endif
