#include <gtest/gtest.h>

#include "kit/picture.h"
#include "xbase/text.h"

using kit::Edit;
using kit::Picture;
using xb::Value;

namespace {

// Types each byte of keys into an edit started on v; '\b' is Backspace,
// '<' Left, '>' Right, '^' Home, '$' End, '~' Delete.
Edit typed(const char* pic, const Value& v, std::string_view keys) {
  Edit e(Picture(pic), v);
  for (char c : keys) {
    switch (c) {
      case '\b': e.backspace(); break;
      case '<': e.left(); break;
      case '>': e.right(); break;
      case '^': e.home(); break;
      case '$': e.end(); break;
      case '~': e.del(); break;
      default: e.key(c);
    }
  }
  return e;
}

Value T(std::string s) { return Value::text(std::move(s)); }
Value N(double n, int w = 10, int d = 3) { return Value::number(n, w, d); }

}  // namespace

TEST(Picture, ParsesFunctionsAndTemplate) {
  Picture p("@!S35 XXXXXXXXXX");
  EXPECT_TRUE(p.upper());
  EXPECT_EQ(p.scroll(), 35);
  EXPECT_EQ(p.mask(), "XXXXXXXXXX");
  Picture q("99/99/9999");
  EXPECT_FALSE(q.upper());
  EXPECT_EQ(q.scroll(), 0);
  EXPECT_EQ(q.mask(), "99/99/9999");
  EXPECT_EQ(Picture("@S35").mask(), "");
}

TEST(Picture, DisplayOfValues) {
  struct Case { const char* pic; Value v; const char* shown; } cases[] = {
      {"99,999.999", N(1234.5), " 1,234.500"},
      {"99,999.999", N(12345.678), "12,345.678"},
      {"99,999.999", N(0), "     0.000"},
      {"99,999.999", N(-12.5), "   -12.500"},
      {"99,999.999", N(123456), "**********"},   // too large: asterisks, never a cut number
      {"99,999.999", N(-12345), "**********"},   // no room for the sign
      {"9999999999", N(42, 10, 0), "        42"},
      {"", N(7.25, 8, 2), "    7.25"},           // template from the field's width
      {"@Z 99,999.999", N(0), "          "},
      {"99/99/9999", Value::date(xb::dateFromYmd(2024, 2, 29)), "29/02/2024"},
      {"", Value::date({}), "  /  /    "},
      {"99:99:99", T("08:05:09"), "08:05:09"},
      {"@! XXXXX", T("abc  "), "abc  "},           // stored text shown as it stands
      {"99999,!,9,9", T("09600,n,8,1"), "09600,n,8,1"},
      {"@R 999-999", T("123456"), "123-456"},
  };
  for (const auto& c : cases) EXPECT_EQ(Picture(c.pic).display(c.v), c.shown) << c.pic;
}

TEST(Picture, KeysAtPositions) {
  struct Case { const char* pic; Value v; std::string keys; std::string text; int pos; } cases[] = {
      // "@!": letters up, Thai bytes untouched, insert mode shifts right
      {"@!", T("     "), "ab1", "AB1  ", 3},
      {"@!", T("    "), xb::fromUtf8("กขa"), xb::fromUtf8("กขA "), 3},
      {"", T("     "), "ab", "ab   ", 2},                     // no picture: as typed
      {"", T("abc"), "x", "xab", 1},                           // full: the last one falls off
      {"", T("abc  "), "^x", "xabc ", 1},
      {"", T("abcd "), "^>\b", "bcd  ", 0},                    // backspace pulls left
      {"", T("abcd "), "^~", "bcd  ", 0},
      {"!!!!!!", T("      "), "pw1?", "PW1?  ", 4},
      {"9999999999", T("          "), "12a3", "123       ", 3},  // a letter refused
      {"99/99/9999", Value::date({}), "01022024", "01/02/2024", 10},
      {"99/99/9999", Value::date({}), "0x1", "01/  /    ", 3},   // skips the literal
      {"99:99:99", T("  :  :  "), "0930", "09:30:  ", 6},
      {"99999,!,9,9", T("          "), "09600n81", "09600,N,8,1", 11},
      {"@! XXX", T("   "), "q", "Q  ", 1},
      // numbers: the first key at the start clears; "." right-aligns the integer
      {"99,999.999", N(1234.5), "12", "12,   .   ", 3},  // positions are fixed
      {"99,999.999", N(1234.5), "12.5", "    12.5  ", 8},
      {"99,999.999", N(0), "12345.678", "12,345.678", 10},
      {"99,999.999", N(0), "1234", "12,34 .   ", 5},
      {"99,999.999", N(1234.5), ">5", " 5,234.500", 3},          // moved first: no clear
      {"9999999999", N(5, 10, 0), "-3", "-3        ", 2},
      {"9999999999", N(5, 10, 0), "x", "         5", 0},         // refused, nothing cleared
  };
  for (const auto& c : cases) {
    Edit e = typed(c.pic, c.v, c.keys);
    EXPECT_EQ(e.text(), c.text) << c.pic << " keys " << c.keys;
    EXPECT_EQ(e.pos(), c.pos) << c.pic << " keys " << c.keys;
  }
}

TEST(Picture, ValueFromEditedText) {
  EXPECT_DOUBLE_EQ(typed("99,999.999", N(0), "12345.678").value().num(), 12345.678);
  EXPECT_DOUBLE_EQ(typed("99,999.999", N(7), "12").value().num(), 12);
  EXPECT_DOUBLE_EQ(typed("99,999.999", N(7), "1234").value().num(), 1234);
  EXPECT_DOUBLE_EQ(typed("99,999.999", N(7), "-1.5").value().num(), -1.5);
  EXPECT_EQ(typed("99,999.999", N(7), "3").value().width(), 10);  // keeps the field's shape
  EXPECT_DOUBLE_EQ(typed("9999999999", N(0, 10, 0), "").value().num(), 0);

  // dates: dd/mm/yyyy, two-digit years 1970-2069, blank stays blank
  auto d = [](const char* keys) { return typed("99/99/9999", Value::date({}), keys); };
  EXPECT_EQ(d("29022024").value().dateValue(), xb::dateFromYmd(2024, 2, 29));
  EXPECT_EQ(d("010169").value().dateValue(), xb::dateFromYmd(2069, 1, 1));
  EXPECT_EQ(d("010170").value().dateValue(), xb::dateFromYmd(1970, 1, 1));
  EXPECT_TRUE(d("").complete());
  EXPECT_TRUE(d("").value().dateValue().blank());
  for (const char* bad : {"31022024", "0102202", "01022", "3213"}) {
    EXPECT_FALSE(d(bad).complete()) << bad;
    EXPECT_TRUE(d(bad).value().dateValue().blank()) << bad;
  }

  // texts keep their width; a tail beyond the template is never lost
  EXPECT_EQ(typed("@!", T("      "), "ab").value().str(), "AB    ");
  EXPECT_EQ(typed("XXX", T("abcdef"), "~Z").value().str(), "Zbcdef");
  EXPECT_EQ(typed("@R 999-999", T("      "), "123456").value().str(), "123456");
  EXPECT_EQ(typed("99999,!,9,9", T("09600,N,8,1"), "1").value().str(), "19600,N,8,1");
  // a stored lower-case code left alone stays lower case in an "@!" field
  EXPECT_EQ(typed("@!", T("abc"), "").value().str(), "abc");
}

TEST(Picture, EndAndOverwrite) {
  Edit e(Picture(""), T("ab   "));
  e.end();
  EXPECT_EQ(e.pos(), 2);
  e.setInsertMode(false);
  e.home();
  e.key('X');
  EXPECT_EQ(e.text(), "Xb   ");
  // a full-width text can still be overwritten
  Edit f(Picture(""), T("abc"));
  f.setInsertMode(false);
  EXPECT_TRUE(f.key('z'));
  EXPECT_EQ(f.text(), "zbc");
  // cursor never rests on a literal
  Edit g(Picture("99/99/9999"), Value::date({}));
  g.setPos(2);
  EXPECT_EQ(g.pos(), 3);
  g.left();
  EXPECT_EQ(g.pos(), 1);
}

// Fields that start full take typing in insert mode (the default), as an
// xBase entry does: the last character is pushed off.
TEST(Picture, InsertOnAFullFieldPushesTheLastCharacterOff) {
  struct Case { const char* pic; Value v; std::string keys; std::string text; } cases[] = {
      {"!", T("N"), "y", "Y"},                                 // a Y/N switch
      {"9999999999", T("9999999999"), "12", "1299999999"},     // a ticket range
      {"9999999999", T("0000000000"), "5", "5000000000"},
      {"@!", T("ABCDEFGHIJ"), "x", "XABCDEFGHI"},              // a code filling its width
      {"@!", T("ABCDEFGHIJ"), "$<x", "ABCDEFGHIX"},            // at the last position
  };
  for (const auto& c : cases) {
    Edit e = typed(c.pic, c.v, c.keys);
    EXPECT_TRUE(e.insertMode()) << c.pic;
    EXPECT_EQ(e.value().str(), c.text) << c.pic << " keys " << c.keys;
  }
}

// A minus typed at any digit position of a number makes it negative; among
// the decimals, where the sign cannot stand, it is refused.
TEST(Picture, MinusAnywhereAmongTheDigitsMakesTheNumberNegative) {
  struct Case { const char* pic; Value v; std::string keys; double value; } cases[] = {
      {"9999999999", N(0, 10, 0), "1-2", -12},
      {"9999999999", N(0, 10, 0), "12-", -12},
      {"9999999999", N(0, 10, 0), "-12", -12},
      {"99,999.999", N(0), "1-2.5", -12.5},
      {"99,999.999", N(0), "12.5-", 12.5},     // refused among the decimals
      {"99,999.999", N(0), "-", 0},             // a lone minus is no number
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(typed(c.pic, c.v, c.keys).value().num(), c.value) << c.pic << " keys " << c.keys;
  Edit e(Picture("99,999.999"), N(0));
  for (char k : std::string("1.5")) e.key(k);
  EXPECT_FALSE(e.key('-'));
}
