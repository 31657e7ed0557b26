// The system's utilities ZERO, XROUND, SPLIT and BAHT, from C++ and from expressions.
#include <gtest/gtest.h>

#include "test_expr_support.h"
#include "xbase/utilities.h"

using namespace exprtest;

TEST(Utilities, Zero) {
  // zeroFill pads with leading zeros to the width, after rounding, so 5.6 gives "006"; a number
  // too wide gives that many stars, and width 0 gives an empty string.
  struct { double n; int w; const char* want; } cases[] = {
      {7, 2, "07"}, {123, 2, "**"}, {0, 3, "000"}, {42, 10, "0000000042"},
      {5.6, 3, "006"}, {99, 2, "99"}, {1, 0, ""},
  };
  for (auto& c : cases) EXPECT_EQ(zeroFill(c.n, c.w), c.want) << c.n << "," << c.w;
}

TEST(Utilities, Xround) {
  // 1.005 is held in binary just below 1.005 yet still comes out 1.01, so the rounding tolerates
  // that representation error.
  struct { double v; int d; double want; } cases[] = {
      {2.345, 2, 2.35}, {-1.6, 0, -1}, {2.4999995, 0, 3},  // 0.4999995 already counts as a half
      {2.4999, 0, 2},   {1.005, 2, 1.01}, {-2.5, 0, -2},    // negatives truncate toward zero
      {0, 2, 0},        {123.456, 1, 123.5}, {73.4355, 3, 73.436},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(xround(c.v, c.d), c.want) << c.v << "," << c.d;
}

TEST(Utilities, Split) {
  // n counts fields from 1. For kind N only digits, points and signs are kept and joined, so " 1
  // 2kg" reads 12. A lower-case kind is accepted. Field 0 or one past the end gives 0 or an empty
  // text, and an empty field between two separators gives an empty text.
  struct { const char* text; double n; const char* sep; const char* kind; const char* want; } cases[] = {
      {"12,5.5,abc", 1, ",", "N", "N:12"},
      {"12,5.5,abc", 2, ",", "N", "N:5.5"},
      {"12,5.5,abc", 3, ",", "C", "C:abc"},
      {" 1 2kg,7", 1, ",", "N", "N:12"},
      {"a;b", 2, ";", "C", "C:b"},
      {"a,b", 3, ",", "N", "N:0"},
      {"a,b", 0, ",", "C", "C:"},
      {"a,b", 3, ",", "C", "C:"},
      {"x, 5 ,y", 2, ",", "C", "C: 5 "},  // text fields keep their blanks
      {"-1.5e3", 1, ",", "n", "N:-1.53"},  // only digits, point and signs count
      {"", 1, ",", "N", "N:0"},
      {"a,,b", 2, ",", "C", "C:"},
  };
  // show renders a value as its type letter, a colon, then the value.
  for (auto& c : cases)
    EXPECT_EQ(show(split(c.text, c.n, c.sep, c.kind)), c.want) << c.text << " #" << c.n;
}

TEST(Utilities, Baht) {
  // Baht come before satang. A whole amount ends with ถ้วน, and a zero baht part leaves no number
  // before บาท. A units one after a ten is เอ็ด, as in 11 and 21. Groups above a million take ล้าน
  // again, so 1234000000001 repeats it.
  struct { double amount; const char* want; } cases[] = {
      {0, "(บาทถ้วน)"},
      {0.50, "(บาทห้าสิบสตางค์)"},
      {0.11, "(บาทสิบเอ็ดสตางค์)"},
      {0.01, "(บาทหนึ่งสตางค์)"},
      {1, "(หนึ่งบาทถ้วน)"},
      {10.10, "(สิบบาทสิบสตางค์)"},
      {11, "(สิบเอ็ดบาทถ้วน)"},
      {21, "(ยี่สิบเอ็ดบาทถ้วน)"},
      {101, "(หนึ่งร้อยหนึ่งบาทถ้วน)"},
      {111, "(หนึ่งร้อยสิบเอ็ดบาทถ้วน)"},
      {250.75, "(สองร้อยห้าสิบบาทเจ็ดสิบห้าสตางค์)"},
      {1000000, "(หนึ่งล้านบาทถ้วน)"},
      {1000001, "(หนึ่งล้านหนึ่งบาทถ้วน)"},
      {11000000, "(สิบเอ็ดล้านบาทถ้วน)"},
      {21000000, "(ยี่สิบเอ็ดล้านบาทถ้วน)"},
      {100000000, "(หนึ่งร้อยล้านบาทถ้วน)"},
      {101000000, "(หนึ่งร้อยหนึ่งล้านบาทถ้วน)"},
      {1234567.89, "(หนึ่งล้านสองแสนสามหมื่นสี่พันห้าร้อยหกสิบเจ็ดบาทแปดสิบเก้าสตางค์)"},
      {999999999.99,
       "(เก้าร้อยเก้าสิบเก้าล้านเก้าแสนเก้าหมื่นเก้าพันเก้าร้อยเก้าสิบเก้าบาทเก้าสิบเก้าสตางค์)"},
      {12.345, "(สิบสองบาทสามสิบห้าสตางค์)"},  // rounded to satang first
      // Beyond the range the worked examples cover: the choices of this system.
      {-1, "(ลบหนึ่งบาทถ้วน)"},
      {1000000000, "(หนึ่งพันล้านบาทถ้วน)"},
      {1234000000001, "(หนึ่งล้านสองแสนสามหมื่นสี่พันล้านหนึ่งบาทถ้วน)"},
  };
  // baht returns single-byte text, so it is turned into UTF-8 before it is compared.
  for (auto& c : cases) EXPECT_EQ(toUtf8(baht(c.amount)), c.want) << c.amount;
}

TEST(Utilities, CallableFromExpressions) {
  // The functions are found whatever the case of their names. The last case reads a field through
  // an alias and pads it to six places.
  runCases({
      {"ZERO(7, 2)", "C:07"},
      {"XROUND(2.345, 2)", "N:2.35"},
      {"SPLIT('12,5.5,abc', 2)", "N:5.5"},
      {"SPLIT('a;b', 2, ';', 'C')", "C:b"},
      {"BAHT(111)", "C:(หนึ่งร้อยสิบเอ็ดบาทถ้วน)"},
      {"zero(wdata->gross, 6)", "C:012346"},
  });
}
