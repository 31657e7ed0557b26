#pragma once
// The logic of the code-table family, beside (not inside) its widgets: the
// browse's start position and button rules, the duplicate-code test CODCHK,
// the text search, the deletion-mark toggle and the add/edit values. Every
// function works on a station's work areas (xb::station() in the program, a
// second WorkAreas in tests) and shows its messages through kit::messages().
//
// Texts read from or written to tables are cp874 bytes; texts typed into or
// shown by widgets are UTF-8 and are converted at the EditValues boundary.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes/members.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

namespace codes {

// Positions a browse's table at its start text: the first code that begins
// with it, or the first record when none does (an empty text finds the first).
void startAt(xb::WorkArea& wa, std::string_view start);

// The duplicate-code test of every add/edit dialog, on the current table:
// false (after a 900 Hz tone and the warning "รหัสนี้มีในตารางข้อมูลแล้ว !")
// when newCode differs from oldCode and is already a code of the table,
// marked records included. The record pointer is left where it was.
bool CODCHK(xb::WorkAreas& ws, std::string_view oldCode, std::string_view newCode);
bool CODCHK(std::string_view oldCode, std::string_view newCode);

// Which editing buttons the logged-in user's rights (cTrustee, read now) allow.
struct ButtonRights {
  bool edit;  // "เ&พิ่ม", "แ&ก้ไข", "&ลบ"
  bool seek;  // "&ค้นหา"
};
ButtonRights buttonRights(const Member& m);

// The select button (enterKey false) and, in a pick list, the Enter key:
// true when the dialog may close on the current record; on a marked record
// shows the member's warning (Enter: the shared one) and gives false.
bool mayChoose(const Member& m, const xb::WorkArea& wa, bool enterKey);
// "แ&ก้ไข": true when the edit dialog may open; a marked record is warned about.
bool mayEdit(const Member& m, const xb::WorkArea& wa);

// A double-click on a row edits only in maintenance mode, on an unmarked
// record, with "แ&ก้ไข" enabled; in every other case it closes the dialog,
// which leaves that row as a pick list's choice.
enum class DoubleClick { Edit, Close };
DoubleClick doubleClick(bool maintenance, bool editEnabled, bool marked);

// The search: asks nothing (the dialog asks), moves forward from the record
// after the current one to the first whose upper-cased CODE+NAME contains the
// trimmed, upper-cased text. Not found (an empty text never is): the member's
// warning, and the pointer goes back. Never wraps to the top.
bool searchNext(const Member& m, xb::WorkArea& wa, std::string_view text);

// The deletion-mark toggle on the current record: sound 8, the member's
// question (default No); on Yes the mark is flipped under a record lock and
// committed. Returns true when the record changed. With no current record
// (the end of the table) it does nothing.
bool toggleMark(const Member& m, xb::WorkAreas& ws);
// The weighings (not marked deleted) whose field of the member's table holds
// `code` (cp874): 0 for a member that weighings do not name, -1 when the
// weighing table cannot be read. Asked before a code is marked deleted.
long weighingsUsing(const Member& m, std::string_view code);

// The edit values of the add/edit dialog, one per member field.
class EditValues {
 public:
  // Remembers the current record; for adding, reads the blank record behind
  // the last one, so every value starts blank.
  EditValues(const Member& m, xb::WorkArea& wa, bool adding);

  const Member& member() const { return m_; }
  bool adding() const { return adding_; }
  size_t count() const { return vals_.size(); }
  int width(size_t i) const { return widths_[i]; }
  char type(size_t i) const { return types_[i]; }
  const xb::Value& value(size_t i) const { return vals_[i]; }
  // The value an entry field binds to (texts blank-filled to the field width).
  xb::Value& valueRef(size_t i) { return vals_[i]; }
  const xb::Bytes& oldCode() const { return oldCode_; }
  uint32_t remembered() const { return remembered_; }

  // The field as an entry shows it (UTF-8; a number without blanks, "" for 0
  // when it has never been set), and the text an entry gives back: the
  // field's picture applied ("@!" turns letters to upper case), cut to width.
  std::string display(size_t i) const;
  void setDisplay(size_t i, std::string_view utf8);

  // The check run when field i is left: CODCHK (and, for user and report
  // codes, the file-name stem) on the code, non-blank on the name. On false a
  // warning has been shown (except for a blank name) and the focus stays.
  bool check(xb::WorkAreas& ws, size_t i) const;

  // After the dialog. Confirmed with a non-blank code: append (adding) or lock
  // the remembered record, assign every field, commit and unlock; the record
  // is current. Otherwise, and when there is no record to lock (editing at
  // the end of the table), go back to the remembered record. True when saved.
  bool finish(xb::WorkAreas& ws, bool confirmed);

 private:
  const Member& m_;
  bool adding_;
  uint32_t remembered_;
  xb::Bytes oldCode_;
  std::vector<xb::Value> vals_;
  std::vector<int> widths_;
  std::vector<char> types_;
};

}  // namespace codes
