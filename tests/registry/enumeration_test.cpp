// Subkey enumeration step by step: a walk that asks for index after index
// continues from the item it gave last, and gives what counting from the
// first item gives, also across a retry with a larger buffer, a change of
// the subkeys between steps, a jump to another index, and the same SQL
// statement used by two handles at once.
#include <string.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "registry/registry_test_env.h"

namespace {

class EnumerationTest : public RegistryTestEnv {
 protected:
  HKEY parent = nullptr;

  void SetUp() override {
    RegistryTestEnv::SetUp();
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                              nullptr),
              ERROR_SUCCESS);
    // Creation order differs from the case-insensitive name order.
    for (const char* n : {"delta", "Alpha", "charlie", "Bravo", "echo"}) add(n);
  }
  void TearDown() override {
    RegCloseKey(parent);
    RegistryTestEnv::TearDown();
  }

  void add(const char* name) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
  }

  // The item at index on a handle of its own, which has no walk behind it.
  std::string fresh(DWORD index) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum", 0, KEY_READ, &k), ERROR_SUCCESS);
    std::string name = at(k, index);
    RegCloseKey(k);
    return name;
  }

  static std::string at(HKEY k, DWORD index, LONG* status = nullptr) {
    char name[64];
    DWORD len = sizeof name;
    LONG st = RegEnumKeyExA(k, index, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (status != nullptr) *status = st;
    return st == ERROR_SUCCESS ? std::string(name, len) : std::string("<" + std::to_string(st) + ">");
  }
};

TEST_F(EnumerationTest, AWalkGivesTheNameOrderAndEndsWithNoMoreItems) {
  std::vector<std::string> walk;
  LONG st = ERROR_SUCCESS;
  for (DWORD i = 0; i < 10; ++i) {
    std::string name = at(parent, i, &st);
    if (st != ERROR_SUCCESS) break;
    walk.push_back(name);
  }
  EXPECT_EQ(st, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(walk, (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo"}));
  // Past the end stays past the end; a new walk starts again from the first.
  EXPECT_EQ(at(parent, 5, &st), "<259>");
  EXPECT_EQ(at(parent, 0), "Alpha");
  EXPECT_EQ(at(parent, 1), "Bravo");
}

TEST_F(EnumerationTest, StepsAgreeWithCountingFromTheFirstItem) {
  struct Step {
    const char* what;
    DWORD index;
    const char* addBefore;  // a subkey created just before the step
  } steps[] = {
      {"first", 0, nullptr},    {"next", 1, nullptr},         {"same again", 1, nullptr},
      {"next", 2, nullptr},     {"after a change", 3, "Able"}, {"next", 4, nullptr},
      {"jump back", 1, nullptr}, {"jump ahead", 4, nullptr},   {"next", 5, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(s.index));
    if (s.addBefore != nullptr) add(s.addBefore);
    EXPECT_EQ(at(parent, s.index), fresh(s.index));
  }
}

TEST_F(EnumerationTest, ARetryWithALargerBufferGivesTheSameItem) {
  ASSERT_EQ(at(parent, 0), "Alpha");
  char tiny[3];
  DWORD len = sizeof tiny;
  EXPECT_EQ(RegEnumKeyExA(parent, 1, tiny, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(at(parent, 1), "Bravo");
  EXPECT_EQ(at(parent, 2), "charlie");
}

TEST_F(EnumerationTest, TwoHandlesWalkTheSameKeyIndependently) {
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyExA(parent, "", 0, KEY_READ, &other), ERROR_SUCCESS);
  std::vector<std::string> a, b;
  for (DWORD i = 0; i < 5; ++i) {
    a.push_back(at(parent, i));
    b.push_back(at(other, 4 - i));  // the other walk goes backwards
  }
  EXPECT_EQ(a, (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo"}));
  EXPECT_EQ(b, (std::vector<std::string>{"echo", "delta", "charlie", "Bravo", "Alpha"}));
  RegCloseKey(other);
}

}  // namespace
