// The process environment and private directories for tests whose sources
// build for Linux and for Windows: an environment variable set or removed,
// a fresh directory under the system's temporary directory, and its removal.
#ifndef QS_TESTS_SUPPORT_TEST_ENV_H
#define QS_TESTS_SUPPORT_TEST_ENV_H

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

// Sets or (value null) removes an environment variable. Windows' C library
// has no setenv; there an empty value removes the name.
inline void qsTestSetEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
#endif
}

// A new directory of the test's own under the system's temporary directory
// (TMPDIR, else /tmp, on Linux); "" when none could be made.
inline std::string qsTestMakeTempDir(const char* prefix) {
  std::random_device seed;
  std::mt19937 pick(seed());
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += letters[pick() % (sizeof letters - 1)];
    std::filesystem::path dir = base / name;
    if (std::filesystem::create_directory(dir, ec)) return dir.string();
  }
  return std::string();
}

// Removes dir and everything below it, links themselves rather than what
// they name; nothing for "".
inline void qsTestRemoveTree(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

#endif
