/*
 * Checks the text layer against fixed values: UTF-8 to single-byte round trips, the UTF-16 form of
 * each byte, Latin-only case change, the rule for reading numbers, shortest number printing and
 * date conversion with two-digit years and blank dates.
 */
#include <gtest/gtest.h>

#include "xbase/date.h"
#include "xbase/text.h"

using namespace xb;

TEST(Text, Cp874RoundTripsThai) {
  // Nine Thai characters, counting each tone mark as its own character, so the single-byte form
  // must be nine bytes long.
  const std::string thai = "ไม่พบแฟ้ม";
  Bytes b = fromUtf8(thai);
  EXPECT_EQ(b.size(), 9u);  // one byte per Thai character
  EXPECT_EQ(toUtf8(b), thai);
  // A four-byte UTF-8 sequence has no single-byte form and becomes one "?".
  EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), "?");
}

// The UTF-16 form of every byte is the character its UTF-8 form holds.
TEST(Text, Utf16AgreesWithUtf8ForEveryByte) {
  // The hand decoder covers one- to three-byte UTF-8 forms, e.g. lead 0xC3 then 0xA9 gives (0x03
  // << 6) | 0x29 = 0xE9.
  for (unsigned b = 0; b < 256; ++b) {
    const std::string one(1, char(b));
    char16_t u = 0;
    toUtf16(one, &u);
    const std::string utf8 = toUtf8(one);
    char32_t c = 0;
    const unsigned char lead = utf8[0];
    if (lead < 0x80) c = lead;
    else if (lead < 0xE0) c = ((lead & 0x1F) << 6) | (utf8[1] & 0x3F);
    else c = ((lead & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) | (utf8[2] & 0x3F);
    EXPECT_EQ(char32_t(u), c) << b;
  }
}

TEST(Text, CaseChangesLatinOnly) {
  // Only ASCII letters change case; Thai bytes pass through both upper and lower untouched.
  Bytes b = fromUtf8("abcกขZ");
  EXPECT_EQ(toUtf8(upper(b)), "ABCกขZ");
  EXPECT_EQ(toUtf8(lower(b)), "abcกขz");
}

TEST(Text, ReadNumberFollowsXbaseRule) {
  // Blanks are skipped, then an optional sign, digits and one point; reading stops at the first
  // other byte, so "1.2.3" gives 1.2 and "- 5" gives 0.
  struct { const char* in; double out; } cases[] = {
      {"  12.5abc", 12.5}, {"-3", -3}, {"+4.", 4}, {"abc", 0}, {"", 0},
      {"1.2.3", 1.2}, {" 35", 35}, {"-", 0}, {".5", 0.5}, {"- 5", 0}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(readNumber(c.in), c.out) << c.in;
}

TEST(Text, ShortestNumber) {
  EXPECT_EQ(shortestNumber(640), "640");
  EXPECT_EQ(shortestNumber(2.5), "2.5");
  EXPECT_EQ(shortestNumber(-0.125), "-0.125");
  // The sum is not exactly 0.3, and seventeen significant digits are needed to read the same
  // double back.
  EXPECT_EQ(shortestNumber(0.1 + 0.2), "0.30000000000000004");
}

TEST(Date, TwoDigitYearsAndBlank) {
  // Dates are day/month/year; two-digit years 70 to 99 fall in the 1900s and 00 to 69 in the
  // 2000s, and an impossible day gives a blank date.
  EXPECT_EQ(dtos(ctod("16/12/26")), "20261216");
  EXPECT_EQ(dtos(ctod("01/01/70")), "19700101");
  EXPECT_EQ(dtos(ctod("31/12/69")), "20691231");
  EXPECT_TRUE(ctod("  /  /    ").blank());
  EXPECT_TRUE(ctod("31/02/2024").blank());
  EXPECT_EQ(dtoc(Date{}), "  /  /    ");
  EXPECT_EQ(dtoc(stod("20240229")), "29/02/2024");
  EXPECT_EQ(dayOfWeek(stod("20261216")), 4);  // a Wednesday
}
