// The function library: one table of cases per group of functions.
#include <gtest/gtest.h>

#include "test_expr_support.h"
#include "xbase/format.h"

using namespace exprtest;

TEST(ExprFunctions, StrValStrzero) {
  runCases({
      {"STR(12.5)", "C:      12.5"},    // a literal keeps its decimals; width 10
      {"STR(7)", "C:         7"},
      {"STR(gross)", "C: 12345.678"},   // a field's width and decimals
      {"STR(wdata->gross, 10, 3)", "C: 12345.678"},
      {"STR(wdata->gross, 10)", "C:     12346"},
      {"STR(gross - tare)", "C: 10000.178"},
      {"STR(10 / 4)", "C:      2.50"},  // a quotient has 2 decimals
      {"STR(1 / 3)", "C:      0.33"},
      {"STR(2.345, 5, 2)", "C: 2.35"},   // halves round up despite binary residue
      {"STR(-2.345, 6, 2)", "C: -2.35"},
      {"STR(-0.001, 6, 2)", "C:  0.00"},  // no negative zero
      {"STR(123456, 3)", "C:***"},
      {"STR(3, 1)", "C:3"},
      {"STR(VAL('12.50'))", "C:     12.50"},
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
      {"TRANSFORM(123456, '99,999.999')", "C:**,***.***"},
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
      {"PADL('ab', 4, '*') + '|' + PADL('abcdef', 3)", "C:**ab|def"},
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

TEST(Format, StrAndTransformFromCpp) {
  EXPECT_EQ(strNumber(73.435, 10, 3), "    73.435");
  EXPECT_EQ(strNumber(1e300 * 10, 5, 0), "*****");
  EXPECT_DOUBLE_EQ(roundHalfUp(1.005, 2), 1.01);
  EXPECT_DOUBLE_EQ(roundHalfUp(-0.125, 2), -0.13);
  EXPECT_EQ(transform(Value::number(12345.678, 10, 3), "99,999.999"), "12,345.678");
}
