// The qsreg program: export and import round trips, what the library reads
// of what it wrote, and its messages and exit statuses.
#include <sqlite3.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qsreg/child_program.h"
#include "registry/registry_test_env.h"
#include "reglib/vltrreg.h"

namespace {

class Qsreg : public RegistryTestEnv {
 protected:
  struct Run {
    int status;
    std::string out;
    std::string err;
  };

  // Runs qsreg with args (stdin empty), optionally as an ordinary user.
  Run run(const std::vector<std::string>& args, bool asNobody = false) {
    ChildProgram child = start(args, asNobody);
    int status = childWait(&child);
    return {status, slurp(dir + "/out.txt"), slurp(dir + "/err.txt")};
  }

  // Starts qsreg with args; its output goes to out.txt and err.txt in dir.
  ChildProgram start(const std::vector<std::string>& args, bool asNobody = false) {
    ChildProgram child;
    EXPECT_TRUE(childStart(QSREG_PATH, args, dir + "/out.txt", dir + "/err.txt", asNobody, &child));
    return child;
  }

  static std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(Qsreg, ExportImportRoundTripsIntoAnEmptyStore) {
  const char* srv = "HKLM\\Software\\Veltrano\\SQLHOSTS\\srv1";
  ASSERT_EQ(run({"add", srv, "/v", "HOST", "/d", "hosta"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/v", "N", "/t", "REG_DWORD", "/d", "0x2a"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/v", "Q", "/t", "REG_QWORD", "/d", "7"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/v", "M", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/v", "B", "/t", "REG_BINARY", "/d", "00ff10"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/ve", "/d", "quo\"te \\ tab\tnl\n"}).status, 0);
  ASSERT_EQ(run({"add", std::string(srv) + "\\Empty Key"}).status, 0);
  // A text stored without its NUL, and an empty value, straight through the store.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\SQLHOSTS\\srv1", 0,
                          KEY_ALL_ACCESS, &k), 0);
  ASSERT_EQ(RegSetValueExA(k, "raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), 0);
  ASSERT_EQ(RegSetValueExA(k, "none", 0, REG_NONE, nullptr, 0), 0);
  RegCloseKey(k);

  std::string first = dir + "/first.txt";
  std::string second = dir + "/second.txt";
  ASSERT_EQ(run({"export", "HKLM\\Software\\Veltrano", first}).status, 0);
  Run again = run({"export", "HKLM\\Software\\Veltrano", first});
  EXPECT_EQ(again.status, 2);  // no overwrite without /y
  EXPECT_NE(again.err.find("/y"), std::string::npos);

  std::vector<std::string> empty = freshMachineStore();
  std::vector<std::string> import = empty;
  import.insert(import.end(), {"import", first});
  ASSERT_EQ(run(import).status, 0);
  std::vector<std::string> exportAgain = empty;
  exportAgain.insert(exportAgain.end(), {"export", "HKEY_LOCAL_MACHINE\\Software\\Veltrano", second});
  ASSERT_EQ(run(exportAgain).status, 0);
  EXPECT_EQ(slurp(first), slurp(second));
  // The system's registry keeps texts as UTF-16 and its ANSI calls may
  // hand them back with a NUL: a text without one is sure only in our store.
  if (kStoreFiles) {
    EXPECT_NE(slurp(first).find("\"raw\"=hex(1):616263"), std::string::npos) << slurp(first);
  }

  // Byte for byte in the new store.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\SQLHOSTS\\srv1", 0, KEY_READ, &k), 0);
  char buf[64];
  DWORD size = sizeof buf;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExA(k, "raw", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size), 0);
  if (kStoreFiles) {
    EXPECT_EQ(size, 3u);
  }
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size), 0);
  EXPECT_STREQ(buf, "quo\"te \\ tab\tnl\n");
  RegCloseKey(k);
}

TEST_F(Qsreg, TheLibraryReadsWhatQsregWrote) {
  const char* srv = "HKLM\\Software\\Veltrano\\SQLHOSTS\\srv1";
  ASSERT_EQ(run({"add", srv, "/v", "HOST", "/d", "hosta"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/v", "SERVICE", "/d", "9088"}).status, 0);
  ASSERT_EQ(run({"add", srv, "/v", "PROTOCOL", "/d", "qssoctcp"}).status, 0);
  ASSERT_EQ(run({"add", "HKCU\\Software\\Veltrano\\Qestra\\CurrentVersion\\Environment", "/v",
                 "DBPATH", "/d", "/data"}).status, 0);
  VltrSqlHostsRecord r;
  memset(&r, 0, sizeof r);
  strcpy(r.serverName, "srv1");
  ASSERT_EQ(VltrRegSqlHostsEx(nullptr, 1, 40, 1, &r), 0);
  EXPECT_STREQ(r.host, "hosta");
  EXPECT_STREQ(r.service, "9088");
  EXPECT_STREQ(r.protocol, "qssoctcp");
  char buf[32];
  DWORD size = sizeof buf;
  ASSERT_EQ(VltrRegGetEnv(HKEY_CURRENT_USER, "DBPATH", buf, &size), 0);
  EXPECT_STREQ(buf, "/data");

  Run q = run({"query", srv, "/v", "host"});
  EXPECT_EQ(q.status, 0);
  EXPECT_NE(q.out.find("    HOST    REG_SZ    hosta"), std::string::npos) << q.out;

  ASSERT_EQ(run({"delete", srv, "/v", "HOST", "/f"}).status, 0);
  ASSERT_EQ(run({"delete", "HKLM\\Software\\Veltrano\\SQLHOSTS", "/f"}).status, 0);
  EXPECT_EQ(VltrRegSqlHostsEx(nullptr, 1, 40, 1, &r), VLTRREG_NO_KEY);
}

TEST_F(Qsreg, MessagesAndExitStatuses) {
  ASSERT_EQ(run({"add", "HKLM\\Software\\Veltrano\\Here", "/v", "v", "/d", "1"}).status, 0);
  std::string badImport = dir + "/bad.txt";
  std::ofstream(badImport) << "[HKEY_LOCAL_MACHINE\\Software\\Veltrano\\X]\n\"v\"=REG_SZ:unquoted\n";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"query", "HKLM\\Software\\Veltrano\\Nope"}, 1, "does not exist"},
      {{"query", "HKLM\\Software\\Veltrano\\Here", "/v", "other"}, 1, "does not exist"},
      {{"delete", "HKLM\\Software\\Veltrano\\Here", "/v", "other", "/f"}, 1, "does not exist"},
      {{"query", "HKXX\\Software"}, 2, "must begin with HKLM or HKCU"},
      {{"query", "HKLM\\a\\\\b"}, 2, "bad key path"},
      {{"add", "HKLM\\Software\\Veltrano\\Here", "/v", "n", "/t", "REG_DWORD", "/d", "lots"}, 2, "does not fit"},
      {{"add", "HKLM\\Software\\Veltrano\\Here", "/t", "REG_WORD"}, 2, "unknown value type"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"delete", "HKLM\\Software\\Veltrano\\Here"}, 2, "without /f"},
      {{"import", badImport}, 2, "bad.txt:2"},
      {{"import", dir + "/missing.txt"}, 2, "cannot read"},
      {{"--machine", "faraway", "query", "HKLM\\Software"}, 4, "faraway"},
      {{"--machine", "faraway", "query", "HKCU\\Software"}, 2, "HKEY_LOCAL_MACHINE"},
      // Store files are ours only: where the registry is the system's, naming one is a mistake.
      {{"--store", dir + "/no/such/dir/x.db", "query", "HKLM\\Software"}, kStoreFiles ? 1 : 2,
       kStoreFiles ? "no/such/dir/x.db" : "--store"},
  };
  for (const auto& c : cases) {
    Run r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Nothing of the bad import was written.
  EXPECT_EQ(run({"query", "HKLM\\Software\\Veltrano\\X"}).status, 1);
}

// 1 while another connection holds the store's write lock.
bool writeLocked(const std::string& store) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  bool locked = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return locked;
}

bool keyExists(HKEY root, const char* path) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// An import killed part-way keeps nothing: the machine store's part of the
// file is written, then the import waits for the user store, which the test
// holds, and is killed there.
TEST_F(Qsreg, ImportKilledPartWayLeavesTheStoreAsItWas) {
  if (!kStoreFiles) GTEST_SKIP() << "an import into the system's registry is not one transaction";
  ASSERT_EQ(run({"add", "HKLM\\Software\\Veltrano\\Kept", "/v", "v", "/d", "1"}).status, 0);
  ASSERT_EQ(run({"add", "HKCU\\Software\\Veltrano\\Kept", "/v", "v", "/d", "1"}).status, 0);
  std::string file = dir + "/import.txt";
  {
    std::ofstream out(file);
    out << "# qsreg export 1\n";
    for (int i = 0; i < 20; ++i)
      out << "\n[HKEY_LOCAL_MACHINE\\Software\\Veltrano\\Imported\\K" << i << "]\n\"v\"=REG_SZ:\"" << i << "\"\n";
    out << "\n[HKEY_CURRENT_USER\\Software\\Veltrano\\Imported]\n\"v\"=REG_SZ:\"user\"\n";
  }

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(userStore.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ChildProgram import = start({"import", file});
  // Until the import holds the machine store's write lock (or, had it no
  // transaction, its first key shows), then long enough to write the rest.
  for (int i = 0; i < 500 && !writeLocked(machineStore) && !keyExists(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\Imported");
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  childKill(&import);
  EXPECT_EQ(childWait(&import), -1) << "the import did not wait for the user store";
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\Imported"));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Veltrano\\Imported"));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\Kept"));
  // The same file, left to finish, is written whole.
  Run again = run({"import", file});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\Imported\\K19"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Veltrano\\Imported"));
}

// A change the store refuses part-way (a key name too long for it) undoes
// what the import wrote before it.
TEST_F(Qsreg, ImportFailingPartWayWritesNothing) {
  ASSERT_EQ(run({"add", "HKLM\\Software\\Veltrano\\Kept", "/v", "v", "/d", "1"}).status, 0);
  std::string file = dir + "/import.txt";
  std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\Software\\Veltrano\\Kept]\n\"v\"=REG_SZ:\"2\"\n"
                      << "[HKEY_LOCAL_MACHINE\\Software\\Veltrano\\First]\n\"v\"=REG_SZ:\"1\"\n"
                      << "[HKEY_LOCAL_MACHINE\\Software\\Veltrano\\" << std::string(300, 'x') << "]\n";
  Run r = run({"import", file});
  EXPECT_NE(r.status, 0);
  if (!kStoreFiles) GTEST_SKIP() << "an import into the system's registry is not one transaction";
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Veltrano\\First"));
  Run q = run({"query", "HKLM\\Software\\Veltrano\\Kept", "/v", "v"});
  EXPECT_NE(q.out.find("REG_SZ    1"), std::string::npos) << q.out;
}

TEST_F(Qsreg, UnwritableStoreIsRefusedClearly) {
  ASSERT_EQ(run({"add", "HKLM\\Software\\Veltrano\\Here", "/v", "v", "/d", "1"}).status, 0);
  denyWrites("Software\\Veltrano\\Here");
  Run w = run({"add", "HKLM\\Software\\Veltrano\\Here", "/v", "v", "/d", "2"}, true);
  EXPECT_EQ(w.status, 3) << w.err;
  EXPECT_NE(w.err.find("cannot be written"), std::string::npos) << w.err;
  Run q = run({"query", "HKLM\\Software\\Veltrano\\Here", "/v", "v"}, true);
  EXPECT_EQ(q.status, 0) << q.err;
  EXPECT_NE(q.out.find("REG_SZ    1"), std::string::npos) << q.out;
}

}  // namespace
