// The getters' field writers give what the formatter gave in their place:
// texts cut to the field (also unterminated sources and fields of one
// byte), and numbers at the extremes of every width a row field has.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qssnmpapi/text_copy.h"

namespace {

TEST(RowText, TextsAndNumbersAreWhatSnprintfWrites) {
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  for (size_t size : {1u, 2u, 4u, 5u, 64u}) {
    for (const char* text : {"", "x", "abcd", "a text longer than some of the fields"}) {
      char want[64], got[64];
      memset(got, '#', sizeof got);
      snprintf(want, size, "%s", text);
      qsCopyText(got, size, text);
      EXPECT_STREQ(got, want) << "size " << size << " text " << text;
    }
    for (size_t max : {0u, 2u, 4u}) {
      char want[64], got[64];
      snprintf(want, size, "%.*s", static_cast<int>(max), unterminated);
      qsCopyTextN(got, size, unterminated, max);
      EXPECT_STREQ(got, want) << "size " << size << " max " << max;
    }
    for (long long v : {0LL, 7LL, -1LL, 10LL, -10LL, 99999LL, static_cast<long long>(INT8_MIN),
                        static_cast<long long>(INT16_MIN), static_cast<long long>(INT32_MIN),
                        static_cast<long long>(INT32_MAX), static_cast<long long>(UINT32_MAX), LLONG_MIN, LLONG_MAX}) {
      char want[64], got[64];
      snprintf(want, size, "%lld", v);
      qsDecimalText(got, size, v);
      EXPECT_STREQ(got, want) << "size " << size << " value " << v;
    }
  }
}

}  // namespace
