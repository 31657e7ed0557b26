// The weighing screen as a dialog, offscreen: its controls, tab order and
// enabled states, the close refused during an entry, and the search list.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "kit/browse.h"
#include "modal.h"
#include "screen_fixture.h"
#include "weighing/process.h"
#include "weighing/search.h"

using weighing::Field;
using weighing::Image;
using weighing::ProcessDialog;
using weighing::Push;

namespace {

const std::vector<weighingtest::Weighing> kRows = {
    {"0000000005", "01/03/2024", "08:00:00", "T1", "C1", "P1", "S1", 30000, 10000},
    {"0000000006", "01/03/2024", "09:30:00", "T2", "c2", "P1", "", 25000, 5000},
    {"0000000007", "02/03/2024", "07:15:00", "T1", "C1", "P1", "S1", 1234, 200},
};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The next control Tab reaches from w.
QWidget* nextTab(QWidget* w) {
  for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
    if (n->focusPolicy() & Qt::TabFocus) return n;
  return nullptr;
}

}  // namespace

class ProcessScreen : public weighingtest::ScreenTest {};

TEST_F(ProcessScreen, ControlsStatesCloseRefusedInAnEntryAndTheSearchList) {
  addWeighings(kRows);
  bool ran = false;
  std::vector<int> printed;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    ran = true;
    ProcessDialog* d = ProcessDialog::active();
    ASSERT_EQ(d, w);
    EXPECT_EQ(d->windowTitle(), q("ส่วนบันทึกการชั่งน้ำหนัก"));
    EXPECT_EQ(d->recordStatus()->text(), q("ข้อมูล 3/3"));
    EXPECT_EQ(d->get(Field::Ticket)->text(), "0000000007");
    EXPECT_EQ(d->get(Field::Net)->text(), q(" 1,034.000"));
    const std::pair<Image, const char*> tips[] = {
        {Image::Prev, "บัตรชั่งก่อนหน้านี้"}, {Image::Add, "เริ่มบันทึกการชั่ง"},
        {Image::Edit, "แก้ไขข้อมูลบัตรชั่ง"}, {Image::Print, "พิมพ์บัตรชั่ง"},
        {Image::Exit, "ออกจากการชั่ง"}};
    for (auto [i, tip] : tips) EXPECT_EQ(d->image(i)->toolTip(), q(tip));
    EXPECT_EQ(d->button(Push::ReadGross)->toolTip(), q("อ่านน้ำหนักรวม"));
    EXPECT_EQ(d->button(Push::Save)->text(), q("&บันทึก"));
    for (int f = 0; f < weighing::kFieldCount; ++f) EXPECT_FALSE(d->get(Field(f))->isEnabled());
    // Disabled fields keep their colours: the record stays readable.
    const QPalette p = d->get(Field::Ticket)->palette();
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Active, QPalette::Text));

    d->image(Image::Print)->click();
    EXPECT_EQ(printed, (std::vector<int>{0}));
    d->image(Image::Prev)->click();
    EXPECT_EQ(d->get(Field::Ticket)->text(), "0000000006");
    d->image(Image::Add)->click();
    EXPECT_TRUE(d->get(Field::CarType)->isEnabled());
    EXPECT_TRUE(d->button(Push::Cancel)->isEnabled());
    EXPECT_FALSE(d->button(Push::Save)->isEnabled());
    EXPECT_FALSE(d->image(Image::Exit)->isEnabled());
    // Tab order: the fields, then the read buttons, save and cancel.
    EXPECT_EQ(nextTab(d->get(Field::CarType)), d->get(Field::CarName));
    EXPECT_EQ(nextTab(d->get(Field::Net)), d->button(Push::ReadTare));
    EXPECT_EQ(nextTab(d->button(Push::Save)), d->button(Push::Cancel));
    // The close command does nothing during an entry.
    d->reject();
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    d->button(Push::ReadGross)->click();
    EXPECT_TRUE(d->button(Push::Save)->isEnabled());
    EXPECT_FALSE(d->button(Push::ReadGross)->isEnabled());
    d->button(Push::Cancel)->click();
    EXPECT_TRUE(d->image(Image::Exit)->isEnabled());
    EXPECT_EQ(d->get(Field::Ticket)->text(), "0000000006");

    // The search list: starts on the record on display, finds, and the screen follows.
    auto search = testutil::onNextModal([&](QWidget* list) {
      EXPECT_EQ(list->windowTitle(), q("ข้อมูลการชั่งน้ำหนัก"));
      auto* browse = list->findChild<kit::Browse*>("searchBrowse");
      ASSERT_NE(browse, nullptr);
      const auto& rows = browse->window().rows();
      ASSERT_GE(rows.size(), 3u);
      EXPECT_EQ(xb::rtrim(rows[size_t(browse->window().current())].cells[0]), "0000000006");
      EXPECT_EQ(xb::ltrim(rows[0].cells[5]), "20000");
      browse->keyHome();
      auto* text = list->findChild<kit::Get*>("searchText");
      // Typing needs the field to hold the focus, which needs the list to be
      // the active window: on a busy machine that can take a while.
      for (int i = 0; i < 500 && !text->hasFocus(); ++i) {
        list->activateWindow();
        text->setFocus(Qt::OtherFocusReason);
        QTest::qWait(20);
      }
      ASSERT_TRUE(text->hasFocus());
      QTest::keyClicks(text, "02/03/2024");
      EXPECT_EQ(xb::rtrim(text->value().str()), "02/03/2024");
      QTest::keyClick(text, Qt::Key_Tab);
      QTest::qWait(50);
      EXPECT_EQ(xb::rtrim(rows[size_t(browse->window().current())].cells[0]), "0000000007");
      testutil::buttonOf(list, "เ&ลือก")->click();
    });
    d->image(Image::Search)->click();
    EXPECT_EQ(d->get(Field::Ticket)->text(), "0000000007");
    d->image(Image::Exit)->click();
    EXPECT_FALSE(d->isVisible());
  });
  weighing::Hooks h = hooks();
  h.printTicket = [&](int port) { printed.push_back(port); };
  weighing::PROCESS(xb::station(), h);
  EXPECT_TRUE(ran);

  EXPECT_EQ(sounds.front(), 3);  // the screen's sound when it is shown
  EXPECT_EQ(xb::station().find("WDATA"), nullptr);
  EXPECT_EQ(xb::publics().find("cTicket"), nullptr);
}

TEST_F(ProcessScreen, CaptionsOfTheExtraTableAndRemarksComeFromTheSettings) {
  auto modal = testutil::onNextModal([&](QWidget* w) {
    auto labels = w->findChildren<QLabel*>();
    auto has = [&](const char* t) {
      for (QLabel* l : labels)
        if (l->text() == q(t)) return true;
      return false;
    };
    for (const char* t : {"กลุ่ม", "อ้างอิง", "จำนวน", "หมายเหตุ", "น้ำหนักสุทธิ"}) EXPECT_TRUE(has(t)) << t;
    EXPECT_EQ(ProcessDialog::active()->recordStatus()->text(), q("ข้อมูล 0/0"));
  });
  weighing::PROCESS(xb::station(), hooks());
}

// Entry as an operator meets it: the paging keys while browsing, typing over
// a code the new weighing carried over, and a click on another field moving
// the focus there (leaving a code otherwise moves on to the next field).
TEST_F(ProcessScreen, PagingKeysTypingOverACarriedCodeAndClicksMoveTheFocus) {
  addWeighings(kRows);
  bool ran = false;
  auto modal = testutil::onNextModal([&](QWidget*) {
    ran = true;
    ProcessDialog* d = ProcessDialog::active();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_Home, "0000000005"},
                                                    {Qt::Key_PageDown, "0000000006"},
                                                    {Qt::Key_End, "0000000007"},
                                                    {Qt::Key_PageUp, "0000000006"}};
    for (auto [key, ticket] : keys) {
      QTest::keyClick(d, key);
      EXPECT_EQ(d->get(Field::Ticket)->text(), ticket) << key;
    }
    d->image(Image::Add)->click();  // carries T2, c2, P1 of ticket 6
    kit::Get* type = d->get(Field::CarType);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == type; }, 2000));
    QTest::keyClicks(type, "T1");
    EXPECT_EQ(text("cCarType"), "T1");  // not "T1T2"
    kit::Get* product = d->get(Field::Product);
    QTest::mouseClick(product, Qt::LeftButton, {}, QPoint(product->width() - 4, product->height() / 2));
    QTest::qWait(100);
    EXPECT_EQ(QApplication::focusWidget(), product);
    EXPECT_EQ(text("cCarName"), "รถขาเข้า");  // the type was validated on the way
    QTest::keyClicks(product, "P2");
    EXPECT_EQ(text("cProduct"), "P2");  // entered by the click, replaced all the same
    d->button(Push::Cancel)->click();
    d->image(Image::Exit)->click();
  });
  weighing::PROCESS(xb::station(), hooks());
  EXPECT_TRUE(ran);
}

// Beside each weight its origin; a made-up weight of the demonstration
// reader is marked on red so that nobody takes it for a weighed one.
// KALMO_SCREENSHOT=file.png keeps a picture of the screen for a look.
TEST_F(ProcessScreen, EachWeightShowsItsOriginAndADemoWeightStandsOut) {
  addWeighings(kRows);  // cDefault "1": the new weighing carries 1234 / 200
  bool ran = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    ran = true;
    ProcessDialog* d = ProcessDialog::active();
    ASSERT_EQ(d, w);
    EXPECT_EQ(d->originMark(1)->text(), "");  // a weighing from before origins
    d->screen().PROADD();
    EXPECT_EQ(d->originMark(1)->text(), q("ยกมา"));
    nextGross = 31000;
    d->screen().readGross();  // the demonstration reader (LiveScale N)
    EXPECT_EQ(d->originMark(2)->text(), q("สาธิต: ไม่ใช่น้ำหนักจริง"));
    EXPECT_TRUE(d->originMark(2)->autoFillBackground());
    EXPECT_EQ(d->originMark(2)->palette().color(QPalette::Window), QColor(Qt::red));
    xb::publics().set("cTare", xb::Value::number(9500, 10, 3));
    d->get(Field::Tare)->refresh();
    d->screen().validWeight();
    EXPECT_EQ(d->originMark(1)->text(), q("พิมพ์"));
    d->screen().PROGETU();
    EXPECT_EQ(d->originMark(1)->text(), q("พิมพ์"));  // as stored, on display
    EXPECT_EQ(d->originMark(2)->text(), q("สาธิต: ไม่ใช่น้ำหนักจริง"));
    if (const char* shot = std::getenv("KALMO_SCREENSHOT")) {
      d->resize(1024, 700);
      d->grab().save(QString::fromUtf8(shot));
    }
    // The search list shows both origins of every weighing it lists.
    bool listed = false;
    auto search = testutil::onNextModal([&](QWidget* list) {
      auto* browse = list->findChild<kit::Browse*>("searchBrowse");
      ASSERT_NE(browse, nullptr);
      const auto& rows = browse->window().rows();
      ASSERT_EQ(rows.size(), 4u);
      const auto& now = rows[size_t(browse->window().current())].cells;
      ASSERT_EQ(now.size(), 8u);
      EXPECT_EQ(xb::toUtf8(xb::rtrim(now[6])), "พิมพ์");
      EXPECT_EQ(xb::toUtf8(xb::rtrim(now[7])), "สาธิต");
      EXPECT_EQ(xb::rtrim(rows[0].cells[6]), "");  // from before origins
      EXPECT_EQ(xb::rtrim(rows[0].cells[7]), "");
      listed = true;
      if (const char* shot = std::getenv("KALMO_SCREENSHOT_LIST")) list->grab().save(QString::fromUtf8(shot));
      testutil::buttonOf(list, "เ&ลือก")->click();
    });
    d->image(Image::Search)->click();
    EXPECT_TRUE(listed);
    d->reject();
  });
  weighing::PROCESS(xb::station(), hooks());
  EXPECT_TRUE(ran);
}
