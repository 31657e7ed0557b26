#include <gtest/gtest.h>

#include <QFontInfo>

#include "kit/fonts.h"
#include "kit/messages.h"

TEST(Messages, ScriptedRecordsAndAnswers) {
  kit::ScriptedMessages sm;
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
    QFont f = kit::makeFont(face, 0, -16);
    EXPECT_EQ(f.pixelSize(), 16);
    EXPECT_TRUE(QFontInfo(f).exactMatch() || QFontInfo(f).family() == mapped) << face;
  }
}
