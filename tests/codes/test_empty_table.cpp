// A code table with no record yet (a new site): edit and delete have nothing
// to act on and do nothing; adding the first record brings them back. In
// maintenance mode Enter on the browse never closes the dialog.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTest>

#include "codes/codebrowser.h"
#include "codes/codetable.h"
#include "codes/operations.h"
#include "codes_fixture.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "modal.h"
#include "users/usermaint.h"

namespace {

using codes::CodeBrowser;
using codes::MemberId;

class EmptyTable : public codestest::CodesTest {};

}  // namespace

TEST_F(EmptyTable, EditAndDeleteWithoutARecordChangeNothing) {
  xb::WorkArea& wa = openEmpty(data::Table::COMPANY);
  ASSERT_TRUE(wa.eof());
  const codes::Member& m = codes::member(MemberId::Company);

  EXPECT_FALSE(codes::toggleMark(m, ws));
  EXPECT_TRUE(msgs.shown().empty());  // not even asked
  codes::EditValues ev(m, wa, /*adding=*/false);
  ev.setDisplay(0, "C1");
  ev.setDisplay(1, "name");
  EXPECT_FALSE(ev.finish(ws, true));
  EXPECT_EQ(wa.recCount(), 0u);

  // The user table: a password change or rights edit on no record writes nothing.
  xb::WorkArea& users = openEmpty(data::Table::USERLIST);
  ASSERT_TRUE(users.eof());
  EXPECT_EQ(users::saveRights(ws, {true}), "");
  EXPECT_EQ(users::changePassword(ws, "x", "secret", "secret", ""), users::PassOutcome::NoRecord);
  EXPECT_EQ(users.recCount(), 0u);
}

TEST_F(EmptyTable, BrowseDisablesEditAndDeleteUntilThereIsARecord) {
  openEmpty(data::Table::PRODUCT);
  ws.closeAll();
  bool seen = false;
  // Acts once the dialog's own loop runs (a watcher of another test's modal
  // dialogs can never take this one for its own).
  QTimer::singleShot(0, [&] {
    CodeBrowser* b = CodeBrowser::active();
    ASSERT_NE(b, nullptr);
    struct Closer {
      CodeBrowser* b;
      ~Closer() { if (b->dialog()) b->close(); }
    } closer{b};
    seen = true;
    EXPECT_TRUE(b->button(2)->isEnabled());
    EXPECT_FALSE(b->button(3)->isEnabled());
    EXPECT_FALSE(b->button(4)->isEnabled());
    // Even pressed (a stale click), edit opens nothing and delete asks nothing.
    QWidget* opened = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (w && w != b->dialog() && w->isVisible()) {
        opened = w;
        w->close();
      }
    });
    watch.start(10);
    b->button(3)->setEnabled(true);
    b->button(3)->click();
    codes::toggleCode(*b);
    watch.stop();
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(msgs.shown().empty());
    b->updateButtons();

    // The first record brings them back.
    xb::WorkArea& t = b->table();
    ASSERT_TRUE(t.append());
    t.put("CODE", xb::Value::text("P1"));
    t.commit();
    t.unlock();
    b->refresh();
    EXPECT_TRUE(b->button(3)->isEnabled());
    EXPECT_TRUE(b->button(4)->isEnabled());

    // Enter on the browse selects nothing in maintenance mode.
    QTest::keyClick(b->browse()->findChild<QTableView*>(), Qt::Key_Return);
    EXPECT_TRUE(b->dialog()->isVisible());
  });
  codes::PRODUCT("", true);
  EXPECT_TRUE(seen) << msgs.last();
}
