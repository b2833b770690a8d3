// Transactions of several calls on one store: what a commit keeps, what a
// rollback or a failed call inside one leaves, and the calls it refuses.
#include <string.h>

#include <string>

#include "platform/registry/registry.h"
#include "registry/registry_test_env.h"

namespace {

class RegistryTransaction : public RegistryTestEnv {
 protected:
  static HKEY openRoot() {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    return k;
  }
  static LONG createWithValue(HKEY base, const char* path, const char* text) {
    HKEY k = nullptr;
    LONG st = RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (st != ERROR_SUCCESS) return st;
    st = RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(k);
    return st;
  }
  // Seen afresh through the predefined root, i.e. another connection.
  static bool exists(const char* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
};

TEST_F(RegistryTransaction, CommitKeepsEveryChangeAndRollbackNone) {
  for (BOOL commit : {TRUE, FALSE}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    std::string a = commit ? "Software\\Kept\\A" : "Software\\Dropped\\A";
    std::string b = commit ? "Software\\Kept\\B" : "Software\\Dropped\\B";
    HKEY base = openRoot();
    ASSERT_EQ(qsRegBeginTransaction(base), ERROR_SUCCESS);
    ASSERT_EQ(createWithValue(base, a.c_str(), "1"), ERROR_SUCCESS);
    ASSERT_EQ(createWithValue(base, b.c_str(), "2"), ERROR_SUCCESS);
    EXPECT_FALSE(exists(a.c_str()));  // nothing is seen before the end
    // A call refused inside the transaction leaves the rest of it alone.
    EXPECT_NE(createWithValue(base, ("Software\\" + std::string(300, 'x')).c_str(), "3"), ERROR_SUCCESS);
    EXPECT_EQ(qsRegEndTransaction(base, commit), ERROR_SUCCESS);
    RegCloseKey(base);
    EXPECT_EQ(exists(a.c_str()), commit != FALSE);
    EXPECT_EQ(exists(b.c_str()), commit != FALSE);
  }
  // Calls after the end are transactions of their own again.
  HKEY base = openRoot();
  ASSERT_EQ(createWithValue(base, "Software\\After", "4"), ERROR_SUCCESS);
  EXPECT_TRUE(exists("Software\\After"));
  RegCloseKey(base);
}

TEST_F(RegistryTransaction, RefusedCalls) {
  EXPECT_EQ(qsRegBeginTransaction(HKEY_LOCAL_MACHINE), ERROR_INVALID_HANDLE);
  EXPECT_EQ(qsRegBeginTransaction(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  HKEY base = openRoot();
  EXPECT_EQ(qsRegEndTransaction(base, TRUE), ERROR_INVALID_PARAMETER);  // none open
  ASSERT_EQ(qsRegBeginTransaction(base), ERROR_SUCCESS);
  EXPECT_EQ(qsRegBeginTransaction(base), ERROR_INVALID_PARAMETER);  // one at a time
  EXPECT_EQ(qsRegEndTransaction(base, FALSE), ERROR_SUCCESS);
  RegCloseKey(base);
}

}  // namespace
