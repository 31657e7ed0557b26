/*
 * Implements the code-table browse dialog and its add/edit, mark-toggle and search actions. A
 * CodeBrowser keeps a work-area number and reselects it through table() before table operations,
 * so routines that work on the current area act on the browse's table. run() builds the dialog
 * with seven buttons, installs an application-wide Enter filter in pick-list mode, and pushes
 * itself onto the gActive chain for as long as the dialog runs. browseCodes opens the table
 * (maintenance) or selects the caller's alias, positions it with startAt, runs the browser and, in
 * maintenance only, closes the table again.
 */
#include "codes/codebrowser.h"

#include <QGridLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "codes/codetable.h"
#include "data/access.h"
#include "data/tables.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/get.h"
#include "kit/prompts.h"
#include "users/passuser.h"
#include "users/trususer.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/trace.h"

namespace codes {

namespace {

// The innermost running browser. run() saves the previous value in outer_ and restores it
// afterwards, so nested browsers form a stack.
CodeBrowser* gActive = nullptr;

kit::ButtonOptions withMessage(std::string message) {
  kit::ButtonOptions o;
  o.message = std::move(message);
  return o;
}

// Catches Enter on its way to any widget of one dialog (before a focused
// button or the dialog's default button can take it).
class EnterFilter : public QObject {
 public:
  // The filter sits on the whole application, so it sees key presses before the target widget
  // does. The destructor removes it, which ties the behaviour to the object's lifetime.
  EnterFilter(QWidget* dialog, std::function<void()> action)
      : dialog_(dialog), action_(std::move(action)) {
    qApp->installEventFilter(this);
  }
  ~EnterFilter() override { qApp->removeEventFilter(this); }

  // Only Return and Enter presses on widgets whose top-level window is this dialog are consumed.
  // Returning true stops the event, so no button reacts to it; every other event passes on.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->window() != dialog_) return false;
    action_();
    return true;
  }

 private:
  QWidget* dialog_;
  std::function<void()> action_;
};

// A button whose click skips the validation of the field being left.
kit::ButtonOptions skipping() {
  kit::ButtonOptions o;
  o.cancel = true;
  return o;
}

}  // namespace

CodeBrowser::CodeBrowser(const Member& m, xb::WorkAreas& ws, int area, bool maintenance)
    : m_(m), ws_(ws), area_(area), maintenance_(maintenance) {}

CodeBrowser::~CodeBrowser() = default;

CodeBrowser* CodeBrowser::active() { return gActive; }

// Selecting first makes this area the current one for code that uses ws_.current(), such as
// CODCHK, toggleMark and EditValues::finish.
xb::WorkArea& CodeBrowser::table() {
  ws_.select(area_);
  return ws_.area(area_);
}

void CodeBrowser::refresh() {
  // Called for its side effect: it reselects the browse's area.
  table();
  if (browse_) browse_->refresh();
  updateButtons();
}

void CodeBrowser::updateButtons() {
  // Edit and delete need a current record: an empty table (a new site)
  // stands at its end.
  const bool onRecord = !ws_.area(area_).eof();
  // Indices 3 and 4 are the edit and delete buttons as run() fills them; before run() the slots
  // are null and are skipped.
  for (int i : {3, 4})
    if (buttons_[i]) buttons_[i]->setEnabled(editRight_ && onRecord);
}

// choose and enterKey differ only in which warning mayChoose shows when the record is marked.
void CodeBrowser::choose() {
  if (mayChoose(m_, table(), /*enterKey=*/false)) dlg_->accept();
}

void CodeBrowser::enterKey() {
  if (mayChoose(m_, table(), /*enterKey=*/true)) dlg_->accept();
}

void CodeBrowser::doubleClick() {
  // The edit button's enabled state carries both the edit right and the presence of a current
  // record, as updateButtons set them.
  const bool editEnabled = buttons_[3] && buttons_[3]->isEnabled();
  if (codes::doubleClick(maintenance_, editEnabled, table().deleted()) == DoubleClick::Edit)
    editCode(*this, false);
  else
    dlg_->accept();
}

void CodeBrowser::top() {
  table().goTop();
  refresh();
}

void CodeBrowser::bottom() {
  table().goBottom();
  refresh();
}

void CodeBrowser::close() { dlg_->reject(); }

void CodeBrowser::run() {
  xb::WorkArea& wa = table();
  kit::Dialog dlg(text(m_.title));
  dlg_ = &dlg;

  // Held in a member, so the source outlives the dialog and its browse, which are destroyed when
  // run() returns.
  src_ = std::make_unique<kit::WorkAreaSource>(wa);
  browse_ = new kit::Browse(*src_, {kit::fieldColumn(wa, "CODE", text(m_.colCode)),
                                    kit::fieldColumn(wa, "NAME", text(m_.colName))});
  browse_->setTextColor([this] { return data::SELCOLOR(ws_.area(area_).deleted()); });
  browse_->onDoubleClick([this] { doubleClick(); });
  kit::setMessage(browse_, text(m_.browseMsg));
  dlg.body().grid()->addWidget(browse_, 0, 0);

  // Select, top and bottom are never disabled. Seek and add follow the rights, and edit and delete
  // are set by updateButtons from editRight_.
  const ButtonRights rights = buttonRights(m_);
  buttons_[0] = dlg.addButton(text(m_.selectCaption), [this] { choose(); },
                              withMessage(txt::kSelectMsg));
  buttons_[1] = dlg.addButton(txt::kSeek, [this] { seekCode(*this); }, withMessage(text(m_.msgSeek)));
  buttons_[2] = dlg.addButton(txt::kAdd, [this] { editCode(*this, true); },
                              withMessage(text(m_.msgAdd)));
  buttons_[3] = dlg.addButton(txt::kEdit, [this] {
    if (!table().eof() && mayEdit(m_, table())) editCode(*this, false);
  }, withMessage(text(m_.msgEdit)));
  buttons_[4] = dlg.addButton(txt::kDel, [this] { toggleCode(*this); }, withMessage(text(m_.msgDel)));
  buttons_[5] = dlg.addButton(txt::kTop, [this] { top(); }, withMessage(txt::kTopMsg));
  buttons_[6] = dlg.addButton(txt::kBottom, [this] { bottom(); }, withMessage(txt::kBottomMsg));
  buttons_[1]->setEnabled(rights.seek);
  buttons_[2]->setEnabled(rights.edit);
  editRight_ = rights.edit;
  // Each move of the highlighted row re-evaluates edit and delete.
  browse_->onChange([this] { updateButtons(); });

  // In a pick list Enter chooses wherever the focus is in the dialog, for as
  // long as the dialog is open; the filter goes with it.
  std::unique_ptr<EnterFilter> enter;
  // In maintenance the filter is not installed, and the browse's own Enter handler is replaced by
  // a no-op.
  if (!maintenance_)
    enter = std::make_unique<EnterFilter>(&dlg, [this] { enterKey(); });
  else
    browse_->onEnter([] {});  // selecting is the pick list's: Enter must not close the dialog

  // Pushed before refresh and run, so active() reports this browser while its dialog is open and
  // nested dialogs see it.
  outer_ = gActive;
  gActive = this;
  refresh();
  browse_->setFocus();
  dlg.run();
  gActive = outer_;
  // The dialog and its browse die with this frame, so their pointers are cleared.
  dlg_ = nullptr;
  browse_ = nullptr;
  table();  // the choice stays current for the caller
}

// ---------------------------------------------------------------------------

void browseCodes(const Member& m, std::string_view start, bool maintenance) {
  browseCodes(xb::station(), m, start, maintenance);
}

void browseCodes(xb::WorkAreas& ws, const Member& m, std::string_view start, bool maintenance) {
  xb::Trace trace(m.op);
  if (maintenance) {
    // The table folder comes from the public variable cDrv1, trimmed and converted to UTF-8; a
    // failed OPEN closes every work area.
    const std::string folder = xb::toUtf8(xb::alltrim(xb::publics().text("cDrv1")));
    if (!data::OPEN(ws, folder, m.base, "code", false, text(m.describe), m.base)) {
      ws.closeAll();
      return;
    }
  } else if (!ws.select(m.base)) {
    return;  // the caller has no such table open: nothing to choose from
  }
  // The number is taken after OPEN or select, so the browser and the final close act on this table
  // even if the current area changes in between.
  const int area = ws.currentNumber();
  startAt(ws.current(), start);
  {
    // Scoped so the browser and its source are destroyed before the table is closed.
    CodeBrowser b(m, ws, area, maintenance);
    b.run();
  }
  if (maintenance) {
    ws.select(area);
    ws.close();
  }
}

bool editCode(CodeBrowser& b, bool adding) {
  const Member& m = b.member();
  xb::Trace trace(std::string("EDIT") + m.op);
  xb::WorkAreas& ws = b.workAreas();
  // For adding, EditValues moves the table to the blank record past the end; finish brings the
  // pointer back when nothing is saved.
  EditValues ev(m, b.table(), adding);
  kit::Dialog dlg(text(adding ? m.addTitle : m.editTitle));
  kit::Form& f = dlg.body();
  for (size_t i = 0; i < ev.count(); ++i) {
    const EditField& ef = m.fields[i];
    kit::Binding bind = kit::Binding::of(ev.valueRef(i));
    // A field with an empty label goes into column 1 of its row without a label, which is how
    // ADDR2 and PLACE2 continue the lines above them.
    kit::Get* g = *ef.label ? f.labelledGet(int(i), text(ef.label), bind, ef.picture)
                            : f.get(int(i), 1, bind, ef.picture);
    // The check reselects the browse's table first, because CODCHK looks at the current work area.
    if (ef.check != Check::None) g->setValid([&ev, &ws, &b, i] {
      b.table();
      return ev.check(ws, i);
    });
  }
  // Only OK sets confirmed. Cancel or any other way of closing leaves it false, and finish writes
  // nothing.
  bool confirmed = false;
  dlg.addButton(txt::kOk, [&] { confirmed = true; dlg.accept(); });
  dlg.addButton(txt::kCancel, [&] { dlg.reject(); }, skipping());
  // Shown only for members with userButtons set, and only when editing an existing record.
  if (m.userButtons && !adding) {
    // Both write the shown user record at once, whatever becomes of this dialog.
    dlg.addButton(txt::kPassword, [&] { b.table(); users::PASSUSER(); }, skipping());
    dlg.addButton(txt::kRights, [&] { b.table(); users::TRUSUSER(); }, skipping());
  }
  dlg.run();
  // finish works on ws.current(), so the browse's table is selected again after the dialog.
  b.table();
  const bool saved = ev.finish(ws, confirmed);
  b.refresh();
  return saved;
}

void toggleCode(CodeBrowser& b) {
  xb::Trace trace(std::string("DEL") + b.member().op);
  // toggleMark acts on ws.current(), hence table() first.
  b.table();
  toggleMark(b.member(), b.workAreas());
  b.refresh();
}

void seekCode(CodeBrowser& b) {
  xb::Trace trace(std::string("SEEK") + b.member().op);
  // Twenty blanks as the prompt's initial text. A cancelled prompt leaves the record and the
  // browse unchanged.
  xb::Value what = xb::Value::text(std::string(20, ' '));
  if (!kit::MsgGet(text(b.member().seekTitle), txt::kSeekPrompt, what)) return;
  searchNext(b.member(), b.table(), what.str());
  b.refresh();
}

}  // namespace codes
