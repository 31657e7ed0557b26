/*
 * Builds the main application window: a central client area for pictures and texts, a status bar
 * with a centred message and CAPS, NUM, INS, DATE and CLOCK indicators, a menu bar and a button
 * bar. An application-wide event filter catches status tips from every widget into the message
 * area and reads lock-key state from native key events. A one-second timer refreshes the date,
 * clock and insert indicator. Menu entries carry optional guards stored in guards_;
 * applyMenuGuards re-evaluates them, and named_ lets callers find entries by name until the next
 * setMenu.
 */
#include "kit/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QFontInfo>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "kit/browse.h"
#include "kit/get.h"
#include "kit/picfile.h"
#include "kit/qtext.h"
#include "xbase/os.h"

namespace kit {

namespace {

// A picture that reports left clicks by row and column.
class ClickPicture : public QLabel {
 public:
  // The callback receives row then column, that is y before x, in the label's own pixels.
  ClickPicture(QWidget* parent, std::function<void(int, int)> fn) : QLabel(parent), fn_(std::move(fn)) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && fn_) {
      const QPoint p = e->position().toPoint();
      fn_(p.y(), p.x());
    }
  }

 private:
  std::function<void(int, int)> fn_;
};

// A text that always shows whole: when it is wider than its box, it is drawn
// in a smaller size of its font rather than cut (the boxes have fixed sizes).
class FitLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = contentsRect().adjusted(2, 0, -2, 0);
    QFont f = font();
    int px = QFontInfo(f).pixelSize();
    // The size drops one pixel at a time until the text fits the width and the height plus 4
    // pixels, stopping at 6 pixels.
    while (px > 6) {
      QFontMetrics fm(f);
      if (fm.horizontalAdvance(text()) <= r.width() && fm.height() <= r.height() + 4) break;
      f.setPixelSize(--px);
    }
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, int(alignment()), text());
  }
};

// X11 keeps the lock keys in the native modifier state of every key event.
constexpr quint32 kX11LockMask = 0x2;  // Caps Lock
constexpr quint32 kX11Mod2Mask = 0x10;  // Num Lock

}  // namespace

// Falls back to 1024 x 768 when there is no primary screen.
QSize screenSize() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(1024, 768);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  client_ = new QWidget(this);
  client_->setAutoFillBackground(true);
  setCentralWidget(client_);

  auto* sb = statusBar();
  sb->setSizeGripEnabled(false);
  msg_ = new FitLabel(sb);
  msg_->setAlignment(Qt::AlignCenter);
  sb->addWidget(msg_, 1);
  for (const char* k : {"CAPS", "NUM", "INS", "DATE", "CLOCK"}) {
    auto* l = new QLabel(QString::fromLatin1(k), sb);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    // Each indicator is sized for its widest text plus 16 pixels so the panel does not resize as
    // the clock ticks.
    const char* widest = k == std::string("DATE") ? "00/00/0000" : k == std::string("CLOCK") ? "00:00:00" : k;
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 16);
    sb->addPermanentWidget(l);
    indicators_[k] = l;
  }
  // The lock lamps start off until a key event carries native state.
  indicators_["CAPS"]->setEnabled(false);
  indicators_["NUM"]->setEnabled(false);
  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, [this] { tick(); });
  clock_->start(1000);
  tick();
  // Message texts of every widget (menus, buttons, dialogs' controls) and the
  // keyboard state come through the application's events.
  qApp->installEventFilter(this);
}

void MainWindow::open() {
  // Without a window manager (a kiosk session, a test display) nothing would
  // maximise the window: give it the screen first.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) setGeometry(s->availableGeometry());
  showMaximized();
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // After a font change the indicator minimum widths are measured again with the new font.
  if (e->type() == QEvent::FontChange)
    for (auto& [k, l] : indicators_) {
      const char* widest = k == "DATE" ? "00/00/0000" : k == "CLOCK" ? "00:00:00" : k.c_str();
      l->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QString::fromLatin1(widest)) + 16);
    }
}

void MainWindow::tick() {
  indicators_["DATE"]->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  indicators_["CLOCK"]->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
  // The INS lamp follows the shared insert state of the entry fields.
  indicators_["INS"]->setEnabled(insertState());
}

QLabel* MainWindow::indicator(const char* which) const {
  auto it = indicators_.find(which);
  // An unknown indicator name gives nullptr.
  return it == indicators_.end() ? nullptr : it->second;
}

void MainWindow::setDefaultMessage(const std::string& text) {
  default_ = qu(text);
  msg_->setText(default_);
}

QString MainWindow::messageText() const { return msg_->text(); }

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::StatusTip: {
      const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
      // An empty tip, sent when the pointer leaves an item, brings back the default message.
      msg_->setText(tip.isEmpty() ? default_ : tip);
      // Handled here: the main window's own handling would show it as a
      // temporary message over the bar, left-aligned and hiding the indicators.
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(e);
      // Events without native modifiers or a scan code are skipped, so key events made by code do
      // not switch the lamps off.
      if (k->nativeModifiers() != 0 || k->nativeScanCode() != 0) {
        indicators_["CAPS"]->setEnabled(k->nativeModifiers() & kX11LockMask);
        indicators_["NUM"]->setEnabled(k->nativeModifiers() & kX11Mod2Mask);
      }
      if (k->key() == Qt::Key_Insert && e->type() == QEvent::KeyPress) {
        // Deferred so that the field's own Insert handling has already toggled the state when tick
        // reads it.
        QTimer::singleShot(0, this, [this] { tick(); });  // fields toggle the state first
      }
      break;
    }
    default: break;
  }
  // The filter never consumes key events; they go on to their targets.
  return QMainWindow::eventFilter(o, e);
}

QAction* MainWindow::makeEntry(QWidget* owner, const MenuItem& m) {
  auto* a = new QAction(qu(m.caption), owner);
  if (!m.message.empty()) a->setStatusTip(qu(m.message));
  if (m.action) connect(a, &QAction::triggered, this, [fn = m.action] { fn(); });
  if (!m.name.empty()) named_[m.name] = a;
  if (m.enabled) {
    // A guard is evaluated now and again on each applyMenuGuards call.
    guards_.emplace_back(a, m.enabled);
    a->setEnabled(m.enabled());
  }
  return a;
}

// Recursive: an item with children becomes a submenu, registered like a plain entry.
void MainWindow::addItems(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const auto& m : items) {
    if (m.separator) {
      menu->addSeparator();
    } else if (!m.items.empty()) {
      QMenu* sub = menu->addMenu(qu(m.caption));
      QAction* a = sub->menuAction();
      if (!m.message.empty()) a->setStatusTip(qu(m.message));
      if (!m.name.empty()) named_[m.name] = a;
      if (m.enabled) {
        guards_.emplace_back(a, m.enabled);
        a->setEnabled(m.enabled());
      }
      addItems(sub, m.items);
    } else {
      menu->addAction(makeEntry(menu, m));
    }
  }
}

void MainWindow::setMenu(const std::vector<MenuItem>& bar) {
  // The name and guard registries are cleared with the menu, so old actions are not kept in them.
  menuBar()->clear();
  named_.clear();
  guards_.clear();
  for (const auto& m : bar) {
    // Separators are skipped at the top level and appear only inside menus.
    if (m.separator) continue;
    if (!m.items.empty()) {
      QMenu* menu = menuBar()->addMenu(qu(m.caption));
      QAction* a = menu->menuAction();
      if (!m.message.empty()) a->setStatusTip(qu(m.message));
      if (!m.name.empty()) named_[m.name] = a;
      if (m.enabled) {
        guards_.emplace_back(a, m.enabled);
        a->setEnabled(m.enabled());
      }
      addItems(menu, m.items);
    } else {
      menuBar()->addAction(makeEntry(menuBar(), m));
    }
  }
}

QAction* MainWindow::menuEntry(const std::string& name) const {
  auto it = named_.find(name);
  return it == named_.end() ? nullptr : it->second;
}

void MainWindow::applyMenuGuards() {
  for (auto& [a, guard] : guards_) a->setEnabled(guard());
}

void MainWindow::setButtonBar(const std::vector<BarButton>& buttons) {
  // A second call replaces the whole bar and its button list.
  if (bar_) {
    removeToolBar(bar_);
    delete bar_;
    buttons_.clear();
  }
  bar_ = new QToolBar(this);
  bar_->setMovable(false);
  bar_->setFloatable(false);
  bar_->setContextMenuPolicy(Qt::PreventContextMenu);
  bar_->setCursor(Qt::PointingHandCursor);
  addToolBar(Qt::TopToolBarArea, bar_);
  bool first = true;
  for (const auto& b : buttons) {
    // A group starts after a 10-pixel gap, except for the first button.
    if (b.group && !first) {
      auto* gap = new QWidget(bar_);
      gap->setFixedWidth(10);
      bar_->addWidget(gap);
    }
    first = false;
    auto* tb = new QToolButton(bar_);
    tb->setFixedSize(34, 34);
    tb->setAutoRaise(false);  // the three-dimensional look
    // The buttons never take the focus, so the entry field being left keeps it while the button's
    // action runs.
    tb->setFocusPolicy(Qt::NoFocus);
    QPixmap pm = kit::loadPixmap(QString::fromStdString(xb::resolvePath(b.bitmap)));
    if (!pm.isNull()) {
      tb->setIcon(QIcon(pm));
      // Large images are shown at no more than 30 x 30 inside the 34-pixel button.
      tb->setIconSize(pm.size().boundedTo(QSize(30, 30)));
    }
    if (!b.tooltip.empty()) tb->setToolTip(qu(b.tooltip));
    if (!b.message.empty()) tb->setStatusTip(qu(b.message));
    if (b.action) connect(tb, &QToolButton::clicked, this, [fn = b.action] { fn(); });
    bar_->addWidget(tb);
    buttons_.push_back(tb);
  }
}

QLabel* MainWindow::setPicture(const std::string& path, QPoint topLeft, QSize size,
                               std::function<void(int, int)> onClick) {
  auto* l = new ClickPicture(client_, std::move(onClick));
  QPixmap pm = kit::loadPixmap(QString::fromStdString(xb::resolvePath(path)));
  if (!pm.isNull()) l->setPixmap(pm);  // shown at its own size, never stretched
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The geometry is fixed in client-area pixels; the label clips the image and does not lay it
  // out.
  l->setGeometry(QRect(topLeft, size));
  l->setCursor(Qt::PointingHandCursor);
  l->show();
  return l;
}

QLabel* MainWindow::addText(const std::string& text, QRect rect, int textColor, int paneColor,
                            Qt::Alignment align) {
  auto* l = new FitLabel(qu(text), client_);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(align | Qt::AlignVCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  // Both colours go through winColor, so they take the same numbers as the rest of the program.
  p.setColor(QPalette::WindowText, winColor(textColor));
  p.setColor(QPalette::Window, winColor(paneColor));
  l->setPalette(p);
  l->setGeometry(rect);
  l->show();
  return l;
}

void MainWindow::setBackground(const QBrush& brush) {
  QPalette p = client_->palette();
  // It shows because the constructor turned on auto-fill for the client area.
  p.setBrush(QPalette::Window, brush);
  client_->setPalette(p);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // A canClose_ callback that answers false keeps the window open.
  if (canClose_ && !canClose_()) {
    e->ignore();
    return;
  }
  QMainWindow::closeEvent(e);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shown_) {
    shown_ = true;
    // Only the first show runs the callback, and only once the event loop runs again, after the
    // window is on screen.
    if (onFirstShow_) QTimer::singleShot(0, this, [this] { onFirstShow_(); });
  }
}

}  // namespace kit
