// Keys and values of one store: names, order, sizes and statuses.
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "registry/registry_test_env.h"

namespace {

// Runs the registry calls against fresh store files and compares statuses, names, order, sizes and
// data with fixed expectations. The helpers keep each test short: create makes or opens a key,
// setText stores text, and subkeys and values walk a key by index until the status reports the
// end. A handle from create belongs to the test, which closes it itself. Tests that need another
// store change QS_REGISTRY midway, which works because a predefined root opens its store afresh
// when it is used.
class RegistryKeys : public RegistryTestEnv {
 protected:
  HKEY create(HKEY root, const char* path) {
    HKEY k = nullptr;
    DWORD disp = 0;
    // A writable array, because the class parameter of this call is a non-const string.
    char cls[] = "test class";
    // Only EXPECT fits here: ASSERT returns without a value, which a function returning HKEY
    // cannot do. After a failure the test therefore goes on with whatever k holds.
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &k, &disp),
              0);
    return k;
  }
  // The size counts the closing NUL, so "hello" is stored as 6 bytes. The tests rely on that NUL
  // when they compare a read buffer as a C string.
  static LONG setText(HKEY k, const char* name, const char* text) {
    return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text) + 1));
  }
  static std::vector<std::string> subkeys(HKEY k) {
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Set again on each turn, since the call takes the buffer's capacity here and overwrites it
      // with the name's length.
      DWORD len = sizeof name;
      LONG st = RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
      // Any failure ends the walk, so an unexpected status is recorded once instead of looping
      // forever.
      if (st != 0) {
        EXPECT_EQ(st, ERROR_NO_MORE_ITEMS);
        break;
      }
      // The length handed back leaves out the NUL, although the capacity passed in had to include
      // room for it.
      EXPECT_EQ(len, strlen(name));
      out.push_back(name);
    }
    return out;
  }
  // Gives each value as "name=data" in enumeration order. The data is appended as a C string, so
  // this suits only keys whose values are NUL-terminated text of at most 256 bytes.
  static std::vector<std::string> values(HKEY k) {
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD len = sizeof name;
      char data[256];
      DWORD size = sizeof data;
      DWORD type = 0;
      LONG st = RegEnumValueA(k, i, name, &len, nullptr, &type, reinterpret_cast<LPBYTE>(data),
                              &size);
      if (st != 0) {
        EXPECT_EQ(st, ERROR_NO_MORE_ITEMS);
        break;
      }
      out.push_back(std::string(name) + "=" + data);
    }
    return out;
  }
};

TEST_F(RegistryKeys, NamesIgnoreCaseKeepCaseAndEnumerateInOrder) {
  HKEY k = create(HKEY_LOCAL_MACHINE, "Software\\Test");
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "_under"}) {
    HKEY sub = create(k, name);
    RegCloseKey(sub);
  }
  // Opening with another case finds the same key and keeps the first case.
  HKEY again = create(k, "BETA");
  RegCloseKey(again);
  // The place of "_under" shows that names compare in upper case: '_' sorts after 'Z' but before
  // 'a', so comparing in lower case would put it first. "Alpha" comes before "ALPHA2" because it
  // is a prefix of it.
  EXPECT_EQ(subkeys(k), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma", "_under"}));

  ASSERT_EQ(setText(k, "Zeta", "1"), 0);
  ASSERT_EQ(setText(k, "alpha", "2"), 0);
  ASSERT_EQ(setText(k, "Mid", "3"), 0);
  ASSERT_EQ(setText(k, "ZETA", "4"), 0);  // replaced in place, first name kept
  // Values keep the order in which they were first set, unlike subkeys; sorted by name, "alpha"
  // would lead. Setting "ZETA" changed the data of "Zeta" but neither its place nor its spelling.
  EXPECT_EQ(values(k), (std::vector<std::string>{"Zeta=4", "alpha=2", "Mid=3"}));

  HKEY opened = nullptr;
  // One trailing backslash is accepted, while Statuses expects a leading or doubled one to be
  // refused.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\test\\", 0, KEY_READ, &opened), 0);
  char buf[8];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(opened, "mid", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), 0);
  EXPECT_STREQ(buf, "3");
  RegCloseKey(opened);
  RegCloseKey(k);
}

TEST_F(RegistryKeys, TextKeepsItsNulAndSizeQueriesReportIt) {
  HKEY k = create(HKEY_CURRENT_USER, "Software\\Sizes");
  ASSERT_EQ(setText(k, "v", "hello"), 0);
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the call succeeds and reports the size needed: five letters and the NUL
  // make 6.
  EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);

  char small[4] = "xyz";
  size = sizeof small;
  // Four bytes cannot hold six, so the call fails but still reports the full size, which lets a
  // caller allocate and try again.
  EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);

  DWORD dword = 0x01020304;
  ASSERT_EQ(RegSetValueExA(k, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4), 0);
  DWORD back = 0;
  size = sizeof back;
  EXPECT_EQ(RegQueryValueExA(k, "n", nullptr, &type, reinterpret_cast<LPBYTE>(&back), &size), 0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(back, dword);

  // Each start value differs from the expected result, so an output the call leaves untouched
  // fails its check.
  DWORD subkeys = 9, maxSub = 9, values = 0, maxName = 0, maxData = 0;
  EXPECT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            0);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(maxSub, 0u);
  EXPECT_EQ(values, 2u);
  // The longest name is counted without a NUL ("v" or "n", so 1), but the longest data is counted
  // with it: 6 bytes of text against 4 for the number.
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 6u);
  RegCloseKey(k);
}

TEST_F(RegistryKeys, Statuses) {
  HKEY k = create(HKEY_LOCAL_MACHINE, "Software\\St");
  HKEY child = create(k, "child");
  RegCloseKey(child);
  HKEY readOnly = nullptr;
  // A null path opens the same key again, here giving a second handle with fewer rights than k.
  ASSERT_EQ(RegOpenKeyExA(k, nullptr, 0, KEY_READ, &readOnly), 0);
  // This handle stays open while its key is deleted, so that the table can use a handle whose key
  // is gone.
  HKEY doomed = create(k, "doomed");
  ASSERT_EQ(RegDeleteKeyA(k, "doomed"), 0);

  char buf[16];
  DWORD size = sizeof buf;
  DWORD len = sizeof buf;
  HKEY out = nullptr;
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  // The calls run in the order listed while the table is being built; the loop below only compares
  // results. Rows depend on the setup above: with "doomed" deleted, "child" is the only subkey, so
  // index 1 is already past the end, and "child" is also what keeps "Software\\St" from being
  // deleted.
  const struct {
    const char* what;
    LONG got;
    LONG want;
  } cases[] = {
      {"missing key", RegOpenKeyExA(k, "nope", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND},
      {"missing value", RegQueryValueExA(k, "nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND},
      {"delete missing value", RegDeleteValueA(k, "nope"), ERROR_FILE_NOT_FOUND},
      {"delete missing key", RegDeleteKeyA(k, "nope"), ERROR_FILE_NOT_FOUND},
      {"key with subkeys", RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\St"), ERROR_ACCESS_DENIED},
      {"write on read handle", setText(readOnly, "x", "y"), ERROR_ACCESS_DENIED},
      {"create below read handle", RegCreateKeyExA(readOnly, "new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_ACCESS_DENIED},
      {"made-up handle", RegQueryValueExA(bogus, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE},
      {"deleted key", setText(doomed, "x", "y"), ERROR_BADKEY},
      {"null result", RegOpenKeyExA(k, "child", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
      {"empty path part", RegOpenKeyExA(k, "a\\\\b", 0, KEY_READ, &out), ERROR_INVALID_PARAMETER},
      {"leading backslash", RegOpenKeyExA(k, "\\child", 0, KEY_READ, &out), ERROR_INVALID_PARAMETER},
      {"delete empty path", RegDeleteTreeA(k, ""), ERROR_INVALID_PARAMETER},
      {"buffer without size", RegQueryValueExA(k, "x", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), nullptr), ERROR_INVALID_PARAMETER},
      {"enum past end", RegEnumKeyExA(k, 1, buf, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS},
      {"no such machine", RegConnectRegistryA("elsewhere", HKEY_LOCAL_MACHINE, &out), RPC_S_SERVER_UNAVAILABLE},
      {"remote user root", RegConnectRegistryA("elsewhere", HKEY_CURRENT_USER, &out), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  char tiny[3];
  len = sizeof tiny;
  // "child" needs 6 bytes with its NUL and only 3 are offered, so the status differs from that of
  // an index past the end.
  EXPECT_EQ(RegEnumKeyExA(k, 0, tiny, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // A handle to a deleted key must still be closed, and that succeeds once; after it the handle
  // itself is invalid.
  EXPECT_EQ(RegCloseKey(doomed), 0);
  EXPECT_EQ(RegCloseKey(doomed), ERROR_INVALID_HANDLE);
  RegCloseKey(readOnly);
  RegCloseKey(k);
}

TEST_F(RegistryKeys, DeleteTreeTakesEverythingBelow) {
  HKEY k = create(HKEY_LOCAL_MACHINE, "Software\\Tree\\a\\b\\c");
  ASSERT_EQ(setText(k, "deep", "1"), 0);
  RegCloseKey(k);
  HKEY sibling = create(HKEY_LOCAL_MACHINE, "Software\\Keep");
  RegCloseKey(sibling);
  // The key has three levels below it and a value at the bottom, so the delete has to descend.
  // "Keep" lies beside it to show that nothing outside the named key goes.
  ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Tree"), 0);
  HKEY out = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tree", 0, KEY_READ, &out),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Keep", 0, KEY_READ, &out), 0);
  RegCloseKey(out);
}

TEST_F(RegistryKeys, UserStoreIsPrivateAndMachineRootsAreSeparate) {
  HKEY k = create(HKEY_CURRENT_USER, "Software\\Mine");
  RegCloseKey(k);
  struct stat st;
  ASSERT_EQ(stat(userStore.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The fixture creates only "home", so this directory and its mode come from the library's first
  // write to the user store.
  ASSERT_EQ(stat((dir + "/home/.qssnmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  HKEY out = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mine", 0, KEY_READ, &out),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeys, OtherMachinesComeFromTheirStoreFiles) {
  // Build "far"'s store by pointing the machine store at its file.
  setenv("QS_REGISTRY", (machinesDir + "/far.db").c_str(), 1);
  HKEY k = create(HKEY_LOCAL_MACHINE, "Software\\Where");
  ASSERT_EQ(setText(k, "is", "far"), 0);
  RegCloseKey(k);
  setenv("QS_REGISTRY", machineStore.c_str(), 1);
  // The same key and value name now get other data, so the text read back tells which store
  // answered.
  k = create(HKEY_LOCAL_MACHINE, "Software\\Where");
  ASSERT_EQ(setText(k, "is", "here"), 0);
  RegCloseKey(k);

  char host[256];
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  const struct {
    const char* machine;
    const char* want;
  } cases[] = {{"far", "far"}, {"\\\\FAR", "far"}, {"", "here"}, {nullptr, "here"}, {host, "here"}};
  // Case and leading backslashes do not matter in a machine name. An empty or null name, or this
  // host's own, means the local store.
  for (const auto& c : cases) {
    HKEY root = nullptr;
    ASSERT_EQ(RegConnectRegistryA(c.machine, HKEY_LOCAL_MACHINE, &root), 0) << c.machine;
    HKEY where = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root, "Software\\Where", 0, KEY_READ, &where), 0);
    char buf[16];
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(where, "is", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), 0);
    EXPECT_STREQ(buf, c.want) << (c.machine ? c.machine : "(null)");
    RegCloseKey(where);
    RegCloseKey(root);
  }
  HKEY root = nullptr;
  // Joined to the machines directory unchecked, this name would lead to the existing machine.db,
  // so success would mean that a name can act as a path.
  EXPECT_EQ(RegConnectRegistryA("../machine", HKEY_LOCAL_MACHINE, &root), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(RegistryKeys, UnusableStoresFailWithAStatus) {
  // A store below a file cannot be created.
  std::string blocker = dir + "/plain";
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not a store", f);
  fclose(f);
  setenv("QS_REGISTRY", (blocker + "/sub/machine.db").c_str(), 1);
  HKEY out = nullptr;
  testing::internal::CaptureStderr();
  // The open fails with an ordinary "not found" status, so the message on stderr is what tells the
  // user which store was at fault.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(blocker + "/sub/machine.db"), std::string::npos) << said;

  // A file that is not a store.
  setenv("QS_REGISTRY", blocker.c_str(), 1);
  testing::internal::CaptureStderr();
  // An existing file with the wrong content gives a different status from a store that cannot be
  // created.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &out), 1015);
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(blocker), std::string::npos) << said;
}

TEST_F(RegistryKeys, ReadOnlyStoreReadsButRefusesWrites) {
  HKEY k = create(HKEY_LOCAL_MACHINE, "Software\\Fixed");
  ASSERT_EQ(setText(k, "v", "1"), 0);
  RegCloseKey(k);
  chmod(machineStore.c_str(), 0444);
  // Root writes any file: check as an ordinary user in a child.
  chmod(dir.c_str(), 0755);
  // mkdtemp makes the directory with mode 0700, so it had to be opened up before a child under
  // another account could reach the store.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after giving up the root user the process may no longer change
    // it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    // Test macros in the child would record failures only in its own memory, so each failed check
    // sets a bit of the exit status: 5 would mean checks 1 and 4.
    int failed = 0;
    HKEY out = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Fixed", 0, KEY_READ, &out) != 0) failed |= 1;
    char buf[4];
    DWORD size = sizeof buf;
    if (RegQueryValueExA(out, "v", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size) != 0 ||
        strcmp(buf, "1") != 0) {
      failed |= 2;
    }
    RegCloseKey(out);
    // Asking for write access is refused at the open itself, not at the first write.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Fixed", 0, KEY_ALL_ACCESS, &out) !=
        ERROR_ACCESS_DENIED) {
      failed |= 4;
    }
    if (setText(HKEY_LOCAL_MACHINE, "v", "2") != ERROR_ACCESS_DENIED) failed |= 8;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod(machineStore.c_str(), 0644);
}

}  // namespace
