/*
 * Holds the code tables' rules that need no widgets: start position, duplicate-code check, rights,
 * marked-record warnings, search, the deletion-mark toggle and EditValues. CODCHK and searchNext
 * put the record pointer back where it was whenever they do not move to a result. EditValues
 * remembers the starting record when it is built; finish then either writes under a lock or
 * returns to that record. weighingsUsing reads the weighing table in a work-area set of its own,
 * so the caller's areas and their positions are untouched.
 */
#include "codes/codetable.h"

#include "data/access.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "sound/sound.h"
#include "users/rights.h"
#include "xbase/scan.h"
#include "xbase/text.h"
#include "xbase/trace.h"

namespace codes {

void startAt(xb::WorkArea& wa, std::string_view start) {
  if (!wa.seek(start)) wa.goTop();
}

bool CODCHK(xb::WorkAreas& ws, std::string_view oldCode, std::string_view newCode) {
  xb::Trace trace("CODCHK");
  xb::WorkArea& wa = ws.current();
  const int pos = wa.fieldPos("CODE");
  // Both codes are padded to the CODE field's width, so the equality test and the seek are exact;
  // without a CODE field the new code's own length is used. Example: width 6 turns "AB" and "AB  "
  // into the same key, which counts as unchanged.
  const size_t width = pos >= 0 ? size_t(wa.field(pos).len) : newCode.size();
  const xb::Bytes oldKey = xb::padRight(oldCode, width);
  const xb::Bytes newKey = xb::padRight(newCode, width);
  if (oldKey == newKey) return true;
  // The seek moves the pointer, so the record is saved before it and restored whatever it found.
  const uint32_t keep = wa.recno();
  const bool taken = wa.seek(newKey);  // full width: an exact look-up, marked records included
  wa.go(keep);
  if (!taken) return true;
  sound::TONE(900, 1);
  kit::MsgAlert(txt::kCodeTaken, txt::kCodeTakenCaption);
  return false;
}

bool CODCHK(std::string_view oldCode, std::string_view newCode) {
  return CODCHK(xb::station(), oldCode, newCode);
}

ButtonRights buttonRights(const Member& m) {
  // Edit needs right 3, and also right 9 for members with needsRight9. Seek is allowed with the
  // edit right, or without it when the member sets seekWithoutRight.
  const bool edit = users::granted(3) && (!m.needsRight9 || users::granted(9));
  return {edit, edit || m.seekWithoutRight};
}

bool mayChoose(const Member& m, const xb::WorkArea& wa, bool enterKey) {
  if (!wa.deleted()) return true;
  if (enterKey)
    kit::MsgAlert(txt::kEnterWarn, txt::kEnterWarnCaption);
  else
    kit::MsgAlert(text(m.selectWarn), text(m.selectWarnCaption));
  return false;
}

bool mayEdit(const Member& m, const xb::WorkArea& wa) {
  if (!wa.deleted()) return true;
  kit::MsgAlert(txt::kEditWarn, text(m.editWarnCaption));
  return false;
}

DoubleClick doubleClick(bool maintenance, bool editEnabled, bool marked) {
  return (maintenance && editEnabled && !marked) ? DoubleClick::Edit : DoubleClick::Close;
}

bool searchNext(const Member& m, xb::WorkArea& wa, std::string_view text) {
  // Upper-casing touches Latin letters only, so Thai is compared unchanged.
  const xb::Bytes needle = xb::upper(xb::alltrim(text));
  // Starts one record past the current one; the saved number brings the pointer back when nothing
  // matches.
  const uint32_t keep = wa.recno();
  wa.skip(1);
  // An empty needle goes straight to the not-found warning, so searching for blanks never matches.
  if (!needle.empty()) {
    for (; !wa.eof(); wa.skip(1)) {
      // CODE and NAME are joined with no separator, so a match may span the end of the code and
      // the start of the name.
      const xb::Bytes hay = xb::upper(wa.get("CODE").str() + wa.get("NAME").str());
      if (hay.find(needle) != xb::Bytes::npos) return true;
    }
  }
  kit::MsgAlert(codes::text(m.notFound), codes::text(m.notFoundCaption));
  wa.go(keep);
  return false;
}

long weighingsUsing(const Member& m, std::string_view code) {
  // Only four members have a column in the weighing table; the user and report lists give 0.
  const char* field = m.id == MemberId::Company   ? "COMPANY"
                      : m.id == MemberId::Product ? "PRODUCT"
                      : m.id == MemberId::CarType ? "CARTYPE"
                      : m.id == MemberId::Subcon  ? "SUBCON"
                                                  : nullptr;
  if (!field) return 0;
  // A work area set of its own: the browse's areas and their current one stay.
  xb::WorkAreas own;
  try {
    // Opened under the alias WDATA. A failed open or a thrown xb::Error gives -1, which toggleMark
    // treats like 0 because it adds the count only when it is positive.
    if (!own.use(data::tablePath(data::tableDef(data::Table::WDATA)), "WDATA", false, true)) return -1;
  } catch (const xb::Error&) {
    return -1;
  }
  xb::WorkArea& w = own.current();
  const int pos = w.fieldPos(field);
  if (pos < 0) return 0;
  // Records are compared as raw bytes: the field's offset and width within the record, against the
  // code padded to that width. Records starting with '*' (the deletion mark) and records too short
  // to hold the field are not counted.
  const size_t off = w.fieldOffset(pos), len = size_t(w.field(pos).len);
  const std::string want = xb::padRight(code, len);
  long n = 0;
  xb::OrderReader rd(w);
  while (rd.next()) {
    const std::string_view rec = rd.record();
    if (rec.size() >= off + len && rec[0] != '*' && rec.substr(off, len) == want) ++n;
  }
  return n;
}

bool toggleMark(const Member& m, xb::WorkAreas& ws) {
  xb::WorkArea& wa = ws.current();
  if (wa.eof()) return false;  // no current record (an empty table): nothing to mark
  sound::TSOUND(8);
  const bool marked = wa.deleted();
  std::string ask = text(marked ? m.askRecall : m.askMark);
  if (!marked) {
    // Weighings keep their code when it leaves the table: say how many would
    // then carry a code that no list names.
    const int pos = wa.fieldPos("CODE");
    // Counted only before marking, not before recalling. A table without CODE counts as 0.
    const long used = pos < 0 ? 0 : weighingsUsing(m, wa.get(pos).str());
    if (used > 0)
      ask = "รหัสนี้ใช้อยู่ในรายการชั่ง " + std::to_string(used) + " รายการ\n" + ask;
  }
  if (!kit::MsgNoYes(ask, txt::kConfirmCaption)) return false;
  // The mark changes only after Yes and a successful record lock; if either fails, false is
  // returned and nothing is written.
  if (!data::REC_LOCK(ws, 0)) return false;
  // Do what the user was asked about, even if another station toggled the
  // mark in the meantime: flipping the fresh state would undo the question.
  if (marked)
    wa.recall();
  else
    wa.markDeleted();
  wa.commit();
  wa.unlock();
  return true;
}

// ---------------------------------------------------------------------------

EditValues::EditValues(const Member& m, xb::WorkArea& wa, bool adding)
    : m_(m), adding_(adding), remembered_(wa.recno()) {
  // goBottom and one more skip land past the last record, where get reads blank values. An empty
  // table is already at eof after goBottom, so it is not skipped again.
  if (adding) {
    wa.goBottom();
    if (!wa.eof()) wa.skip(1);
  }
  for (const EditField& f : m.fields) {
    const int pos = wa.fieldPos(f.field);
    // Every member field must exist in the table, or construction throws EG_NOFIELD.
    if (pos < 0) throw xb::Error(xb::EG_NOFIELD, "no such field", f.field, "CODES");
    const xb::FieldDef& def = wa.field(pos);
    widths_.push_back(def.len);
    types_.push_back(def.type);
    xb::Value v = wa.get(pos);
    // Character values are padded to the field length, so entry fields bind to full-width texts.
    if (def.type == 'C') v = xb::Value::text(xb::padRight(v.str(), size_t(def.len)));
    vals_.push_back(std::move(v));
  }
  // The first field is taken as the code that CODCHK compares new entries against, so an unchanged
  // code passes.
  oldCode_ = vals_.empty() ? xb::Bytes{} : vals_[0].str();
}

std::string EditValues::display(size_t i) const {
  const xb::Value& v = vals_[i];
  if (v.isNumber()) {
    const double n = v.num();
    // Any zero shows as an empty string; other numbers show in their shortest form.
    return n == 0 ? std::string{} : xb::shortestNumber(n);
  }
  return xb::toUtf8(xb::rtrim(v.str()));
}

void EditValues::setDisplay(size_t i, std::string_view utf8) {
  const std::string_view picture = m_.fields[i].picture;
  if (types_[i] == 'N') {
    // "9999999999": digits only, up to the field width; an empty entry is 0.
    std::string digits;
    // Example: width 3 and entry "1a2b34" keep "123"; the 4 is dropped once three digits are held.
    for (char c : utf8)
      if (c >= '0' && c <= '9' && digits.size() < size_t(widths_[i])) digits += c;
    vals_[i] = xb::Value::number(xb::readNumber(digits), widths_[i], 0);
    return;
  }
  // Entries are converted from UTF-8 to table bytes, and only the "@!" picture upper-cases them
  // before padding.
  xb::Bytes s = xb::fromUtf8(utf8);
  if (picture == "@!") s = xb::upper(s);
  vals_[i] = xb::Value::text(xb::padRight(s, size_t(widths_[i])));
}

bool EditValues::check(xb::WorkAreas& ws, size_t i) const {
  switch (m_.fields[i].check) {
    case Check::None:
      return true;
    case Check::NotBlank:
      return !xb::alltrim(vals_[i].str()).empty();
    // A code that fails validFileStem stops here with its own warning. Otherwise it falls through
    // to the duplicate test like any plain code.
    case Check::CodeStem:
      if (!validFileStem(vals_[i].str())) {
        kit::MsgAlert(txt::kBadStem, txt::kBadStemCaption);
        return false;
      }
      [[fallthrough]];
    case Check::Code:
      return CODCHK(ws, oldCode_, vals_[i].str());
  }
  return true;
}

bool EditValues::finish(xb::WorkAreas& ws, bool confirmed) {
  xb::WorkArea& wa = ws.current();
  // Not confirmed, no fields, or a blank first field: nothing is written, and the pointer returns
  // to the starting record.
  if (!confirmed || vals_.empty() || xb::alltrim(vals_[0].str()).empty()) {
    wa.go(remembered_);
    return false;
  }
  bool held = true;
  if (adding_) {
    // Adding appends a record with ADD_REC; editing first returns to the remembered record, and
    // that record is the one locked.
    held = data::ADD_REC(ws, 0);
  } else {
    wa.go(remembered_);
  }
  // Editing with no current record (the end of an empty table) has nothing
  // to lock and nothing to write.
  if (!held || !data::REC_LOCK(ws, 0)) {
    wa.go(remembered_);
    return false;
  }
  // Fields are assigned by name in the member's order, then committed and unlocked; the written
  // record stays current.
  for (size_t i = 0; i < vals_.size(); ++i) wa.put(m_.fields[i].field, vals_[i]);
  wa.commit();
  wa.unlock();
  return true;
}

}  // namespace codes
