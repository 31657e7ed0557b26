// The Qt message boxes and prompts, driven as a user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDate>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "kit/get.h"
#include "kit/qtmessages.h"
#include "modal.h"
#include "testutil.h"

using testutil::onNextModal;

namespace {
// Puts the focus into the dialog's entry field (the dialog may not be the
// active window yet when it is the first window of the process).
kit::Get* focusField(QWidget* w) {
  // Raising the window and making it the application's active window are both asked for; if
  // activation never comes, the wait only records a failed expectation and the field is still
  // looked up.
  w->activateWindow();
  QApplication::setActiveWindow(w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
  // Null when the dialog holds no kit::Get, in which case focus is left where it was.
  auto* g = w->findChild<kit::Get*>();
  if (g) g->setFocus();
  // Lets the focus change be handled before any key is sent, so typed characters reach the field.
  QApplication::processEvents();
  return g;
}

using testutil::buttonOf;
}  // namespace

TEST(QtMessages, BoxesKeepCaptionsAndDefaultToNo) {
  // An empty caption gives the Info box the title Information, while a given caption is kept as
  // is, leading blanks included.
  std::unique_ptr<QMessageBox> info(kit::makeBox(kit::BoxKind::Info, "คุณไม่มีอำนาจในหัวข้อนี้", ""));
  EXPECT_EQ(info->windowTitle(), "Information");
  std::unique_ptr<QMessageBox> alert(kit::makeBox(kit::BoxKind::Alert, "x", "  ส่วนการเปิดแฟ้ม"));
  EXPECT_EQ(alert->windowTitle(), QString::fromUtf8("  ส่วนการเปิดแฟ้ม"));
  EXPECT_EQ(alert->icon(), QMessageBox::Warning);
  std::unique_ptr<QMessageBox> q(kit::makeBox(kit::BoxKind::NoYes, "ลบ?", "กรุณายืนยันการทำงาน"));
  // Enter and Escape both land on No for a NoYes box, which the next test relies on.
  EXPECT_EQ(q->defaultButton(), q->button(QMessageBox::No));
  EXPECT_EQ(q->escapeButton(), q->button(QMessageBox::No));
}

TEST(QtMessages, NoYesAnswersAsPressed) {
  kit::QtMessages m;
  // Enter takes the default: No.
  auto modal = onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
  EXPECT_FALSE(m.noYes("สั่งทำเครื่องหมายลบ", "กรุณายืนยันการทำงาน"));
  modal = onNextModal([](QWidget* w) {
    static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(m.noYes("สั่งทำเครื่องหมายลบ", "กรุณายืนยันการทำงาน"));
  modal = onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_FALSE(m.noYes("x", ""));
}

TEST(QtMessages, NameFilters) {
  // Each description and pattern pair between pipes becomes one Qt filter, so four fields give two
  // filters.
  EXPECT_EQ(kit::qtNameFilters("Audit trail|*.txt"), QStringList{"Audit trail (*.txt)"});
  EXPECT_EQ(kit::qtNameFilters("Weighing data|WD*.dbf|All|*.*"),
            (QStringList{"Weighing data (WD*.dbf)", "All (*.*)"}));
}

TEST(QtPrompts, MsgGetEditsOnOkOnly) {
  kit::QtPrompts p;
  // Five characters typed into this twenty-blank value leave fifteen blanks after them, as the
  // check below expects.
  xb::Value v = xb::Value::text(std::string(20, ' '));
  auto modal = onNextModal([](QWidget* w) {
    kit::Get* g = focusField(w);
    ASSERT_NE(g, nullptr);
    for (QChar ch : QString::fromUtf8("ก abc"))
      QTest::sendKeyEvent(QTest::Click, g, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    buttonOf(w, "&Ok")->click();
  });
  EXPECT_TRUE(p.get("ส่วนการค้นหาข้อมูล", "ค้นหาข้อความ", v, "@!"));
  EXPECT_EQ(v.str(), xb::fromUtf8("ก ABC") + std::string(15, ' '));

  modal = onNextModal([](QWidget* w) {
    kit::Get* g = focusField(w);
    QTest::sendKeyEvent(QTest::Click, g, Qt::Key_unknown, "z", Qt::NoModifier);
    buttonOf(w, "&Cancel")->click();
  });
  // Cancel must leave the value as it was even though a key was typed.
  xb::Value before = v;
  EXPECT_FALSE(p.get("t", "p", v, ""));
  EXPECT_EQ(v.str(), before.str());
}

TEST(QtPrompts, MsgDateReturnsChosenOrStart) {
  kit::QtPrompts p;
  const xb::Date start = xb::dateFromYmd(2024, 5, 10);
  auto modal = onNextModal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Select a date");
    w->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 6, 1));
    buttonOf(w, "&Ok")->click();
  });
  EXPECT_EQ(p.date(start, "Select a date"), xb::dateFromYmd(2024, 6, 1));
  modal = onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  // Escape closes the calendar without a choice, and the start date comes back.
  EXPECT_EQ(p.date(start, "Select a date"), start);
}

TEST(QtPrompts, GetFileAcceptsANewNameInTheStartFolder) {
  testutil::TempDir dir;
  kit::QtPrompts p;
  QString seenDir;
  // Captures by reference so the folder the dialog opened in can be checked after getFile returns.
  auto modal = onNextModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    seenDir = fd->directory().absolutePath();
    EXPECT_EQ(fd->nameFilters(), QStringList{"Audit trail (*.TXT)"});
    // The file does not exist yet; accepting through the invoked slot still returns its name.
    fd->selectFile(QString::fromStdString((dir / "16122026.TXT").string()));
    QMetaObject::invokeMethod(fd, "accept");
  });
  std::string got = p.getFile("Audit trail|*.TXT", "บันทึกเป็นแฟ้มข้อมูล ?", dir.str());
  // The dialog reports an absolute path, compared with the canonical form of the temporary folder.
  EXPECT_EQ(seenDir.toStdString(), std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ(std::filesystem::path(got).filename(), "16122026.TXT");
  // A rejected dialog yields an empty name.
  modal = onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(p.getFile("Audit trail|*.TXT", "t", dir.str()), "");
}

TEST(ScriptedPrompts, AnswersFromLists) {
  kit::ScriptedPrompts sp;
  // Queued answers are used in order: abc fills v, then the nullopt answer reports a cancel and
  // leaves v unchanged.
  sp.answerGet(xb::Value::text("abc"));
  sp.answerGet(std::nullopt);
  xb::Value v = xb::Value::text("   ");
  EXPECT_TRUE(kit::MsgGet("t", "p", v));
  EXPECT_EQ(v.str(), "abc");
  EXPECT_FALSE(kit::MsgGet("t", "p", v));
  EXPECT_EQ(v.str(), "abc");
  // With no answer queued, MsgDate returns its start date and cGetFile an empty name; all four
  // prompts are recorded, the file prompt last with its filter.
  EXPECT_EQ(kit::MsgDate(xb::dateFromYmd(2020, 1, 1)), xb::dateFromYmd(2020, 1, 1));
  EXPECT_EQ(kit::cGetFile("Weighing data|WD*.dbf", "t", "C:\\KALMO\\BACKUP\\"), "");
  ASSERT_EQ(sp.asked().size(), 4u);
  EXPECT_EQ(sp.asked()[3].filter, "Weighing data|WD*.dbf");
}

TEST(QtPrompts, ChooseFontGivesWindowsHeights) {
  // 12 points at 96 dpi is 12 * 96 / 72 = 16 pixels, given negative; at 144 dpi it is 24.
  EXPECT_EQ(kit::windowsHeight(QFont("Loma", 12), 96), -16);
  EXPECT_EQ(kit::windowsHeight(QFont("Loma", 12), 144), -24);
  kit::QtPrompts p;
  auto modal = onNextModal([](QWidget* w) {
    auto* fd = qobject_cast<QFontDialog*>(w);
    ASSERT_NE(fd, nullptr);
    QFont f("Norasi");
    f.setPointSize(12);
    f.setBold(true);
    fd->setCurrentFont(f);
    QMetaObject::invokeMethod(fd, "accept");
  });
  kit::FontDesc got = p.chooseFont({"EucrosiaUPC", -16, 0});
  // The expected height is worked out the same way from the screen's logical dpi, which differs
  // between machines.
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  EXPECT_EQ(got.height, -int(std::lround(12 * dpi / 72)));
  EXPECT_EQ(got.face, "Norasi");
  EXPECT_TRUE(got.bold);
  modal = onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(p.chooseFont({"Loma", -16, 0}).height, 0);  // cancelled: no height
}
