// Named file mappings: Windows error numbers and the lifetime of names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fmap/fmap.h"

namespace {

// Each test works under a prefix built from its own name and the process id, so concurrent runs do
// not share names. The prefix travels through the environment and must be set before a test's
// first mapping call.
class Fmap : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = "fmap" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(getpid());
    setenv("QS_IPC_PREFIX", prefix.c_str(), 1);
  }
  void TearDown() override {
    // shm_unlink wants a leading slash and no /dev/shm. Its result is ignored because a test may
    // have removed the name already. A test that uses a name other than A or B must add it here.
    for (const char* n : {"A", "B"}) shm_unlink(("/" + prefix + "." + n).c_str());
    unsetenv("QS_IPC_PREFIX");
  }
  // Looks for the file itself rather than opening a mapping, so the check does not depend on the
  // calls under test and holds no handle.
  bool named(const char* name) { return access(("/dev/shm/" + prefix + "." + name).c_str(), F_OK) == 0; }
  std::string prefix;
};

HANDLE create(const char* name, DWORD size) {
  return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
}

TEST_F(Fmap, OpenAndCreateReportWindowsErrors) {
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "A"), nullptr);
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE first = create("A", 8192);
  ASSERT_NE(first, nullptr);
  // The failed open above left ERROR_FILE_NOT_FOUND, so a successful create has to reset the
  // error, not just leave it alone.
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // A second create opens the same mapping, keeps its size and says so.
  HANDLE again = create("A", 65536);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(FileMappingSize(again), 8192u);
  // Length 0 maps from the offset to the end, here all 8192 bytes.
  char* a = static_cast<char*>(MapViewOfFileEx(first, FILE_MAP_ALL_ACCESS, 0, 0, 0, nullptr));
  char* b = static_cast<char*>(MapViewOfFileEx(again, FILE_MAP_READ, 0, 0, 0, nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::strcpy(a, "shared");
  EXPECT_STREQ(b, "shared");

  // A handle opened for reading gives no writable view.
  HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, "A");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(MapViewOfFileEx(reader, FILE_MAP_WRITE, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // The view spans two 4096-byte pages, so this address is page-aligned and mapped, yet still
  // refused because only the base identifies a view.
  EXPECT_FALSE(UnmapViewOfFile(a + 4096)) << "not the start of a view";
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_TRUE(UnmapViewOfFile(b));
  EXPECT_FALSE(UnmapViewOfFile(a)) << "already unmapped";
  for (HANDLE h : {reader, again, first}) EXPECT_TRUE(CloseFileMapping(h));
  EXPECT_FALSE(CloseFileMapping(first));
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Fmap, ViewAtAnOccupiedAddressFailsAndLeavesItAlone) {
  HANDLE h = create("A", 8192);
  ASSERT_NE(h, nullptr);
  void* mine = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mine, MAP_FAILED);
  // The marker sits in the second page, which both attempts below would cover. If a view replaced
  // that page, the byte would no longer read 'x'.
  static_cast<char*>(mine)[4096] = 'x';
  // Overlapping only the second page of what is there is refused too.
  char* overlap = static_cast<char*>(mine) + 4096;
  // At mine the view would cover both pages. At overlap it would run from mine + 4096 to mine +
  // 12288, so only its first half collides.
  for (void* at : {mine, static_cast<void*>(overlap)}) {
    EXPECT_EQ(MapViewOfFileEx(h, FILE_MAP_ALL_ACCESS, 0, 0, 0, at), nullptr);
    EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  }
  EXPECT_EQ(overlap[0], 'x');
  EXPECT_EQ(MapViewOfFileEx(h, FILE_MAP_ALL_ACCESS, 0, 0, 0, static_cast<char*>(mine) + 1), nullptr)
      << "an address off a page boundary";
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  munmap(mine, 8192);
  CloseFileMapping(h);
}

TEST_F(Fmap, TheCreatingHandleTakesTheNameWithIt) {
  HANDLE creator = create("A", 8192);
  ASSERT_NE(creator, nullptr);
  char* view = static_cast<char*>(MapViewOfFileEx(creator, FILE_MAP_ALL_ACCESS, 0, 0, 0, nullptr));
  ASSERT_NE(view, nullptr);
  // An opener closing leaves the name; the creator closing removes it.
  HANDLE opener = OpenFileMappingA(FILE_MAP_READ, FALSE, "A");
  ASSERT_NE(opener, nullptr);
  char* seen = static_cast<char*>(MapViewOfFileEx(opener, FILE_MAP_READ, 0, 0, 0, nullptr));
  ASSERT_NE(seen, nullptr);
  // The view made through this handle stays mapped and is read again below, after the creator has
  // closed too.
  CloseFileMapping(opener);
  EXPECT_TRUE(named("A"));
  CloseFileMapping(creator);
  EXPECT_FALSE(named("A"));
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "A"), nullptr);
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Views outlive every handle.
  view[0] = 'v';
  // The byte was written through the creator's view, so both views still share memory although the
  // name and the handles are gone.
  EXPECT_EQ(seen[0], 'v');
  UnmapViewOfFile(view);
  UnmapViewOfFile(seen);
  // A new mapping under the name is a new one, not the old memory.
  HANDLE fresh = create("A", 8192);
  ASSERT_NE(fresh, nullptr);
  // ERROR_ALREADY_EXISTS here would mean the old name had survived.
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseFileMapping(fresh);
}

TEST_F(Fmap, RemovesALeftoverOfAProcessThatDied) {
  pid_t child = fork();
  // _exit skips exit handlers and static destructors, so nothing in the child tidies up the
  // mapping. The exit code tells the parent whether the create worked.
  if (child == 0) _exit(create("B", 8192) != nullptr ? 0 : 1);  // dies without closing
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A raw status of 0 means a normal exit with code 0; death by a signal would give another value.
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(named("B"));
  EXPECT_TRUE(RemoveFileMappingA("B"));
  EXPECT_FALSE(named("B"));
  EXPECT_FALSE(RemoveFileMappingA("B"));
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Fmap, RefusesWhatItCannotOffer) {
  // Its address merely serves as a handle value other than INVALID_HANDLE_VALUE.
  char file = 0;
  struct {
    HANDLE file;
    DWORD protect, sizeHigh, sizeLow;
    const char* name;
  } cases[] = {{reinterpret_cast<HANDLE>(&file), PAGE_READWRITE, 0, 8192, "A"},  // a file's own mapping
               {INVALID_HANDLE_VALUE, PAGE_READWRITE, 1, 0, "A"},                 // beyond 4 GiB
               {INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, 0, "A"},
               {INVALID_HANDLE_VALUE, 0x40, 0, 8192, "A"}};
  // Every row asks for the same name. The size is sizeHigh * 2^32 + sizeLow, so the second row
  // wants 4294967296 bytes and the third wants none.
  for (const auto& c : cases) {
    EXPECT_EQ(CreateFileMappingA(c.file, nullptr, c.protect, c.sizeHigh, c.sizeLow, c.name), nullptr);
    EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A refused create must not leave a name behind, or the create below would open it instead of
  // starting afresh.
  EXPECT_FALSE(named("A"));
  HANDLE h = create("A", 8192);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MapViewOfFileEx(h, FILE_MAP_READ, 0, 100, 0, nullptr), nullptr) << "offset off a page";
  // One byte more than the 8192 the mapping holds.
  EXPECT_EQ(MapViewOfFileEx(h, FILE_MAP_READ, 0, 0, 8193, nullptr), nullptr) << "past the end";
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MapViewOfFileEx(nullptr, FILE_MAP_READ, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(FileMappingLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseFileMapping(h);
}

}  // namespace
