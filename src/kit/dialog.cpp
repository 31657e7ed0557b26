#include "kit/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "kit/browse.h"
#include "kit/fonts.h"
#include "kit/picfile.h"
#include "kit/qtext.h"
#include "xbase/os.h"
#include "xbase/publics.h"

namespace kit {

namespace {
std::optional<QFont> gDialogFont;
}

QFont buildDialogFont(const std::string& face, double width, double height) {
  const QString name = qu(face.empty() ? std::string("MS Sans Serif") : face);
  QFont f = makeFont(name, int(width), int(height));
  // The classic dialog face is a bitmap font whose smallest size has a 13-pixel
  // cell; Windows rounds smaller requests up to it. Thai needs that size too.
  // The width is fitted again at that size: a stretch fitted at the smaller
  // size would set the letters twice as wide apart.
  if (f.pixelSize() > 0 && f.pixelSize() < 12) f = makeFont(name, int(width), -12);
  return f;
}

QFont dialogFont() {
  if (!gDialogFont) {
    const auto& p = xb::publics();
    std::string face = xb::toUtf8(xb::alltrim(p.text("cFont0")));
    // The settings hold texts; a number is taken as it is.
    auto read = [&p](const char* name, double dflt) {
      const xb::Value* v = p.find(name);
      if (!v) return dflt;
      return v->isNumber() ? v->num() : xb::readNumber(v->str());
    };
    double w = read("cWidth0", 7);
    double h = read("cHeight0", 10);
    gDialogFont = buildDialogFont(face, w, h);
  }
  return *gDialogFont;
}

void setDialogFont(const QFont& f) { gDialogFont = f; }

void setMessage(QWidget* w, const std::string& text) {
  const QString t = qu(text);
  w->setStatusTip(t);
  // Qt shows only the tip of the widget under the pointer: give it to the
  // parts (a browse's table, a folder's pages) that have none of their own.
  for (QWidget* c : w->findChildren<QWidget*>())
    if (c->statusTip().isEmpty()) c->setStatusTip(t);
}

void setColors(QWidget* w, int textColor, int paneColor) {
  QPalette p = w->palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(role, winColor(textColor));
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    p.setColor(role, winColor(paneColor));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void onClick(QAbstractButton* b, std::function<void()> action, bool cancel) {
  if (cancel) Get::setSkipValidation(b);
  QObject::connect(b, &QAbstractButton::clicked, b, [b, action = std::move(action)] {
    if (!Get::mayLeaveFocusedField(b)) return;
    action();
  });
}

// ---------------------------------------------------------------------------

Form::Form(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
  grid_->setContentsMargins(0, 0, 0, 0);
}

QLabel* Form::say(int row, int col, const std::string& text, int colSpan) {
  auto* l = new QLabel(qu(text), this);
  l->setTextFormat(Qt::PlainText);
  grid_->addWidget(l, row, col, 1, colSpan);
  return l;
}

QLabel* Form::label(int row, int col, const std::string& text, QWidget* buddy) {
  auto* l = new QLabel(qu(text), this);
  l->setBuddy(buddy);
  grid_->addWidget(l, row, col);
  return l;
}

Get* Form::get(int row, int col, Binding b, const std::string& picture, int colSpan) {
  auto* g = new Get(std::move(b), picture, this);
  grid_->addWidget(g, row, col, 1, colSpan, Qt::AlignLeft);
  return g;
}

Get* Form::labelledGet(int row, const std::string& text, Binding b, const std::string& picture) {
  Get* g = get(row, 1, std::move(b), picture);
  label(row, 0, text, g);
  return g;
}

QCheckBox* Form::check(int row, int col, const std::string& caption, bool* var, int colSpan) {
  auto* c = new QCheckBox(qu(caption), this);
  c->setChecked(*var);
  QObject::connect(c, &QCheckBox::toggled, c, [var](bool on) { *var = on; });
  grid_->addWidget(c, row, col, 1, colSpan);
  return c;
}

QLabel* Form::bitmap(int row, int col, const std::string& path, int w, int h, int rowSpan,
                     int colSpan) {
  auto* l = new QLabel(this);
  QPixmap pm = kit::loadPixmap(QString::fromStdString(xb::resolvePath(path)));
  if (!pm.isNull()) l->setPixmap(pm);
  if (w > 0 && h > 0) l->setFixedSize(w, h);
  grid_->addWidget(l, row, col, rowSpan, colSpan, Qt::AlignCenter);
  return l;
}

QProgressBar* Form::meter(int row, int col, int colSpan) {
  auto* m = new QProgressBar(this);
  m->setRange(0, 100);
  m->setValue(0);
  grid_->addWidget(m, row, col, 1, colSpan);
  return m;
}

QPushButton* Form::button(int row, int col, const std::string& caption,
                          std::function<void()> action, const ButtonOptions& opt) {
  auto* b = new QPushButton(qu(caption), this);
  b->setAutoDefault(false);
  if (!opt.tooltip.empty()) b->setToolTip(qu(opt.tooltip));
  if (!opt.message.empty()) setMessage(b, opt.message);
  onClick(b, std::move(action), opt.cancel);
  grid_->addWidget(b, row, col);
  return b;
}

QToolButton* Form::bitmapButton(int row, int col, const std::string& path,
                                std::function<void()> action, const ButtonOptions& opt) {
  auto* b = new QToolButton(this);
  QPixmap pm = kit::loadPixmap(QString::fromStdString(xb::resolvePath(path)));
  if (!pm.isNull()) {
    b->setIcon(QIcon(pm));
    b->setIconSize(pm.size());
  }
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  if (!opt.tooltip.empty()) b->setToolTip(qu(opt.tooltip));
  if (!opt.message.empty()) setMessage(b, opt.message);
  onClick(b, std::move(action), opt.cancel);
  grid_->addWidget(b, row, col);
  return b;
}

QTabWidget* Form::folder(int row, int col, const std::vector<std::string>& tabs, int colSpan) {
  auto* t = new QTabWidget(this);
  for (const auto& caption : tabs) {
    auto* page = new Form(t);
    page->grid()->setContentsMargins(8, 8, 8, 8);
    page->grid()->setRowStretch(64, 1);  // keep rows at the top of a taller page
    t->addTab(page, qu(caption));
  }
  grid_->addWidget(t, row, col, 1, colSpan);
  return t;
}

Form* Form::page(QTabWidget* folder, int i) { return static_cast<Form*>(folder->widget(i)); }

// ---------------------------------------------------------------------------

Dialog::Dialog(const std::string& title, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()) {
  setWindowTitle(qu(title));  // leading blanks are part of the caption
  setModal(true);
  setFont(dialogFont());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* v = new QVBoxLayout(this);
  body_ = new Form(this);
  v->addWidget(body_);
  auto* row = new QHBoxLayout;  // the button row, centred
  buttons_ = new QHBoxLayout;
  row->addStretch(1);
  row->addLayout(buttons_);
  row->addStretch(1);
  v->addLayout(row);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton* Dialog::addButton(const std::string& caption, std::function<void()> action,
                               const ButtonOptions& opt) {
  auto* b = new QPushButton(qu(caption), this);
  b->setAutoDefault(true);  // Enter on a focused button presses it
  if (!opt.tooltip.empty()) b->setToolTip(qu(opt.tooltip));
  if (!opt.message.empty()) setMessage(b, opt.message);
  onClick(b, std::move(action), opt.cancel);
  buttons_->addWidget(b);
  return b;
}

QTimer* Dialog::timer(int ms, std::function<void()> action) {
  auto* t = new QTimer(this);
  t->setInterval(ms);
  QObject::connect(t, &QTimer::timeout, this, std::move(action));
  t->start();
  return t;
}

void Dialog::refreshAll() {
  for (Get* g : findChildren<Get*>()) g->refresh();
}

void Dialog::fitScreen() {
  QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  // Room for the window manager's title bar and borders, which are not known
  // before the dialog is shown.
  const QSize room = s->availableGeometry().size() - QSize(16, 40);
  if (width() <= room.width() && height() <= room.height()) return;
  // Too large for the screen (a wide browse in a large font on 1024x768): the
  // dialog takes the room there is and its browse scrolls sideways.
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  setMinimumSize(minimumSizeHint().boundedTo(room));
  setMaximumSize(room);
  resize(sizeHint().boundedTo(room));
}

bool Dialog::run() {
  adjustSize();
  fitScreen();
  if (!parentWidget()) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect r = s->availableGeometry();
      move(r.center() - rect().center());
    }
  }
  return exec() == QDialog::Accepted;
}

void Dialog::accept() {
  if (canClose_ && !canClose_()) return;
  QDialog::accept();
}

void Dialog::reject() {
  if (canClose_ && !canClose_()) return;
  QDialog::reject();
}

void Dialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!initDone_) {
    initDone_ = true;
    if (onInit_) {
      // After the show completes, so that a sound or a message sees the dialog up.
      QTimer::singleShot(0, this, [this] {
        if (onInit_) onInit_();
      });
    }
  }
}

}  // namespace kit
