// Several processes on one store, and writers killed in the middle.
#include <signal.h>
#include <sqlite3.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/registry/registry.h"
#include "registry/registry_test_env.h"

namespace {

// Checks that a store shared by several processes keeps whole, committed values, also when a
// writer is killed. Forked children write through the registry calls or directly through SQLite,
// while the parent waits for them or kills them and then reads the result. The parent checks
// values through the registry and the file's structure through SQLite's own integrity check.
// Children report by exit status or a pipe and leave through _exit or a signal, so they never run
// the parent's test cleanup.
class StoreProcesses : public RegistryTestEnv {
 protected:
  // Opens and closes the key for each value, so a loop of calls goes through the whole path to the
  // store each time. The first failing status is returned.
  static LONG setText(HKEY root, const char* path, const char* name, const std::string& text) {
    HKEY k = nullptr;
    LONG st = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (st != 0) return st;
    st = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
    RegCloseKey(k);
    return st;
  }
  // Asks for the size first and then reads into a string of that size. The markers in angle
  // brackets keep a missing key or value apart from empty text.
  static std::string getText(const char* path, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != 0) return "<no key>";
    DWORD size = 0;
    std::string out = "<no value>";
    if (RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size) == 0) {
      out.assign(size, '\0');
      RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&out[0]), &size);
      // The stored size counts the NUL, so "before" arrives as 7 bytes and is cut to 6.
      out.resize(strlen(out.c_str()));
    }
    RegCloseKey(k);
    return out;
  }
  std::string integrity() {
    sqlite3* db = nullptr;
    std::string result = "<cannot open>";
    if (sqlite3_open_v2(machineStore.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        // Copied into result before the finalize below, which frees the column's text.
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
  }
  // Waiting after the kill matters: once waitpid returns, the child has ended and the system has
  // released its file locks.
  static void reap(pid_t pid, bool killIt) {
    if (killIt) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

TEST_F(StoreProcesses, TwoWritersKeepEveryCommittedValue) {
  const int kWriters = 2;
  const int kValues = 150;
  ASSERT_EQ(setText(HKEY_LOCAL_MACHINE, "Software\\Shared", "start", "1"), 0);
  pid_t pids[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      // Counted and passed on as the exit status, since a test failure recorded in the child would
      // not reach the parent.
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
        if (setText(HKEY_LOCAL_MACHINE, "Software\\Shared", name.c_str(), name + "!") != 0) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Shared", 0, KEY_READ, &k), 0);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            0);
  RegCloseKey(k);
  // The starting value and 2 * 150 written ones make 301; a lost write would lower the count.
  EXPECT_EQ(values, static_cast<DWORD>(1 + kWriters * kValues));
  for (int w = 0; w < kWriters; ++w) {
    // Steps of 37 sample indexes 0, 37, 74, 111 and 148 of each writer.
    for (int i = 0; i < kValues; i += 37) {
      std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
      EXPECT_EQ(getText("Software\\Shared", name.c_str()), name + "!");
    }
  }
}

TEST_F(StoreProcesses, WriterKilledInsideATransactionChangesNothing) {
  ASSERT_EQ(setText(HKEY_LOCAL_MACHINE, "Software\\Crash", "v", "before"), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Open a transaction large enough to spill into the log, then hang.
    sqlite3* db = nullptr;
    sqlite3_open(machineStore.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    // BEGIN IMMEDIATE takes the write lock at once, and nothing commits. About 8 MB of rows cannot
    // fit in a cache of 10 pages, so SQLite has to write uncommitted pages out early.
    sqlite3_exec(db, "PRAGMA cache_size=10; BEGIN IMMEDIATE;"
                     "UPDATE reg_value SET data = CAST('after' AS BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                     " INSERT INTO reg_value(key, name, folded, type, data)"
                     " SELECT 1, 'junk' || i, 'JUNK' || i, 1, zeroblob(4000) FROM n;",
                 nullptr, nullptr, nullptr);
    char c = 1;
    // The byte tells the parent that the statements have been run, so the kill cannot come before
    // them.
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  // Without this the parent would hold a write end itself, and the read would block forever if the
  // child died early.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  reap(pid, true);

  // The unfinished update had set this to "after", so the old text shows that it was undone.
  EXPECT_EQ(getText("Software\\Crash", "v"), "before");
  EXPECT_EQ(integrity(), "ok");
  // The dead writer's lock is gone: the store takes new writes.
  EXPECT_EQ(setText(HKEY_LOCAL_MACHINE, "Software\\Crash", "v", "later"), 0);
  EXPECT_EQ(getText("Software\\Crash", "v"), "later");
}

TEST_F(StoreProcesses, WriterKilledAtAnyMomentLeavesAWholeValue) {
  ASSERT_EQ(setText(HKEY_LOCAL_MACHINE, "Software\\Crash", "big", std::string(65536, 'a')), 0);
  for (int round = 0; round < 3; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) {
        // Letters run from 'b' to 'u', never the 'a' of the first value, and the loop ends only by
        // the kill.
        setText(HKEY_LOCAL_MACHINE, "Software\\Crash", "big", std::string(65536, 'b' + i % 20));
      }
    }
    // The delay grows from 40 to 55 to 70 ms, so the kills fall at different moments.
    struct timespec pause = {0, 40000000L + round * 15000000L};
    nanosleep(&pause, nullptr);
    reap(pid, true);
    std::string v = getText("Software\\Crash", "big");
    ASSERT_EQ(v.size(), 65536u);
    // Each write repeats one letter, so a second letter would reveal a mix of two writes. Which
    // letter survives depends on timing and is not checked.
    EXPECT_EQ(v.find_first_not_of(v[0]), std::string::npos) << "round " << round;
    EXPECT_EQ(integrity(), "ok");
  }
}

}  // namespace
