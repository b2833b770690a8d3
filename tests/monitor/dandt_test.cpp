// DateAndTime conversion: octet layout, standard offsets, no daylight saving.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "qssnmpapi/dandt.h"
#include "tests/support/test_env.h"

namespace {

// Windows' C library takes only a zone's names and standard offset from TZ,
// not the rules after the daylight name: there the hour of a summer date
// follows the library's own rules, and only the offset can be checked.
#ifdef _WIN32
const bool kSummerRulesFromTz = false;
#else
const bool kSummerRulesFromTz = true;
#endif

class DandtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) savedTz_ = tz;
  }
  void TearDown() override {
    qsTestSetEnv("TZ", hadTz_ ? savedTz_.c_str() : nullptr);
    tzset();
  }
  static void useZone(const char* tz) {
    qsTestSetEnv("TZ", tz);
    tzset();
  }
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(DandtTest, LaysOutLocalTimeInOctets) {
  useZone("UTC0");
  // 1997-03-04 05:06:07 UTC
  const BYTE* r = qsDAndT2Snmp(857451967u);
  const BYTE want[QS_DANDT_LONG] = {0x07, 0xCD, 3, 4, 5, 6, 7, 0, '+', 0, 0};
  EXPECT_EQ(0, memcmp(want, r, sizeof want));
}

TEST_F(DandtTest, OffsetIsTheZonesStandardOffset) {
  struct {
    const char* tz;
    DWORD when;
    BYTE hour;
    BYTE dir, hours, minutes;
    bool summer;
  } cases[] = {
      // 2001-01-15 12:00 UTC, winter
      {"CET-1CEST,M3.5.0,M10.5.0/3", 979560000u, 13, '+', 1, 0, false},
      // 2001-07-15 12:00 UTC: summer time shows in the hour, not in the offset
      {"CET-1CEST,M3.5.0,M10.5.0/3", 995198400u, 14, '+', 1, 0, true},
      {"EST5EDT,M4.1.0,M10.5.0", 979560000u, 7, '-', 5, 0, false},
      {"EST5EDT,M4.1.0,M10.5.0", 995198400u, 8, '-', 5, 0, true},
      {"IST-5:30", 979560000u, 17, '+', 5, 30, false},
      {"NST3:30", 979560000u, 8, '-', 3, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    useZone(c.tz);
    const BYTE* r = qsDAndT2Snmp(c.when);
    if (!c.summer || kSummerRulesFromTz) {
      EXPECT_EQ(c.hour, r[4]);
    }
    EXPECT_EQ(c.dir, r[8]);
    EXPECT_EQ(c.hours, r[9]);
    EXPECT_EQ(c.minutes, r[10]);
    EXPECT_EQ(0, r[7]);
  }
}

TEST_F(DandtTest, EachCallOverwritesTheSharedResult) {
  useZone("UTC0");
  const BYTE* first = qsDAndT2Snmp(0u);
  EXPECT_EQ(1970, first[0] * 256 + first[1]);
  const BYTE* second = qsDAndT2Snmp(946684800u);  // 2000-01-01
  EXPECT_EQ(first, second);
  EXPECT_EQ(2000, first[0] * 256 + first[1]);
  EXPECT_EQ(1, first[2]);
  EXPECT_EQ(1, first[3]);
}

}  // namespace
