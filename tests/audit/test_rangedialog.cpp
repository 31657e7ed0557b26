// The date-range dialog: both dates start as given, a blank date keeps the
// focus in its field, "&ตกลง" returns the dates and "&ยกเลิก" nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "audit/rangedialog.h"
#include "kit/get.h"
#include "modal.h"

namespace {

using testutil::buttonOf;

void type(QWidget* w, const QString& s) {
  for (QChar ch : s) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

TEST(AuditRangeDialog, ConfirmCancelAndBlankDates) {
  const xb::Date today = xb::dateFromYmd(2024, 3, 9);
  {
    xb::Date from = today, to = today;
    auto modal = testutil::onNextModal([&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), QString::fromUtf8("  สำเนาบันทึกการแก้ไข"));
      auto gets = w->findChildren<kit::Get*>();
      ASSERT_EQ(gets.size(), 2);
    // Typing reaches a field only in the active window.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
      EXPECT_EQ(gets[0]->value().dateValue(), today);
      EXPECT_EQ(gets[1]->value().dateValue(), today);
      gets[0]->setFocus();
      gets[0]->selectAll();
      type(gets[0], "01032024");
      buttonOf(w, "&ตกลง")->click();
    });
    EXPECT_TRUE(audit::rangeDialog("  สำเนาบันทึกการแก้ไข", from, to));
    EXPECT_EQ(from, xb::dateFromYmd(2024, 3, 1));
    EXPECT_EQ(to, today);
  }
  {
    xb::Date from = today, to = today;
    auto modal = testutil::onNextModal([&](QWidget* w) { buttonOf(w, "&ยกเลิก")->click(); });
    EXPECT_FALSE(audit::rangeDialog("  ลบบันทึกการแก้ไข", from, to));
    EXPECT_EQ(from, today);
  }
  {
    // A blank end date: "&ตกลง" does not close the dialog.
    xb::Date from = today, to = xb::Date{};
    bool stillOpen = false;
    auto modal = testutil::onNextModal([&](QWidget* w) {
      buttonOf(w, "&ตกลง")->click();
      stillOpen = w->isVisible();
      buttonOf(w, "&ยกเลิก")->click();
    });
    EXPECT_FALSE(audit::rangeDialog("  พิมพ์บันทึกการแก้ไข", from, to));
    EXPECT_TRUE(stillOpen);
  }
}
