/*
** A private set of store files for one test: the machine store, the user
** store and the machines directory live in a fresh temporary directory that
** the settings point to, and that is removed again after the test.
*/
#ifndef QS_TESTS_REGISTRY_TEST_ENV_H
#define QS_TESTS_REGISTRY_TEST_ENV_H

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

inline int qsTestRemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

class RegistryTestEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qsreg-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    machineStore = dir + "/machine.db";
    userStore = dir + "/home/.qssnmp/user.db";
    machinesDir = dir + "/machines";
    mkdir((dir + "/home").c_str(), 0700);
    mkdir(machinesDir.c_str(), 0755);
    setenv("QS_REGISTRY", machineStore.c_str(), 1);
    setenv("QS_USER_REGISTRY", userStore.c_str(), 1);
    setenv("QS_REGISTRY_MACHINES", machinesDir.c_str(), 1);
  }

  void TearDown() override {
    unsetenv("QS_REGISTRY");
    unsetenv("QS_USER_REGISTRY");
    unsetenv("QS_REGISTRY_MACHINES");
    if (!dir.empty()) nftw(dir.c_str(), qsTestRemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }

  // The registry is our own here, kept in the store files below dir.
  static constexpr bool kStoreFiles = true;

  // Switches the library, and qsreg through the arguments returned, to a
  // new and empty machine store.
  std::vector<std::string> freshMachineStore() {
    std::string empty = dir + "/empty.db";
    setenv("QS_REGISTRY", empty.c_str(), 1);
    return {"--store", empty};
  }

  // Makes file HKEY_LOCAL_MACHINE's store for what follows.
  void useMachineStore(const std::string& file) { setenv("QS_REGISTRY", file.c_str(), 1); }

  // Makes the machine store read-only for an ordinary account (qsreg's
  // children take one when the test runs as root). Files are the unit of
  // access here, so the key below HKEY_LOCAL_MACHINE is not needed.
  void denyWrites(const char* /*machineKey*/) {
    chmod(machineStore.c_str(), 0444);
    chmod(dir.c_str(), 0755);
  }

  // Leaves HKEY_LOCAL_MACHINE unwritable also for root: a plain file
  // stands where the store's directory should be.
  void makeMachineRegistryUnwritable() {
    std::string blocker = dir + "/blocker";
    FILE* f = fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    useMachineStore(blocker + "/machine.db");
  }

  std::string dir;
  std::string machineStore;
  std::string userStore;
  std::string machinesDir;
};

#endif
