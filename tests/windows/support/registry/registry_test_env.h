/*
** The registry tests' set-up on Windows: the prefix's own registry, with the
** keys the registry library uses (the Veltrano keys of both roots and the
** user's regional settings) removed before and after each test. It stands in
** for tests/registry/registry_test_env.h, whose private store files exist
** only where the registry is our own.
*/
#ifndef QS_TESTS_REGISTRY_TEST_ENV_H
#define QS_TESTS_REGISTRY_TEST_ENV_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

class RegistryTestEnv : public ::testing::Test {
 protected:
  static void clear() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Veltrano");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Veltrano");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Control Panel\\International");
  }
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
};

#endif
