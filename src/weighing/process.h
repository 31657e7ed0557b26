#pragma once
// PROCESS: the weighing screen "ส่วนบันทึกการชั่งน้ำหนัก" on the program's
// work areas, and the search list PROCSEEK it opens. The logic lives in
// screen.h; this file lays out the controls and binds them to it.
#include <QPointer>

#include <array>

#include "weighing/screen.h"
#include "kit/dialog.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace weighing {

// Image buttons left to right (oBtm01..oBtm10).
enum class Image : int { Prev, Next, Top, Bottom, Add, Edit, Delete, Search, Print, Exit };
inline constexpr int kImageCount = 10;

class ProcessDialog : public kit::Dialog, public View {
 public:
  explicit ProcessDialog(Screen& screen);
  ~ProcessDialog() override;

  Screen& screen() { return s_; }
  kit::Get* get(Field f) { return fields_[size_t(f)]; }
  QPushButton* button(Push b) { return push_[size_t(b)]; }
  // nullptr for a button this installation does not offer.
  QToolButton* image(Image i) { return images_[size_t(i)]; }
  QLabel* recordStatus() { return recStat_; }
  QLabel* deletionStatus() { return disStat_; }
  // The origin beside the tare (which = 1) or the gross.
  QLabel* originMark(int which) { return origin_[which == 1 ? 0 : 1]; }

  // View
  void redraw() override;
  void focus(Field f) override;

  // The search list (image button 8), modal over this dialog.
  void PROCSEEK();

  // For tests: the screen's dialog while it is open, else nullptr.
  static ProcessDialog* active();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  Screen& s_;
  std::array<kit::Get*, kFieldCount> fields_{};
  std::array<QPushButton*, kPushCount> push_{};
  std::array<QToolButton*, kImageCount> images_{};
  QLabel* recStat_ = nullptr;
  QLabel* disStat_ = nullptr;
  std::array<QLabel*, 2> origin_{};
  ProcessDialog* outer_ = nullptr;
  QPointer<QWidget> clicked_;  // the field the operator last clicked, until a key
};

// Opens the weighing screen for the logged-in user; returns when it closes.
void PROCESS();
void PROCESS(xb::WorkAreas& ws, Hooks hooks = {});

}  // namespace weighing
