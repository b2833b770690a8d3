// The os layer's Windows calls: native paths, file identity and versions,
// the log's plain-file open, rename over an existing file, whether a stream
// is a terminal, process liveness and module bases.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <filesystem>
#include <string>

#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/stream.h"

namespace {

// A fresh directory under the temp directory, removed with what it holds.
struct TempDir {
  std::string path;
  TempDir() {
    path = (std::filesystem::temp_directory_path() / ("qsos" + std::to_string(GetCurrentProcessId()))).string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const char* name) const { return path + "\\" + name; }
};

void writeFile(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs(text, f);
  fclose(f);
}

TEST(OsWin32, AbsolutePaths) {
  struct {
    const char* path;
    int absolute;
  } cases[] = {{"C:\\qs\\data", 1}, {"c:/qs", 1}, {"\\\\host\\share", 1}, {"C:relative", 0},
               {"data\\qs", 0},     {"", 0},      {"\\qs", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.absolute, qsIsAbsolutePath(c.path)) << c.path;
  char out[8];
  EXPECT_EQ(1, qsNativePath("C:\\TMP", out, sizeof out));  // taken as it is
  EXPECT_STREQ("C:\\TMP", out);
  EXPECT_EQ(0, qsNativePath("C:\\TMP\\longer", out, sizeof out));
}

TEST(OsWin32, IdentityTellsTheFileAndItsVersion) {
  TempDir dir;
  std::string a = dir.file("a.db"), b = dir.file("b.db");
  writeFile(a, "one");
  writeFile(b, "one");
  QsFileIdentity first, again, other;
  ASSERT_EQ(0, qsGetFileIdentity(a.c_str(), 0, &first));
  EXPECT_EQ(1, first.isRegular);
  EXPECT_EQ(0, first.isLink);
  EXPECT_EQ(3, first.size);
  ASSERT_EQ(0, qsGetFileIdentity(a.c_str(), 1, &again));
  EXPECT_EQ(1, qsSameFileVersion(&first, &again));
  ASSERT_EQ(0, qsGetFileIdentity(b.c_str(), 0, &other));
  EXPECT_EQ(0, qsSameFileVersion(&first, &other));  // same content, another file
  // b renamed over a: the name now leads to another file.
  ASSERT_EQ(0, qsRename(b.c_str(), a.c_str()));
  ASSERT_EQ(0, qsGetFileIdentity(a.c_str(), 0, &again));
  EXPECT_EQ(0, qsSameFileVersion(&first, &again));
  QsFileIdentity none;
  EXPECT_EQ(-1, qsGetFileIdentity(dir.file("missing").c_str(), 0, &none));
  EXPECT_EQ(ENOENT, errno);
  QsFileIdentity folder;
  ASSERT_EQ(0, qsGetFileIdentity(dir.path.c_str(), 0, &folder));
  EXPECT_EQ(0, folder.isRegular);
}

TEST(OsWin32, PlainFileOpenTruncatesAndRefusesADirectory) {
  TempDir dir;
  std::string log = dir.file("qssnmp.log");
  writeFile(log, "old text");
  const char* why = nullptr;
  FILE* f = qsOpenPlainFileForWrite(log.c_str(), &why);
  ASSERT_NE(nullptr, f) << (why != nullptr ? why : "");
  EXPECT_EQ(0, qsStreamSize(f));  // truncated
  fputs("line\n", f);
  fflush(f);
  EXPECT_EQ(5, qsStreamSize(f));  // binary: no carriage return added
  fclose(f);
  why = nullptr;
  EXPECT_EQ(nullptr, qsOpenPlainFileForWrite(dir.path.c_str(), &why));
  EXPECT_NE(nullptr, why);
}

// The C library calls every character device a tty, NUL among them; only a
// console is a terminal that can be asked.
TEST(OsWin32, NeitherTheNullDeviceNorAFileIsATerminal) {
  TempDir dir;
  std::string path = dir.file("plain.txt");
  writeFile(path, "x");
  for (const char* name : {"NUL", path.c_str()}) {
    FILE* f = fopen(name, "rb");
    ASSERT_NE(nullptr, f) << name;
    EXPECT_EQ(0, qsStreamIsTerminal(f)) << name;
    fclose(f);
  }
  EXPECT_EQ(0, qsStreamIsTerminal(nullptr));
}

TEST(OsWin32, ProcessesAndModules) {
  EXPECT_EQ(0, qsProcessGone(static_cast<long>(GetCurrentProcessId())));
  EXPECT_EQ(1, qsProcessGone(0));
  // A child that has ended is gone, though its id was given out.
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  char command[] = "cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  EXPECT_EQ(1, qsProcessGone(static_cast<long>(pi.dwProcessId)));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  static int data = 0;
  EXPECT_EQ(static_cast<void*>(GetModuleHandleA(nullptr)), qsModuleBase(&data));
  EXPECT_EQ(nullptr, qsModuleBase(nullptr));
}

}  // namespace
