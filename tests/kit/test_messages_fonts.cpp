/*
 * Checks that the scripted message handler records each message and answers from a queue, then No
 * once the queue is empty. It also checks that Windows font faces map to other installed faces,
 * and that the numbered application fonts and pens are built from the cFont, cWidth, cHeight and
 * cPen public variables.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "kit/fonts.h"
#include "kit/messages.h"
#include "xbase/publics.h"

TEST(Messages, ScriptedRecordsAndAnswers) {
  kit::ScriptedMessages sm;
  // Queues a single Yes. The first question takes it.
  sm.answer(true);
  kit::MsgInfo("ไม่พบแฟ้ม บริษัท", "  ส่วนการเปิดแฟ้ม");
  EXPECT_TRUE(kit::MsgNoYes("ลบ?", " คำถาม"));
  EXPECT_FALSE(kit::MsgNoYes("อีกครั้ง?", " คำถาม"));  // list used up: No
  ASSERT_EQ(sm.shown().size(), 3u);
  EXPECT_EQ(sm.shown()[0].caption, "  ส่วนการเปิดแฟ้ม");
  EXPECT_EQ(sm.shown()[0].kind, kit::ScriptedMessages::Kind::Info);
}

TEST(Fonts, WindowsFacesMapToThaiFonts) {
  for (const char* face : {"MS Sans Serif", "EucrosiaUPC", "LilyUPC"}) {
    QString mapped = kit::mapFace(face);
    EXPECT_NE(mapped.compare(face, Qt::CaseInsensitive), 0) << face;
    // A negative height is taken as a pixel size: -16 gives 16 pixels.
    QFont f = kit::makeFont(face, 0, -16);
    EXPECT_EQ(f.pixelSize(), 16);
    // Either the face exists as asked, or the font resolved to the mapped family.
    EXPECT_TRUE(QFontInfo(f).exactMatch() || QFontInfo(f).family() == mapped) << face;
  }
}

TEST(Fonts, FontsAndPensFromTheSettingsVariables) {
  auto& p = xb::publics();
  for (int n = 1; n <= 6; ++n) {
    const std::string i = std::to_string(n);
    p.setText("cFont" + i, n == 6 ? "LilyUPC" : "EucrosiaUPC");
    p.setText("cWidth" + i, "0");
    p.setText("cHeight" + i, n <= 3 ? "-16" : "-30");
  }
  for (auto [n, w] : {std::pair{1, "1"}, {2, "3"}, {3, "6"}}) p.setText("cPen" + std::to_string(n), w);
  // Builds fonts 1 to 6 and pens 1 to 3 from the variables set above.
  kit::buildFontsAndPens();
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    QFont f = kit::appFont(n);
    EXPECT_EQ(f.bold(), n == 2 || n == 3);  // the group and heading fonts
    EXPECT_EQ(f.pixelSize(), n <= 3 ? 16 : 30);
    EXPECT_EQ(f.family(), kit::mapFace(n == 6 ? "LilyUPC" : "EucrosiaUPC"));
  }
  for (auto [n, w] : {std::pair{1, 1}, {2, 3}, {3, 6}}) {
    QPen pen = kit::appPen(n);
    EXPECT_EQ(pen.width(), w);
    EXPECT_EQ(pen.style(), Qt::SolidLine);
    EXPECT_EQ(pen.color(), QColor(Qt::black));
  }
  // Numbers outside the built range throw std::out_of_range instead of returning a default.
  EXPECT_THROW(kit::appFont(7), std::out_of_range);
  EXPECT_THROW(kit::appPen(0), std::out_of_range);
}
