// Small helpers for the registry library's tests: values put straight into
// the store, below the library's key paths.
#ifndef QS_TESTS_REGLIB_TEST_UTIL_H
#define QS_TESTS_REGLIB_TEST_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"

#define QS_ENV_PATH "Software\\Veltrano\\Qestra\\CurrentVersion\\Environment"
#define QS_SQLHOSTS_PATH "Software\\Veltrano\\SQLHOSTS"
#define QS_NETRC_PATH "Software\\Veltrano\\netrc"

// Creates path below root and sets name to text (nullptr: key only).
inline LONG qsTestPut(HKEY root, const std::string& path, const char* name, const char* text) {
  HKEY k = nullptr;
  LONG st = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (st != 0) return st;
  if (name != nullptr) {
    st = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(strlen(text) + 1));
  }
  RegCloseKey(k);
  return st;
}

// The value, or "<none>" when the key or the value is missing.
inline std::string qsTestGet(HKEY root, const std::string& path, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != 0) return "<none>";
  char buf[1024];
  DWORD size = sizeof buf;
  LONG st = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size);
  RegCloseKey(k);
  return st == 0 ? std::string(buf) : "<none>";
}

// Splits a list of NUL-terminated names.
inline std::vector<std::string> qsTestNames(const char* list, size_t size) {
  std::vector<std::string> out;
  for (size_t i = 0; i < size && list[i] != '\0'; i += strlen(list + i) + 1) out.push_back(list + i);
  return out;
}

#endif
