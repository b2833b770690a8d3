// nl_langinfo from the user's regional settings.
#include <string>

#include "registry/registry_test_env.h"
#include "reglib/reglib_internal.h"
#include "reglib/reglib_test_util.h"

namespace {

// Puts date and language texts into the user's regional settings and compares what qsNlLanginfo
// makes of them. Item 1 gives the date separator followed by the order of day, month and year,
// item 100 the language, and settings that are missing or unusable give an empty text.
class Langinfo : public RegistryTestEnv {
 protected:
  // A null argument leaves the stored value as it is, whereas an empty text is stored as an empty
  // value.
  void regional(const char* sDate, const char* sShortdate) {
    if (sDate != nullptr) {
      ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, kKey, "sDate", sDate), 0);
    }
    if (sShortdate != nullptr) {
      ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, kKey, "sShortdate", sShortdate), 0);
    }
  }
  const char* kKey = "Control Panel\\International";
};

TEST_F(Langinfo, DateFormats) {
  // Runs of a letter shrink to one capital: "yyyy-MM-dd" with "-" becomes "-Y-M-D".
  const struct {
    const char* sDate;
    const char* sShortdate;
    const char* want;
  } cases[] = {
      {"/", "M/d/yyyy", "/M/D/Y"},
      {".", "d.M.yy", ".D.M.Y"},
      {"-", "yyyy-MM-dd", "-Y-M-D"},
      {"/", "dd/MM/yyyy", "/D/M/Y"},
      {"/", "M/d-yyyy", ""},   // two separators
      {"/", "Mdyyyy", ""},     // no separator
      {"/", "M/yyyy", ""},     // no day
      {"/", "", ""},
      {"", "M/d/yyyy", ""},
  };
  // The rows share one store, so each overwrites both values.
  for (const auto& c : cases) {
    regional(c.sDate, c.sShortdate);
    EXPECT_EQ(std::string(qsNlLanginfo(1)), c.want) << c.sDate << " " << c.sShortdate;
  }
}

TEST_F(Langinfo, LanguageOtherItemsAndMissingSettings) {
  EXPECT_STREQ(qsNlLanginfo(100), "");  // no key at all
  EXPECT_STREQ(qsNlLanginfo(1), "");
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, kKey, "sLanguage", "ENU"), 0);
  EXPECT_STREQ(qsNlLanginfo(100), "ENU");
  regional("/", "M/d/yyyy");
  EXPECT_STREQ(qsNlLanginfo(2), "");
  EXPECT_STREQ(qsNlLanginfo(0), "");
  regional(nullptr, nullptr);
  ASSERT_EQ(qsTestPut(HKEY_CURRENT_USER, kKey, "sShortdate", "M/d/yyyy"), 0);
  EXPECT_STREQ(qsNlLanginfo(1), "/M/D/Y");
}

}  // namespace
