#pragma once
// The weighing screen's logic, beside (not inside) its widgets: the screen
// values, which controls are enabled, and the operations behind the fields,
// the push buttons and the image buttons. The dialog (process.h) lays out
// the controls, binds them to the screen values and redraws them when the
// logic asks; tests drive the same operations without a screen.
//
// The screen values are application-wide variables (so the [Condition]
// expressions and the ticket layouts read them by name) that exist only while
// the screen is open:
//   cTicket cDate cTime cCarType cCarName cCompany cComName cProduct cProName
//   cSubcon cSubName cRemark1 cRemark2 cRemark3 cTare cGross cNet
//   nStep nPos lExit cRecStat cDisStat cVar1 cVar2 cVar3
// Texts are cp874, blank-filled to the widths of the fields they come from.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/origins.h"
#include "data/tables.h"
#include "scale/reader.h"
#include "scale/settings.h"
#include "xbase/text.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

namespace weighing {

// The fields in tab order.
enum class Field : int {
  Ticket, Date, Time, CarType, CarName, Company, ComName, Product, ProName, Subcon, SubName,
  Remark1, Remark2, Remark3, Tare, Gross, Net
};
inline constexpr int kFieldCount = 17;
// The push buttons (oGBtn1..oGBtn4).
enum class Push : int { Save, Cancel, ReadTare, ReadGross };
inline constexpr int kPushCount = 4;

// What the logic asks of the screen. Without a view the operations still run.
class View {
 public:
  virtual ~View() = default;
  // Shows every screen value, the status texts and the enabled states again.
  virtual void redraw() = 0;
  virtual void focus(Field f) = 0;
};

// Seams to the rest of the system; the defaults are the program's own.
struct Hooks {
  // The pick list of code table n (1 weighing type .. 4 extra table) on its
  // open, selected table, starting at `start` (trimmed cp874 code).
  std::function<void(int n, const xb::Bytes& start)> pickList;
  // A weight reader of the scale: 1 tare, 2 gross; it sets cTare or cGross
  // and tells `effects`.
  std::function<void(int which, scale::ReadEffects* effects)> readWeight;
  // Prints the ticket of the record on display: port 0 on the page printer,
  // 1..4 on the serial ticket printer of that port.
  std::function<void(int port)> printTicket;
  std::function<void(int number)> sound;              // a numbered sound cue
  std::function<void(double hz, double ticks)> tone;  // a beep
  // Seconds a save or a mark waits for a record lock or an append that
  // another station holds; 0 waits as long as it takes, as every write of
  // the system does.
  double lockWait = 0;
};

// Record status texts (UTF-8 as the Parts name them).
inline constexpr const char* kMarkedStatus = "สั่งลบข้อมูล";
// Told when a correction would give its weighing another weighing's number
// (UTF-8; the number follows).
inline constexpr const char* kTicketInUse = "เลขที่บัตรชั่งนี้มีอยู่แล้ว : ";

class Screen : public scale::ReadEffects {
 public:
  explicit Screen(xb::WorkAreas& ws, Hooks hooks = {});
  ~Screen() override;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // PROCESS before the dialog: closes every table, opens the audit, code, user
  // and weighing tables shared (each described by its own name), goes to the
  // latest weighing and creates the screen values. False after OPEN's message
  // (every table closed again).
  bool open();
  // PROCESS after the dialog: closes every table and releases the values.
  void close();
  void setView(View* v) { view_ = v; }
  // The dialog is up: sound 3.
  void shown() { sound(3); }

  // The state of the controls.
  bool enabled(Field f) const { return field_[size_t(f)]; }
  bool enabled(Push b) const { return push_[size_t(b)]; }
  bool imagesEnabled() const { return images_; }
  bool browsing() const;  // lExit: no entry in progress, the screen may close
  int step() const;       // nStep: 1 new weighing, 3 correction

  // Part of the screen as the logic sees it.
  xb::WorkArea& wdata();
  xb::WorkAreas& workAreas() { return ws_; }

  // ---- Display and paging -------------------------------------------------
  void PRODISP();
  void PRONEXT();
  void PROPREV();
  void PROTOP();
  void PROBOTTOM();

  // ---- Entries ------------------------------------------------------------
  void PROADD();
  void PROEDIT();
  bool CDPOP(int n);
  void VAR_EQ(int n);
  bool PCOND(int n);
  void VARDEFINE();
  bool SHOWNET();
  void MACTARE();
  bool COMPCHK();
  void PROGETU();
  void PROGETC();

  // The validations of the fields and the actions of the buttons.
  bool validCode(int n);    // code field n (1..4): CDPOP, next field, CONSEC for the type, PCOND
  bool validRemark(int n);  // remark n: PCOND(n)
  bool validWeight();       // tare or gross: SHOWNET, PCOND(3)
  void readTare();
  void readGross();
  void cancel();            // sound 11, PROGETC
  void edit();              // image button 6: right 7, then PROEDIT
  void remove();            // image button 7: right 8, then PRODEL
  void print();             // image button 9: the ticket printer of Misc/Barcode

  // ---- Deletion mark --------------------------------------------------------
  void PRODEL();

  // ---- Weight origins ---------------------------------------------------------
  // The origin letter (data/origins.h) of the tare (which = 1) or the gross
  // as the screen stands: of the record on display while browsing, of the
  // weight in the field during an entry (a weight changed by hand since it
  // was read or carried is typed).
  char origin(int which) const;

  // scale::ReadEffects
  void tareTaken() override;
  void grossTaken() override;

 private:
  void redraw();
  void focus(Field f);
  void setFields(bool on);
  void enableEntryFields(bool correction);
  void enableImages(bool on);
  void sound(int n);
  void beep();
  void positionRelated();
  xb::Bytes nameOf(data::Table table);  // NAME of a code table's current record
  // Evaluates the [Condition] setting held by variable `var`; nullopt when it
  // failed and the error handler chose to go on without it.
  // `type` is the value type the use needs ('N'), 0 for any.
  std::optional<xb::Value> evalSetting(const char* var, char type = 0);
  // Tries `attempt` (a lock, an append or the ticket number) until it holds;
  // each refusal is shown in the error dialog, where the operator tries again
  // or goes back to the screen as it was (false: nothing was written).
  bool acquire(const char* what, const std::function<bool()>& attempt);
  bool lockCurrent();
  void saveRecord();
  // The audit entries of a correction: each value that differs from the
  // record as stored, as (old, new, description).
  struct Change {
    xb::Bytes stored, screen, description;
  };
  std::vector<Change> corrections();
  // One audit entry for each weight taken while the scale was moving.
  void auditMovingWeights();
  // The origins: set when a weight arrives, read from the store for the
  // record on display, recorded with a save.
  void setOrigin(int which, char origin);
  void originsFromDisplay();
  struct OriginAudit {
    xb::Bytes oldValue, newValue, description;
  };
  // The entries a typed or carried weight of this save writes.
  std::vector<OriginAudit> originAudits() const;
  void recordOrigins(const data::origins::Key& before);

  xb::WorkAreas& ws_;
  Hooks hooks_;
  View* view_ = nullptr;
  std::array<bool, kFieldCount> field_{};
  std::array<bool, kPushCount> push_{};
  bool images_ = true;
  bool open_ = false;
  uint32_t appended_ = 0;  // the record this new weighing was appended as (0: none yet)
  std::optional<xb::Bytes> ticket_;  // the number taken for that record
  // Per weight (0 tare, 1 gross): its origin and the weight it holds for.
  std::array<char, 2> origin_{data::origins::kNone, data::origins::kNone};
  std::array<double, 2> originWeight_{};
};

}  // namespace weighing
