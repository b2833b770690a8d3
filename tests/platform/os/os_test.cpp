// Path translation, the file calls over it, the kept-alive environment and
// the host name setting.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/env.h"
#include "platform/os/file.h"
#include "platform/os/host_name.h"
#include "platform/os/process.h"

namespace {

// Sets or clears an environment variable for one test and restores it after.
struct ScopedEnv {
  std::string name;
  std::string old;
  // Tells an unset variable from one set to an empty string, so the destructor knows whether to
  // unset it or set it again.
  bool had;
  ScopedEnv(const char* n, const char* value) : name(n) {
    const char* o = getenv(n);
    had = o != nullptr;
    if (had) old = o;
    if (value != nullptr) setenv(n, value, 1); else unsetenv(n);
  }
  ~ScopedEnv() {
    if (had) setenv(name.c_str(), old.c_str(), 1); else unsetenv(name.c_str());
  }
};

// The drive counts only at the start of the path and only for C, in either case: D:\x keeps its
// letter and just has its backslash turned. One slash joins the drive directory to the rest, so
// /var/qs/ with C:\TMP and /var/qs with C:TMP both give /var/qs/TMP.
TEST(OsFile, TranslatesBackslashesAndDriveC) {
  struct {
    const char* drive;  // QS_DRIVE_C, null for unset
    const char* in;
    const char* want;
  } cases[] = {
      {nullptr, "C:\\TMP", "/TMP"},
      {nullptr, "c:\\TMP\\qssnmp.x.log", "/TMP/qssnmp.x.log"},
      {"/var/qs/", "C:\\TMP", "/var/qs/TMP"},
      {"/var/qs", "C:TMP", "/var/qs/TMP"},
      {"/var/qs", "C:", "/var/qs/"},
      {"/var/qs", "/opt/v\\etc\\qsconfig", "/opt/v/etc/qsconfig"},
      {"/var/qs", "D:\\x", "D:/x"},
      {"/var/qs", "relative/C:\\x", "relative/C:/x"},
  };
  for (const auto& c : cases) {
    ScopedEnv drive("QS_DRIVE_C", c.drive);
    char out[256];
    ASSERT_EQ(1, qsNativePath(c.in, out, sizeof out)) << c.in;
    EXPECT_STREQ(c.want, out) << c.in;
  }
  // The path needs seven bytes with its null. When it does not fit, the result is 0 and an empty
  // string, not a cut path that could name another file.
  char small[4];
  EXPECT_EQ(0, qsNativePath("/a/b/c", small, sizeof small));
  EXPECT_STREQ("", small);
}

TEST(OsFile, OpenStatRenameRemoveThroughDrive) {
  // A writable array, since mkdtemp puts the real name over the X characters.
  char dir[] = "/tmp/qs_os_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  ScopedEnv drive("QS_DRIVE_C", dir);
  FILE* f = qsFopen("C:\\a.txt", "w");
  ASSERT_NE(nullptr, f);
  fputs("x", f);
  fclose(f);
  QsFileInfo info;
  ASSERT_EQ(0, qsGetFileInfo("C:\\a.txt", &info));
  EXPECT_EQ(1, info.size);
  EXPECT_EQ(0, info.isDirectory);
  EXPECT_GT(info.changed, 0);
  ASSERT_EQ(0, qsGetFileInfo("C:\\", &info));
  EXPECT_EQ(1, info.isDirectory);
  EXPECT_EQ(0, qsRename("C:\\a.txt", "C:\\b.txt"));
  struct stat st;
  EXPECT_EQ(0, stat((std::string(dir) + "/b.txt").c_str(), &st));
  EXPECT_EQ(0, qsRemove("C:\\b.txt"));
  EXPECT_NE(0, qsGetFileInfo("C:\\b.txt", &info));
  // Works only because b.txt was removed above: rmdir refuses a directory that is not empty.
  rmdir(dir);
}

TEST(OsEnv, KeepsStringsAliveAndRejectsBadInput) {
  ScopedEnv keep("QS_OS_TEST_VAR", nullptr);
  {
    char temp[64];
    strcpy(temp, "QS_OS_TEST_VAR=first");
    ASSERT_EQ(0, qsPutEnv(temp));
    memset(temp, 'x', sizeof temp - 1);  // the caller's buffer is gone
  }
  // Held across the next qsPutEnv on purpose, to show that replacing the value does not release
  // the string this points into.
  const char* first = getenv("QS_OS_TEST_VAR");
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ("first", first);
  ASSERT_EQ(0, qsPutEnv("QS_OS_TEST_VAR=second"));
  EXPECT_STREQ("second", getenv("QS_OS_TEST_VAR"));
  EXPECT_STREQ("first", first);  // an earlier getenv result is still readable
  ASSERT_EQ(0, qsPutEnv("QS_OS_TEST_VAR=first"));
  EXPECT_STREQ("first", getenv("QS_OS_TEST_VAR"));
  EXPECT_EQ(-1, qsPutEnv(nullptr));
  EXPECT_EQ(-1, qsPutEnv("NOEQUALS"));
  EXPECT_EQ(-1, qsPutEnv("=value"));
}

TEST(OsHostName, SettingOverridesAndCuts) {
  ScopedEnv host("QS_HOSTNAME", "dbhost-01.example");
  // Room for seven characters and the null, so the name is cut to "dbhost-" and the call still
  // succeeds.
  char out[8];
  ASSERT_EQ(0, qsGetHostName(out, sizeof out));
  EXPECT_STREQ("dbhost-", out);
  // Saves the value that host set. Destruction runs in reverse order, so this one puts that value
  // back first and host then restores what stood before the test.
  ScopedEnv none("QS_HOSTNAME", nullptr);
  char real[256];
  ASSERT_EQ(0, qsGetHostName(real, sizeof real));
  char want[256];
  ASSERT_EQ(0, gethostname(want, sizeof want));
  EXPECT_STREQ(want, real);
  EXPECT_EQ(-1, qsGetHostName(out, 0));
}

TEST(OsProcess, LiveGoneAndInvalidIds) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  // The child has to be reaped before the table runs: until then its id still belongs to a zombie.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  struct {
    long id;
    int gone;
  } cases[] = {{getpid(), 0}, {1, 0}, {child, 1}, {0, 1}, {-1, 1}};  // 1 lives, whoever owns it
  for (const auto& c : cases) EXPECT_EQ(c.gone, qsProcessGone(c.id)) << c.id;
}

TEST(OsProcess, ModuleBaseOfCodeAndData) {
  // Static, so that it lies in the executable's own data; a local would be on the stack, which
  // belongs to no module.
  static int data = 0;
  void* code = qsModuleBase(reinterpret_cast<const void*>(&qsProcessGone));
  EXPECT_NE(nullptr, code);
  EXPECT_EQ(code, qsModuleBase(&data));  // one executable holds both
  EXPECT_EQ(nullptr, qsModuleBase(nullptr));
}

}  // namespace
