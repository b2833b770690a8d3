/*
** The registry tests' set-up on Windows: the prefix's own registry, with the
** keys the registry library uses (the Veltrano keys of both roots and the
** user's regional settings) removed before and after each test, and a
** private temporary directory for the files a test writes. It stands in for
** tests/registry/registry_test_env.h, whose private store files exist only
** where the registry is our own.
*/
#ifndef QS_TESTS_REGISTRY_TEST_ENV_H
#define QS_TESTS_REGISTRY_TEST_ENV_H

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "support/test_env.h"

class RegistryTestEnv : public ::testing::Test {
 protected:
  static void clear() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Veltrano");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Veltrano");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Control Panel\\International");
  }
  void SetUp() override {
    clear();
    dir = qsTestMakeTempDir("qsreg-test-");
    ASSERT_FALSE(dir.empty()) << "no temporary directory";
  }
  void TearDown() override {
    clear();
    qsTestRemoveTree(dir);
  }

  // The registry is the system's: no store files, and so no transactions.
  static constexpr bool kStoreFiles = false;

  // The system's registry is the only one: the Veltrano keys are removed, so
  // that what follows starts from nothing, and qsreg needs no arguments.
  std::vector<std::string> freshMachineStore() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Veltrano");
    return {};
  }

  // There is no store file to switch to.
  void useMachineStore(const std::string& file) { ADD_FAILURE() << "no registry store files here: " << file; }

  // Leaves everybody nothing but reading (and deleting, for the clean-up)
  // the key below HKEY_LOCAL_MACHINE: the system checks a key's access list,
  // also for an administrator.
  void denyWrites(const char* machineKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, machineKey, 0, WRITE_DAC, &key), ERROR_SUCCESS) << machineKey;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)(A;;SD;;;WD)", SDDL_REVISION_1,
                                                                     &sd, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    LocalFree(sd);
    RegCloseKey(key);
  }

  // Leaves the library's keys below HKEY_LOCAL_MACHINE unwritable: nothing
  // can be made below Software\Veltrano.
  void makeMachineRegistryUnwritable() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrano", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    denyWrites("Software\\Veltrano");
  }

  std::string dir;
  // The POSIX registry's store files; nothing here.
  std::string machineStore;
  std::string userStore;
  std::string machinesDir;
};

#endif
