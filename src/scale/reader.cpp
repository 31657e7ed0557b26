/*
 * Reads a weight for the tare (which = 1) or the gross (any other value) and stores it in cTare or
 * cGross, either made up at random or taken from a live scale through a modal dialog. In the live
 * path, WeightDialog owns a ScalePoll for the chosen port. ScalePoll alternates an idle timer with
 * a pass that is stepped every 20 ms. At each pass end it emits passEnded and then weightRead,
 * which feed the dialog's MotionDetector and its display. A 50 ms timer in the dialog turns a long
 * gap between frames into no signal, and the accept button then decides from the motion state
 * whether the shown weight may be taken.
 */
#include "scale/reader.h"

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <chrono>
#include <random>

#include "kit/dialog.h"
#include "kit/fonts.h"
#include "kit/messages.h"
#include "users/rights.h"
#include "scale/settings.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace scale {

namespace {

// A function-local static, so the cue player exists before any reader first asks for it; while it
// stays empty, the readers play nothing.
std::function<void(int)>& soundCue() {
  static std::function<void(int)> play;
  return play;
}

// How often a running pass looks at the bytes collected so far.
constexpr int kTickMs = 20;

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }



// Without setAutoFillBackground a child widget does not paint its Window colour, so every coloured
// box and label goes through here.
void fill(QWidget* w, const QColor& back, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, back);
  p.setColor(QPalette::WindowText, text);
  w->setAutoFillBackground(true);
  w->setPalette(p);
}

}  // namespace

void setSoundCue(std::function<void(int)> play) { soundCue() = std::move(play); }

// ---- Effects and the demonstration reader ----------------------------------

void applyWeight(int which, double weight, ReadEffects* screen) {
  // Weights are numbers with three decimals, like the weight fields.
  xb::publics().set(which == 1 ? "cTare" : "cGross", xb::Value::number(weight, 10, 3));
  // The variable is set even without a screen, so a caller that only wants the number still
  // updates cTare or cGross.
  if (!screen) return;
  if (which == 1) screen->tareTaken();
  else screen->grossTaken();
}

// The generator is seeded once from the wall clock, so each run gives a different sequence.
double READW(int which, ReadEffects* screen) {
  static std::mt19937 gen(
      unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
  // The raw count lies in 0..65535 and is divided through divideByFactor with three times cFactor.
  // A tare reading is that value alone; a gross reading adds the current cTare to it.
  const double r = double(gen() % 65536u);
  const double made = divideByFactor(r, 3 * scaleFactor());
  // The gross lies above the tare on the screen, so a net weight is never negative.
  const double w = which == 1 ? made : xb::publics().number("cTare") + made;
  applyWeight(which, w, screen);
  return w;
}

namespace {

// Two independent slots that live for the whole run: which = 1 selects the tare slot and any other
// value selects the gross slot, matching applyWeight.
std::optional<double>& movingSlot(int which) {
  static std::optional<double> tare, gross;
  return which == 1 ? tare : gross;
}

}  // namespace

std::optional<double> movingWeightTaken(int which) { return movingSlot(which); }
void setMovingWeightTaken(int which, std::optional<double> weight) { movingSlot(which) = weight; }

// Both slots are cleared together, so a new weighing starts with no moving weight recorded for
// either field.
void forgetMovingWeights() {
  movingSlot(1).reset();
  movingSlot(2).reset();
}

double READWX(int which, ReadEffects* screen, QWidget* parent) {
  // Cue 12 plays each time the live dialog opens, before any polling starts.
  if (soundCue()) soundCue()(12);
  WeightDialog dlg(defaultScale(), parent);
  dlg.exec();
  if (!dlg.taken()) return 0;  // closed: the field keeps what it had
  const double w = dlg.weight();
  // A weight taken while moving is remembered for the audit entry. A weight taken at rest clears
  // any earlier moving weight for the same field.
  if (dlg.takenMoving()) movingSlot(which) = w;
  else movingSlot(which).reset();
  applyWeight(which, w, screen);
  return w;
}

// The choice is read on every call, so changing cLiveScl takes effect at the next reading without
// a restart.
double readWeight(int which, ReadEffects* screen, QWidget* parent) {
  return liveReaderChosen() ? READWX(which, screen, parent) : READW(which, screen);
}

// ---- ScalePoll --------------------------------------------------------------

ScalePoll::ScalePoll(int port, Clock clock, std::chrono::milliseconds passLength, QObject* parent)
    : QObject(parent), port_(port), clock_(std::move(clock)), passLength_(passLength) {
  // The idle interval is read once here, so a later change of nInterv only applies to a ScalePoll
  // created after it.
  timer_.setInterval(pollInterval());
  connect(&timer_, &QTimer::timeout, this, &ScalePoll::RCOMM);
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, &ScalePoll::step);
}

ScalePoll::~ScalePoll() = default;

void ScalePoll::setTiming(Clock clock, std::chrono::milliseconds passLength) {
  clock_ = std::move(clock);
  passLength_ = passLength;
}

// A timeout that arrives while a pass is still running is ignored, so passes never overlap on the
// port.
void ScalePoll::RCOMM() {
  if (pass_) return;
  timer_.stop();
  pass_ = std::make_unique<PollPass>(port_, clock_, passLength_);
  // If this first step already ends the pass, step() has reset pass_ and restarted the idle timer,
  // so the tick timer must not start.
  step();  // opens the port now
  if (pass_) tick_.start();
}

// The weight, the state and the reading are copied before pass_ is destroyed. passEnded is emitted
// before weightRead, and the idle timer restarts only after both, so the interval is measured from
// the end of a pass.
void ScalePoll::step() {
  if (!pass_ || pass_->step() == PollPass::State::Running) return;
  tick_.stop();
  const double w = pass_->weight();
  const bool frame = pass_->state() == PollPass::State::Frame;
  const Reading r = pass_->reading();
  pass_.reset();
  ++passes_;
  emit passEnded(frame, r);
  emit weightRead(w);
  timer_.start();
}

// ---- WeightDialog -------------------------------------------------------------

WeightDialog::WeightDialog(int scale, QWidget* parent) : QDialog(parent), scale_(scale) {
  setWindowTitle(qs("ค่าน้ำหนักจากเครื่องชั่ง"));
  // The dialog font every dialog uses: built from Font0/Width0/Height0 with the
  // smallest size Thai stays readable at (the settings' own 10 pixels do not).
  setFont(kit::dialogFont());
  fill(this, QColor(0, 0, 128), Qt::white);

  auto* box = new QFrame(this);  // the grey box across the top
  fill(box, QColor(192, 192, 192), Qt::black);
  box->setFrameShape(QFrame::Panel);
  box->setFrameShadow(QFrame::Sunken);
  oWei_ = new QLabel(box);
  oWei_->setAlignment(Qt::AlignCenter);
  oWei_->setFont(kit::makeFont(QStringLiteral("LilyUPC"), 24, 80, true));
  fill(oWei_, QColor(0, 255, 0), QColor(255, 0, 0));
  oWei_->setMinimumWidth(360);
  oState_ = new QLabel(box);
  oState_->setAlignment(Qt::AlignCenter);
  oState_->setFont(kit::makeFont(QStringLiteral("LilyUPC"), 12, 40, true));
  oState_->setMinimumWidth(160);
  auto* boxLayout = new QHBoxLayout(box);
  boxLayout->addWidget(oWei_);
  boxLayout->addWidget(oState_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  auto* row = new QHBoxLayout;
  // Any scale outside 1..4 becomes 0 and the dialog asks for it. The field accepts one digit 0..9,
  // and MULTISCL later refuses 0 and 5..9.
  if (scale_ < 1 || scale_ > 4) {
    scale_ = 0;
    auto* label = new QLabel(QStringLiteral("Scale"), this);
    oSGet_ = new QLineEdit(this);
    oSGet_->setMaxLength(1);
    oSGet_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]?"), oSGet_));
    // The field is as wide as three zeros plus 8 pixels, leaving room for the single digit and the
    // frame.
    oSGet_->setFixedWidth(oSGet_->fontMetrics().horizontalAdvance('0') * 3 + 8);
    oSGet_->installEventFilter(this);
    label->setBuddy(oSGet_);
    row->addWidget(label);
    row->addWidget(oSGet_);
  }
  row->addStretch();
  accept_ = new QPushButton(qs("&ยอมรับ"), this);
  connect(accept_, &QPushButton::clicked, this, &WeightDialog::take);
  row->addWidget(accept_);
  layout->addLayout(row);

  // nWei exists as a public variable only while a dialog lives; the destructor erases it.
  xb::publics().setNumber("nWei", 0);
  showWeight(0);
  showState();
  // Silence is checked every 50 ms, independent of the passes, so a dead scale shows no signal
  // even while a pass still waits.
  silence_.setInterval(50);
  connect(&silence_, &QTimer::timeout, this, &WeightDialog::checkSilence);
  silence_.start();
}

WeightDialog::~WeightDialog() {
  delete poll_;  // stops the timers and closes a port left open by a pass
  xb::publics().erase("nWei");
}

// The running poll gets the new timing too; otherwise only the next scale chosen would use it.
void WeightDialog::setPassTiming(Clock clock, std::chrono::milliseconds length) {
  clock_ = std::move(clock);
  passLength_ = length;
  if (poll_) poll_->setTiming(clock_, passLength_);
}

// nWei_ and the public nWei are always set together, so weight() and the variable never disagree.
void WeightDialog::showWeight(double w) {
  nWei_ = w;
  xb::publics().setNumber("nWei", w);
  oWei_->setText(QString::fromStdString(formatWeight(w)));
}

// With the default interval of 300 ms the limit is 800 ms.
std::chrono::milliseconds silenceLimit() { return std::chrono::milliseconds(pollInterval() + 500); }

std::chrono::steady_clock::time_point WeightDialog::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// Only a pass that delivered a frame advances lastFrame_. A pass without a frame marks the signal
// lost at once.
void WeightDialog::passEnded(bool frame, const Reading& r) {
  const auto t = now();
  if (frame) {
    lastFrame_ = t;
    motion_.add(t, r);
  } else {
    motion_.lost();
  }
  showState();
}

// Already no signal: returning early avoids redrawing the label every 50 ms. Example: with a last
// frame at t and a limit of 800 ms, the check at t + 850 ms reports lost.
void WeightDialog::checkSilence() {
  if (motion_.state() == WeightState::NoSignal) return;
  if (now() - lastFrame_ <= silenceLimit()) return;
  motion_.lost();
  showState();
}

// Stable is drawn green, moving yellow, and each other state red.
void WeightDialog::showState() {
  const WeightState s = motion_.state();
  oState_->setText(qs(stateWord(s)));
  switch (s) {
    case WeightState::Stable: fill(oState_, QColor(0, 160, 0), Qt::white); break;
    case WeightState::Moving: fill(oState_, QColor(255, 255, 0), Qt::black); break;
    default: fill(oState_, QColor(255, 0, 0), Qt::white); break;
  }
}

void WeightDialog::take() {
  const std::string caption = "ค่าน้ำหนักจากเครื่องชั่ง";
  checkSilence();  // the weight shown may be the last before the signal went
  switch (motion_.state()) {
    case WeightState::Stable:
      taken_ = true;
      accept();
      return;
    case WeightState::Moving: {
      if (!users::granted(8)) {
        kit::MsgAlert("น้ำหนักยังไม่นิ่ง กรุณารอให้น้ำหนักนิ่งก่อน", caption);
        return;
      }
      // The value is captured before the modal question, because passes keep running while it is
      // open and may change nWei_. showWeight(w) then puts back the value the user agreed to.
      const double w = nWei_;  // the weight the question names is the one taken
      if (!kit::MsgNoYes("น้ำหนักยังไม่นิ่ง ต้องการรับน้ำหนัก " + formatWeight(w) + " หรือไม่", caption))
        return;
      showWeight(w);
      taken_ = takenMoving_ = true;
      accept();
      return;
    }
    case WeightState::NoSignal: kit::MsgAlert("ไม่มีสัญญาณจากเครื่องชั่ง", caption); return;
    case WeightState::OverRange: kit::MsgAlert("น้ำหนักเกินพิกัดของเครื่องชั่ง", caption); return;
    case WeightState::Negative: kit::MsgAlert("น้ำหนักติดลบ รับค่านี้ไม่ได้", caption); return;
  }
}

// showEvent runs on every show, so the started_ flag starts polling or focuses the field only the
// first time.
void WeightDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (started_) return;
  started_ = true;
  DISPLAYW(scale_);
}

void WeightDialog::DISPLAYW(int scale) {
  showWeight(nWei_);
  if (scale < 1 || scale > 4) {
    if (oSGet_) oSGet_->setFocus();
    return;
  }
  // Choosing the scale already polled keeps its poll and the motion history collected so far.
  if (poll_ && poll_->port() == scale) return;  // already polled
  // One scale at a time: a new choice replaces the polling of the one before.
  delete poll_;
  // A new detector with this port's period and tolerance ensures that readings of the previous
  // scale cannot make the new one look stable.
  motion_ = MotionDetector(stablePeriod(scale), stableTolerance(scale));
  showState();
  poll_ = new ScalePoll(scale, clock_, passLength_, this);
  connect(poll_, &ScalePoll::passEnded, this, &WeightDialog::passEnded);
  connect(poll_, &ScalePoll::weightRead, this, &WeightDialog::showWeight);
  poll_->start();
}

bool WeightDialog::MULTISCL(int scale) {
  if (scale < 1 || scale > 4) return false;
  DISPLAYW(scale);
  return true;
}

// Any number outside 1..4 is refused, for example 0 or 7.
bool WeightDialog::validateField() {
  const int n = int(xb::readNumber(oSGet_->text().toStdString()));
  if (MULTISCL(n)) return true;
  // Refused: the focus stays in the field.
  QTimer::singleShot(0, oSGet_, [f = oSGet_] { f->setFocus(); f->selectAll(); });
  return false;
}

bool WeightDialog::eventFilter(QObject* obj, QEvent* e) {
  if (obj == oSGet_ && oSGet_) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // Enter confirms the field; it must not reach the dialog's button.
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        validateField();
        return true;
      }
    } else if (e->type() == QEvent::FocusOut && isVisible()) {
      auto reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
          reason == Qt::MouseFocusReason)
        validateField();
    }
  }
  return QDialog::eventFilter(obj, e);
}

}  // namespace scale
