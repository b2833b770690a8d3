// Catalogue lookup: the file format, the fallback text, and formats that do
// not fit their arguments.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "platform/msgcat/msgcat.h"
#include "support/test_env.h"

namespace {

// Runs message lookups against a catalogue in a temporary directory that VELTRANODIR points to for
// the length of one test. SetUp makes the directory and its msg subdirectory but no catalogue, so
// a test that has not yet called write sees the missing-file case. Each write replaces the whole
// file, and the lookups after it are expected to see the new text. TearDown removes the tree and
// puts the variable back.
class MsgCat : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qsTestMakeTempDir("qs_msgcat_test_");
    ASSERT_FALSE(dir_.empty());
    const char* old = getenv("VELTRANODIR");
    hadOld_ = old != nullptr;
    // Copied into a string, because the pointer from getenv may go stale once the variable is set
    // below.
    if (hadOld_) old_ = old;
    qsTestSetEnv("VELTRANODIR", dir_.c_str());
    std::filesystem::create_directory(dir_ + "/msg");
  }
  void TearDown() override {
    qsTestRemoveTree(dir_);
    qsTestSetEnv("VELTRANODIR", hadOld_ ? old_.c_str() : nullptr);
  }
  std::string catalog() const { return dir_ + "/msg/qestra.msg"; }
  // The bytes exactly as given: no line ends are translated.
  void write(const char* text) {
    FILE* f = fopen(catalog().c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs(text, f);
    fclose(f);
  }
  std::string dir_, old_;
  bool hadOld_ = false;
};

TEST_F(MsgCat, ReadsEntriesWithEscapes) {
  // The literal's doubled backslashes are single ones in the file. Entry 1531 ends in CR LF and
  // appears twice: the text expected below has no CR, comes from the first copy, and keeps the
  // backslash of the unknown escape \q.
  write("# comment\n"
        "\n"
        "1502\tNo template %s (%d).\\n\n"
        "1531\ta\\tb \\\\ c \\q\r\n"
        "1531\tsecond copy\n"
        "1783\tlast line without end");
  char out[128];
  EXPECT_EQ(1, qsMsgText(1531, out, sizeof out));
  EXPECT_STREQ("a\tb \\ c \\q", out);
  EXPECT_EQ(1, qsMsgText(1783, out, sizeof out));
  EXPECT_STREQ("last line without end", out);
  EXPECT_EQ(1, qsMsgFormat(out, sizeof out, 1502, "sd", "/x/etc/qsconfig.std", 2));
  EXPECT_STREQ("No template /x/etc/qsconfig.std (2).\n", out);
  // Six bytes hold five characters and the terminating null; a cut text still returns 1.
  EXPECT_EQ(1, qsMsgText(1502, out, 6));
  EXPECT_STREQ("No te", out);
}

TEST_F(MsgCat, MissingNumberOrFileGivesFallback) {
  char out[128];
  EXPECT_EQ(0, qsMsgText(1550, out, sizeof out));  // no file at all
  EXPECT_STREQ("Message 1550 not found.\n", out);
  // Neither line may match 1550: the first number only starts with those digits, and the second
  // has a space before the tab.
  write("15500\tnot this one\n1550 \tnor this\n");
  EXPECT_EQ(0, qsMsgFormat(out, sizeof out, 1550, "dd", 1, 2));
  EXPECT_STREQ("Message 1550 not found.\n", out);
}

TEST_F(MsgCat, FormatsThatDoNotFitTheArgumentsAreRefused) {
  struct {
    const char* text;
    const char* kinds;
    int want;  // 1: catalogue text used, 0: fallback
  } cases[] = {
      {"v=%s", "s", 1},       {"%d and %d", "dd", 1},  {"only %d", "dd", 1},
      {"100%% %-8.3s|", "s", 1}, {"%s", "d", 0},       {"%d %d", "d", 0},
      {"%n", "d", 0},         {"%*d", "dd", 0},        {"%ld", "d", 0},
      {"%1$s", "s", 0},       {"trailing %", "", 0},
  };
  for (const auto& c : cases) {
    write((std::string("1550\t") + c.text + "\n").c_str());
    char out[128];
    // The variadic arguments must be of the types that kinds declares, so each shape of kinds gets
    // its own call.
    int got = strlen(c.kinds) == 2 ? qsMsgFormat(out, sizeof out, 1550, c.kinds, 1, 2)
              : c.kinds[0] == 's' ? qsMsgFormat(out, sizeof out, 1550, c.kinds, "abc")
              : c.kinds[0] == 'd' ? qsMsgFormat(out, sizeof out, 1550, c.kinds, 7)
                                  : qsMsgFormat(out, sizeof out, 1550, c.kinds);
    EXPECT_EQ(c.want, got) << c.text;
    if (c.want == 0) {
      EXPECT_STREQ("Message 1550 not found.\n", out) << c.text;
    }
  }
  write("1550\t100%% %-5s|\n");
  char out[64];
  qsMsgFormat(out, sizeof out, 1550, "s", "ab");
  EXPECT_STREQ("100% ab   |", out);
}

}  // namespace
