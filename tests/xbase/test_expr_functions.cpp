// The function library: one table of cases per group of functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>

#include "test_expr_support.h"
#include "xbase/format.h"

using namespace exprtest;

TEST(ExprFunctions, StrValStrzero) {
  runCases({
      {"STR(12.5)", "C:        12.5"},  // a literal keeps its decimals; 10 integer places
      {"STR(7)", "C:         7"},
      {"STR(gross)", "C: 12345.678"},   // a field's width and decimals
      {"STR(wdata->gross, 10, 3)", "C: 12345.678"},
      {"STR(wdata->gross, 10)", "C:     12346"},
      {"STR(gross - tare)", "C:     10000.178"},
      {"STR(10 / 4)", "C:         2.50"},  // a quotient has 2 decimals
      {"STR(1 / 3)", "C:         0.33"},
      {"STR(2.345, 5, 2)", "C: 2.35"},   // halves round up despite binary residue
      {"STR(-2.345, 6, 2)", "C: -2.35"},
      {"STR(-0.001, 6, 2)", "C:  0.00"},  // no negative zero
      {"STR(123456, 3)", "C:***"},
      {"STR(3, 1)", "C:3"},
      {"STR(VAL('12.50'))", "C:12.50"},
      {"VAL(' -3abc')", "N:-3"},
      {"VAL('abc')", "N:0"},
      {"STRZERO(42, 5)", "C:00042"},
      {"STRZERO(-5, 4)", "C:-005"},
      {"STRZERO(2.5, 6, 2)", "C:002.50"},
  });
}

TEST(ExprFunctions, Transform) {
  runCases({
      {"TRANSFORM(12345.678, '99,999.999')", "C:12,345.678"},
      {"TRANSFORM(45.5, '99,999.999')", "C:    45.500"},
      {"TRANSFORM(-45.5, '99,999.999')", "C:   -45.500"},
      {"TRANSFORM(1234567.5, '999,999,999.999')", "C:  1,234,567.500"},
      {"TRANSFORM(123456, '9999999999')", "C:    123456"},
      {"TRANSFORM(123456, '99,999.999')", "C:******.***"},
      {"TRANSFORM(0, '@Z 99,999.999')", "C:          "},
      {"TRANSFORM(5, '@Z 99,999.999')", "C:     5.000"},
      {"TRANSFORM(0.5, '99.99')", "C: 0.50"},
      {"TRANSFORM(gross, '@B 999,999.9')", "C:12,345.7 "},
      {"TRANSFORM(12, '')", "C:        12"},
      {"TRANSFORM('abc1', '@!')", "C:ABC1"},
      {"TRANSFORM('ab-cd', '!X')", "C:Ab"},
      {"TRANSFORM('กขa', '@!')", "C:กขA"},
      {"TRANSFORM(ctod('01/02/2026'), '@D')", "C:01/02/2026"},
      {"TRANSFORM(.T., 'Y')", "C:Y"},
      {"TRANSFORM(.F., '')", "C:F"},
  });
}

TEST(ExprFunctions, Texts) {
  runCases({
      {"SUBSTR('ABCDEF', 2, 3)", "C:BCD"},
      {"SUBSTR('ABCDEF', 4)", "C:DEF"},
      {"SUBSTR('ABCDEF', -2)", "C:EF"},
      {"SUBSTR('ABC', 5)", "C:"},
      {"SUBSTR('ABC', 0, 2)", "C:AB"},
      {"SUBSTR('ABC', 2, -1)", "C:"},
      {"SUBSTR('กขค', 2, 1)", "C:ข"},     // one byte per Thai character
      {"LEFT('ABC', 2) + RIGHT('ABC', 2)", "C:ABBC"},
      {"LEFT('ABC', 9) + RIGHT('ABC', 9) + LEFT('ABC', -1)", "C:ABCABC"},
      {"ALLTRIM('  a b  ') + '|'", "C:a b|"},
      {"TRIM('a  ') + RTRIM('b ') + LTRIM('  c ')", "C:abc "},
      {"UPPER('abcกขz') + LOWER('ABC')", "C:ABCกขZabc"},
      {"LEN('กขค') + LEN('')", "N:3"},
      {"SPACE(3) + REPLICATE('ab', 3) + REPLICATE('x', 0)", "C:   ababab"},
      {"PADR('ab', 4) + '|' + PADR('abcdef', 3)", "C:ab  |abc"},
      {"PADL('ab', 4, '*') + '|' + PADL('abcdef', 3)", "C:**ab|abc"},
      {"PADC('ab', 6, '-') + '|' + PADC('ab', 5) + '|'", "C:--ab--| ab  |"},
      {"PADR(12, 4) + PADL(ctod('01/02/2026'), 11)", "C:12   01/02/2026"},
      {"AT('b', 'abcb')", "N:2"},
      {"AT('', 'abc') + AT('x', 'abc')", "N:0"},
      {"RAT('b', 'abcb')", "N:4"},
      {"STRTRAN('a.b.c', '.')", "C:abc"},
      {"STRTRAN('a.b.c', '.', '-')", "C:a-b-c"},
      {"STRTRAN('aaaa', 'a', 'b', 2, 2)", "C:abba"},
      {"STRTRAN('abc', '', 'x')", "C:abc"},
      {"STUFF('ABCDEF', 2, 3, 'xyz')", "C:AxyzEF"},
      {"STUFF('ABC', 4, 0, 'D') + STUFF('ABC', 1, 1, '')", "C:ABCDBC"},
      {"CHR(65) + CHR(321)", "C:AA"},
      {"ASC('A') + ASC('')", "N:65"},
      {"ASC(CHR(200))", "N:200"},
      {"SUBS('abc', 2) + TRAN(1, '9')", "C:bc1"},  // four-letter abbreviations
  });
}

TEST(ExprFunctions, NumbersLogicalsTypes) {
  runCases({
      {"ABS(-3) + INT(-3.7) + INT(3.7)", "N:3"},
      {"ROUND(2.345, 2)", "N:2.35"},
      {"ROUND(-2.5, 0)", "N:-3"},
      {"ROUND(1250, -2)", "N:1300"},
      {"MAX(1, 2) + MIN(1, 2)", "N:3"},
      {"MAX(ctod('01/01/2026'), ctod('02/01/2026'))", "D:02/01/2026"},
      {"MOD(7, 3)", "N:1"},
      {"MOD(-7, 3)", "N:2"},    // the sign of the divisor
      {"MOD(7, -3)", "N:-2"},
      {"MOD(7, 0)", "N:0"},
      {"EMPTY('  ') .AND. EMPTY(0) .AND. EMPTY(ctod('')) .AND. EMPTY(.F.) .AND. EMPTY({})", "L:T"},
      {"EMPTY('a') .OR. EMPTY(1) .OR. EMPTY(date) .OR. EMPTY(.T.)", "L:F"},
      {"VALTYPE('a') + VALTYPE(1) + VALTYPE(DATE()) + VALTYPE(.T.) + VALTYPE({}) + VALTYPE()",
       "C:CNDLAU"},
  });
}

TEST(ExprFunctions, DatesAndTimes) {
  runCases({
      {"DTOC(CTOD('1/2/26'))", "C:01/02/2026"},
      {"DTOS(CTOD('1/2/26'))", "C:20260201"},
      {"DTOC(CTOD('')) + '|' + DTOS(CTOD('31/02/2026')) + '|'", "C:  /  /    |        |"},
      {"STOD('20260201')", "D:01/02/2026"},
      {"EMPTY(STOD(''))", "L:T"},
      {"STR(YEAR(date), 4) + STR(MONTH(date), 3) + STR(DAY(date), 3)", "C:2026 12 16"},
      {"DOW(date)", "N:4"},
      {"CDOW(date) + ' ' + CMONTH(date)", "C:Wednesday December"},
      {"YEAR(CTOD('')) + DOW(CTOD(''))", "N:0"},
      {"CDOW(CTOD('')) + CMONTH(CTOD(''))", "C:"},
      {"DATE() - DATE()", "N:0"},
      {"LEN(TIME()) = 8 .AND. SUBSTR(TIME(), 3, 1) = ':'", "L:T"},
  });
}

// Layouts written for established xBase systems print through these functions:
// every case gives the characters the classic dialect gives (SET DECIMALS 2).
TEST(ExprFunctions, PrintsAsTheClassicDialect) {
  runCases({
      // Numbers carry their width and decimals: 10 integer places, then the
      // point and the decimals of the literal, of the field or of the operation.
      {"STR(2.5)", "C:         2.5"},
      {"STR(1.0)", "C:         1.0"},
      {"STR(-2.5)", "C:        -2.5"},
      {"STR(12345678.25)", "C:  12345678.25"},
      {"TRANSFORM(2.5, '')", "C:         2.5"},
      {"STR(MOD(10, 3))", "C:         1.00"},  // MOD, / and ** have SET DECIMALS
      {"STR(123.456 % 1)", "C:         0.46"},
      {"STR(10 % 3)", "C:         1"},        // % of two whole numbers stays whole
      {"STR(2 ** 3)", "C:         8.00"},
      {"STR(10 / 0)", "C:         0.00"},
      {"STR(gross * 2)", "C:     24691.356"},
      {"STR(gross * 0.5)", "C:      6172.8390"},
      {"STR(-gross)", "C:    -12345.678"},    // a negated field loses its width
      {"STR(INT(gross))", "C: 12345"},         // INT keeps the integer places
      {"STR(ABS(gross))", "C: 12345.678"},
      {"STR(VAL('12'))", "C:12"},              // VAL is as wide as its text
      {"STR(VAL('1.5'))", "C:1.5"},
      {"STR(VAL(' 7'))", "C: 7"},
      // A text that begins with the point: its width counts the zero it prints.
      {"STR(VAL('.5'))", "C:0.5"},
      {"STR(VAL('.25'))", "C:0.25"},
      {"STR(VAL('.5abc'))", "C:   0.5"},
      {"STR(VAL(' .5'))", "C:0.5"},
      {"STR(VAL('0.5'))", "C:0.5"},
      {"STR(VAL('-0.5'))", "C:-0.5"},
      {"STR(DAY(CTOD('15/06/2026')))", "C: 15"},
      {"STR(MONTH(date)) + STR(YEAR(date)) + STR(DOW(date))", "C: 12 2026         4"},
      {"STR(1234567890)", "C: 1234567890"},     // long literals are not starred
      {"STR(12345678901)", "C: 12345678901"},
      {"STR(-1000000000)", "C:         -1000000000"},
      {"STR(10000000000 - 1)", "C:9999999999"},
      {"STR(5000000000 * 2)", "C:         10000000000"},
      // STR's edges.
      {"STR(5, 0)", "C:         5"},
      {"STR(5, -3)", "C:         5"},
      {"STR(1, 1, 2)", "C:1"},                 // a width of one ignores the decimals
      {"STR(7, 1, 1) + STR(0.4, 1, 3)", "C:70"},
      {"STR(12.5, 3, 2)", "C:***"},
      // A width of 2 up to the decimals + 1 has no room for an integer digit:
      // stars, whatever the value.
      {"STR(5, 3, 5)", "C:***"},
      {"STR(0, 2, 4)", "C:**"},
      {"STR(0.0005, 2, 2)", "C:**"},
      {"STR(0.004, 2, 1)", "C:**"},
      {"STR(0.5, 2, 3)", "C:**"},
      {"STR(0.5, 2, 1)", "C:**"},
      {"STR(1.5, 2, 1)", "C:**"},
      {"STR(12.5, 2, 2)", "C:**"},
      {"STR(-9.995, 4, 4)", "C:****"},
      {"STR(123.4565, 3, 4)", "C:***"},
      {"STR(0.25, 3, 2)", "C:***"},
      {"STR(0, 2, 30)", "C:**"},
      {"STRZERO(1.5, 3, 3)", "C:***"},
      {"STRZERO(123.4565, 3, 3)", "C:***"},
      {"STRZERO(-0.5, 2, 1)", "C:**"},
      // One place more holds an integer digit: the value decides.
      {"STR(0.25, 4, 2)", "C:0.25"},
      {"STR(1.5, 3, 1)", "C:1.5"},
      {"STR(-0.5, 3, 1)", "C:-.5"},            // the zero goes when only it does not fit
      {"STR(12.5, 4, 2)", "C:****"},
      {"STRZERO(1.5, 4, 1)", "C:01.5"},
      {"STR(1 / 3, 20, 18)", "C:0.333333333333333300"},
      {"STR(0.1 + 0.2, 20, 18)", "C:0.300000000000000000"},
      // Halves round up at every magnitude a 15-digit number holds.
      {"STR(2.675, 10, 2)", "C:      2.68"},
      {"STR(2.675 * 3, 10, 2)", "C:      8.03"},
      {"STR(1234567890123.45, 16, 1)", "C: 1234567890123.5"},
      {"STR(3000000000000, 16, 2)", "C:3000000000000.00"},
      {"ROUND(3000000000000, 2) == 3000000000000", "L:T"},
      {"ROUND(2.675, 2)", "N:2.68"},
      {"ROUND(1350, -2)", "N:1400"},
      {"BAHT(3 * 10 ^ 12)", "C:(สามล้านล้านบาทถ้วน)"},
      // Numeric pictures.
      {"TRANSFORM(-250, '99,999.999')", "C:  -250.000"},
      {"TRANSFORM(-1250, '99,999.999')", "C:-1,250.000"},
      {"TRANSFORM(-12345, '99,999.999')", "C:******.***"},  // no place for the sign
      {"TRANSFORM(123456.5, '99,999.999')", "C:******.***"},
      {"TRANSFORM(0.80, '.9999')", "C:.8000"},
      {"TRANSFORM(0.5, '9.99')", "C:0.50"},
      {"TRANSFORM(5, '***.**')", "C:**5.00"},
      {"TRANSFORM(1234, '99-99')", "C:12-34"},
      // Text pictures.
      {"TRANSFORM('it', '!!!')", "C:IT"},
      {"TRANSFORM('ABCDEF', 'XX-XXXX')", "C:AB-DEF"},     // a literal replaces a character
      {"TRANSFORM('ABCDEF', '@R XX-XXXX')", "C:AB-CDEF"}, // @R inserts it
      {"TRANSFORM('5558978532', '@R (999)999-9999')", "C:(555)897-8532"},
      {"TRANSFORM('ab12', 'xxxx')", "C:ab12"},
      // @R pads to the template; without it the text's end ends the result.
      {"TRANSFORM('abc', '@R XXXX')", "C:abc "},
      {"TRANSFORM('abc', 'XXXX')", "C:abc"},
      {"TRANSFORM('12', '@R 99-99')", "C:12-  "},
      {"TRANSFORM('555', '@R (999)999-9999')", "C:(555)   -    "},
      {"TRANSFORM('', '@R XX')", "C:  "},
      {"TRANSFORM('ab', '@R! XXX')", "C:AB "},
      {"TRANSFORM('abcdef', '@R XXX')", "C:abc"},
      {"TRANSFORM('abc', '@! xx')", "C:AB"},
      {"TRANSFORM('ty', 'YY') + TRANSFORM('fn', 'yy')", "C:YYNN"},
      // PADL keeps the leftmost characters; STUFF's negative start and count.
      {"PADL('abcdef', 3) + PADL('ab', 4, '*')", "C:abc**ab"},
      {"STUFF('ABCDEF', 2, -2, 'xyz')", "C:Axyz"},
      {"STUFF('abc', -1, 1, '*')", "C:abc*"},
      {"STUFF('abc', 0, 1, '*') + STUFF('abc', 9, 1, '*')", "C:*bcabc*"},
      // LTRIM and ALLTRIM skip leading tabs and line ends; trailing ones stay.
      {"LTRIM(CHR(9) + 'a')", "C:a"},
      {"ALLTRIM(CHR(13) + CHR(10) + ' a ' + CHR(9)) == 'a ' + CHR(9)", "L:T"},
      {"TRIM('a' + CHR(9)) == 'a' + CHR(9)", "L:T"},
  });
}

TEST(Format, StrAndTransformFromCpp) {
  EXPECT_EQ(strNumber(73.435, 10, 3), "    73.435");
  EXPECT_EQ(strNumber(1e300 * 10, 5, 0), "*****");
  EXPECT_DOUBLE_EQ(roundHalfUp(1.005, 2), 1.01);
  EXPECT_DOUBLE_EQ(roundHalfUp(-0.125, 2), -0.13);
  EXPECT_DOUBLE_EQ(roundHalfUp(3e12, 2), 3e12);
  EXPECT_DOUBLE_EQ(roundHalfUp(0.004, 2), 0);
  EXPECT_DOUBLE_EQ(roundHalfUp(0.005, 2), 0.01);
  EXPECT_DOUBLE_EQ(roundHalfUp(9.995, 2), 10);
  EXPECT_DOUBLE_EQ(roundHalfUp(1e300, -400), 0);
  EXPECT_EQ(strNumber(1e20, 25, 0), "    100000000000000000000");
  EXPECT_EQ(strNumber(-0.5, 3, 1), "-.5");
  EXPECT_EQ(transform(Value::number(12345.678, 10, 3), "99,999.999"), "12,345.678");
}

namespace {

// fixedDigits as its rule says, through the C library's correctly rounded
// formatting: the 15 significant digits (16 when the decimals reach past
// them), rounded half away from zero at `dec` decimals.
std::string fixedDigitsByRule(double v, int dec) {
  const double a = std::fabs(v);
  if (a == 0) return dec > 0 ? "0." + std::string(size_t(dec), '0') : "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", a);
  int e = std::atoi(std::strchr(buf, 'e') + 1);
  if (dec > 14 - e) {
    std::snprintf(buf, sizeof buf, "%.15e", a);
    e = std::atoi(std::strchr(buf, 'e') + 1);
  }
  std::string d;
  for (const char* p = buf; *p != 'e'; ++p)
    if (*p != '.') d += *p;
  // Digits at the places 10^e down to 10^-dec.
  long keep = long(e) + 1 + dec;
  if (keep < 0) return fixedDigitsByRule(0, dec);
  if (keep < long(d.size())) {
    const bool up = d[size_t(keep)] >= '5';
    d.resize(size_t(keep));
    if (up) {
      size_t i = d.size();
      while (i > 0 && d[i - 1] == '9') d[--i] = '0';
      if (i > 0) ++d[i - 1];
      else d.insert(d.begin(), '1'), ++e;
    }
  }
  auto at = [&](int place) { const int i = e - place; return i >= 0 && i < int(d.size()) ? d[size_t(i)] : '0'; };
  std::string out;
  if (e < 0) out = "0";
  for (int p = e; p >= 0; --p) out += at(p);
  if (dec > 0) out += '.';
  for (int p = -1; p >= -dec; --p) out += at(p);
  return out;
}

}  // namespace

// Numbers as fields, sums and quotients give them, over the magnitudes a
// report prints, halves and their binary neighbours, the edges of each power
// of ten: the digits are those of the rule.
TEST(Format, FixedDigitsFollowTheRuleAtEveryMagnitude) {
  std::vector<double> values = {0.5,  1.005, 2.675, 9.995, 0.125, 999999.9995, 1e14, 99999999999999.95,
                                1e-8, 9.9999999999999995e-9, 0.1 + 0.2, 32345.678 - 12345.678, 1e15 - 1};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const double field = double(rng() % 100000000) / 1000.0;  // N10.3 values
    values.push_back(field);
    values.push_back(field - double(rng() % 100000000) / 1000.0);
    values.push_back(field / double(1 + rng() % 97));
    values.push_back(std::ldexp(double(rng() >> 11), -int(rng() % 90)));  // any bits, 1e-11 .. 1e16
  }
  for (double v : values)
    for (int dec : {0, 2, 3, 9})
      ASSERT_EQ(fixedDigits(v, dec), fixedDigitsByRule(v, dec)) << std::hexfloat << v << " " << dec;
}

// Digits with or without a point, of every length: the value strtod reads.
TEST(Format, ReadNumberIsTheValueOfItsDigits) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 50000; ++i) {
    std::string s = rng() % 4 == 0 ? "-" : "";
    const int len = 1 + int(rng() % 24), point = int(rng() % (len + 2));
    for (int k = 0; k < len; ++k) {
      if (k == point) s += '.';
      s += char('0' + rng() % 10);
    }
    const double want = std::strtod(s.c_str(), nullptr);
    ASSERT_EQ(xb::readNumber(s), want) << s;
    ASSERT_EQ(xb::readNumber("  " + s + "x"), want) << s;
  }
}
