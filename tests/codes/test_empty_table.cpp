// A code table with no record yet (a new site): edit and delete have nothing
// to act on and do nothing; adding the first record brings them back. In
// maintenance mode Enter on the browse never closes the dialog.
#include <gtest/gtest.h>

#include <QPushButton>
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
  testutil::onNextModal([&](QWidget*) {
    CodeBrowser* b = CodeBrowser::active();
    ASSERT_NE(b, nullptr);
    seen = true;
    EXPECT_TRUE(b->button(2)->isEnabled());
    EXPECT_FALSE(b->button(3)->isEnabled());
    EXPECT_FALSE(b->button(4)->isEnabled());
    // Even pressed (a stale click), edit opens nothing and delete asks nothing.
    auto opened = std::make_shared<bool>(false);
    testutil::onNextModal([opened](QWidget*) { *opened = true; }, 200);
    b->button(3)->setEnabled(true);
    b->button(3)->click();
    codes::toggleCode(*b);
    QTest::qWait(250);
    EXPECT_FALSE(*opened);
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
    QApplication::setActiveWindow(b->dialog());
    b->browse()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(b->dialog()->isVisible());
    b->close();
  });
  codes::PRODUCT("", true);
  EXPECT_TRUE(seen);
}
