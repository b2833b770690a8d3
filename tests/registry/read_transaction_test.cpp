// Reading transactions: the reads of one see the store as it was when the
// first of them ran, also on a store that cannot be written, and they end
// without changing anything.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "platform/registry/registry.h"
#include "registry/registry_test_env.h"

namespace {

class ReadTransactionTest : public RegistryTestEnv {
 protected:
  static void put(HKEY root, const char* value, const char* data) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, "SOFTWARE\\Read", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                             static_cast<DWORD>(strlen(data) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static std::string get(HKEY k, const char* value) {
    char buf[64];
    DWORD size = sizeof buf;
    LONG st = RegQueryValueExA(k, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    return st == ERROR_SUCCESS ? std::string(buf) : "<" + std::to_string(st) + ">";
  }
};

TEST_F(ReadTransactionTest, ReadsSeeOneStateOfTheStoreUntilTheEnd) {
  put(HKEY_LOCAL_MACHINE, "A", "one");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Read", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(qsRegBeginReadTransaction(HKEY_LOCAL_MACHINE), ERROR_INVALID_HANDLE);
  ASSERT_EQ(qsRegBeginReadTransaction(k), ERROR_SUCCESS);
  EXPECT_EQ(qsRegBeginReadTransaction(k), ERROR_INVALID_PARAMETER);  // one at a time
  EXPECT_EQ(get(k, "A"), "one");
  // Another connection (a predefined root opens the store afresh) writes.
  put(HKEY_LOCAL_MACHINE, "A", "two");
  put(HKEY_LOCAL_MACHINE, "B", "new");
  EXPECT_EQ(get(k, "A"), "one");
  EXPECT_EQ(get(k, "B"), "<2>");
  EXPECT_EQ(qsRegEndTransaction(k, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(get(k, "A"), "two");
  EXPECT_EQ(get(k, "B"), "new");
  EXPECT_EQ(qsRegEndTransaction(k, FALSE), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
}

TEST_F(ReadTransactionTest, AStoreThatCannotBeWrittenCanBeRead) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes a file without write permission";
  put(HKEY_LOCAL_MACHINE, "A", "one");
  ASSERT_EQ(chmod(machineStore.c_str(), 0444), 0);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Read", 0, KEY_READ, &k), ERROR_SUCCESS);
  ASSERT_EQ(qsRegBeginReadTransaction(k), ERROR_SUCCESS);
  EXPECT_EQ(get(k, "A"), "one");
  EXPECT_EQ(qsRegEndTransaction(k, FALSE), ERROR_SUCCESS);
  RegCloseKey(k);
  chmod(machineStore.c_str(), 0644);
}

}  // namespace
