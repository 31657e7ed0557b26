#pragma once
// The two weight readers of the weighing screen, with one contract: which = 1
// reads the tare, any other value the gross.
//
//  - READWX, the live reader: a small dialog polls the scale on a timer and
//    shows the weight in large digits with its state (at rest, moving, no
//    signal, over range, negative). Its button takes the weight at rest only; a
//    moving weight only for a user with right 8 who confirms it; a lost
//    signal, an over-range or a negative weight never. Closing the window
//    takes nothing.
//  - READW, the demonstration reader: makes up a weight.
//
// Effects of a reading: cTare (which = 1) or cGross becomes the weight, and
// the screen is told so that it redraws the field and switches its buttons.
// readWeight() picks the reader the installation has chosen ([Comm] LiveScale).
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include <optional>

#include "scale/motion.h"
#include "scale/poll.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace scale {

// The weighing screen's side of a reading.
class ReadEffects {
 public:
  virtual ~ReadEffects() = default;
  // Redraw the tare field; disable the tare read button.
  virtual void tareTaken() = 0;
  // Redraw the gross field; disable the gross read button; enable saving.
  virtual void grossTaken() = 0;
};

// Installs the player of numbered sound cues (the application's TSOUND);
// without one the readers are silent.
void setSoundCue(std::function<void(int)> play);

double READWX(int which, ReadEffects* screen = nullptr, QWidget* parent = nullptr);
double READW(int which, ReadEffects* screen = nullptr);
// READWX when cLiveScl begins with "Y", READW otherwise. Returns the weight.
double readWeight(int which, ReadEffects* screen = nullptr, QWidget* parent = nullptr);

// Sets cTare or cGross and tells the screen.
void applyWeight(int which, double weight, ReadEffects* screen);

// The moving weight taken for the tare (which = 1) or the gross since the
// weighing started, for the audit entry written when the weighing is saved.
// A weight read at rest for the same field replaces it.
std::optional<double> movingWeightTaken(int which);
void setMovingWeightTaken(int which, std::optional<double> weight);
void forgetMovingWeights();

// Polling of one scale: an idle timer of nInterv milliseconds whose action is
// RCOMM, a pass that runs on short ticks while the window goes on.
class ScalePoll : public QObject {
  Q_OBJECT
 public:
  ScalePoll(int port, Clock clock, std::chrono::milliseconds passLength, QObject* parent);
  ~ScalePoll() override;
  int port() const { return port_; }
  int passes() const { return passes_; }  // passes ended so far
  bool passRunning() const { return pass_ != nullptr; }
  void start() { timer_.start(); }
  void setTiming(Clock clock, std::chrono::milliseconds passLength);

  // One polling pass: stops the idle timer and opens the port; the pass then
  // goes on by itself and, when it ends, reports the weight and restarts the timer.
  void RCOMM();

 signals:
  void weightRead(double weight);
  // The end of a pass: the frame's reading, or frame false when none came.
  void passEnded(bool frame, const scale::Reading& reading);

 private:
  void step();

  int port_;
  Clock clock_;
  std::chrono::milliseconds passLength_;
  QTimer timer_;  // idle interval between passes
  QTimer tick_;   // steps of a running pass
  std::unique_ptr<PollPass> pass_;
  int passes_ = 0;
};

// The dialog "ค่าน้ำหนักจากเครื่องชั่ง". scale 1..4 polls that scale as soon
// as the dialog opens; 0 shows the "Scale" field and waits for a choice.
class WeightDialog : public QDialog {
  Q_OBJECT
 public:
  explicit WeightDialog(int scale, QWidget* parent = nullptr);
  ~WeightDialog() override;

  double weight() const { return nWei_; }  // nWei
  QLabel* display() const { return oWei_; }
  QLabel* stateLabel() const { return oState_; }
  WeightState state() const { return motion_.state(); }
  bool taken() const { return taken_; }              // closed by taking the weight
  bool takenMoving() const { return takenMoving_; }  // ... while it was moving
  QLineEdit* scaleField() const { return oSGet_; }  // nullptr when the scale is configured
  QPushButton* acceptButton() const { return accept_; }
  ScalePoll* poll() const { return poll_; }  // nullptr until a scale is chosen

  // Starts polling scale 1..4 (a scale polled before stops); any other number
  // puts the focus into the scale field.
  void DISPLAYW(int scale);
  // Validation of the scale field: true (and polling starts) for 1..4.
  bool MULTISCL(int scale);

  // For tests: the clock and length of the passes started from now on.
  void setPassTiming(Clock clock, std::chrono::milliseconds length);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void showWeight(double w);
  void passEnded(bool frame, const Reading& r);
  // A weight is at rest only while frames keep coming: once none has come for
  // a polling interval plus the half second a streaming indicator takes at
  // most between two frames, the state is no signal, even while the pass
  // that waits for the next frame (up to 4 seconds) goes on.
  void checkSilence();
  std::chrono::steady_clock::time_point now() const;
  void showState();
  void take();
  bool validateField();

  int scale_;
  double nWei_ = 0;
  QLabel* oWei_ = nullptr;
  QLabel* oState_ = nullptr;
  MotionDetector motion_{1, 0};
  bool taken_ = false;
  bool takenMoving_ = false;
  QLineEdit* oSGet_ = nullptr;
  QPushButton* accept_ = nullptr;
  ScalePoll* poll_ = nullptr;
  Clock clock_;
  std::chrono::milliseconds passLength_ = kPassLength;
  bool started_ = false;
  std::chrono::steady_clock::time_point lastFrame_{};
  QTimer silence_;  // looks for silence between the frames
};

// How long the scale may stay silent before its weight is no signal.
std::chrono::milliseconds silenceLimit();

}  // namespace scale
