#pragma once
// The report range variables and the selection rule both report engines share.
//
// While the report dialog is open the ranges live in application-wide
// variables (cRepNam, cEject, cNumBeg/cNumEnd, dDayBeg/dDayEnd, cTimBeg/cTimEnd,
// cTypBeg/cTypEnd, cComBeg/cComEnd, cProBeg/cProEnd, cTabBeg/cTabEnd, nActual),
// so report layouts read them by name.
//
// A weighing is selected when it is not marked deleted and TICKET, the date
// and time written as "YYYYMMDDhh:mm:ss", CARTYPE, COMPANY, PRODUCT and SUBCON
// each lie between their begin and end values. Every comparison compares
// cp874 bytes, so the date-and-time range is one continuous span from the
// first day's start time to the last day's end time.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/scan.h"
#include "xbase/workarea.h"

namespace report {

// A range variable: its name and, for texts, its width (0 for the dates).
struct RangeVar {
  const char* name;
  int width;
};
// cRepNam comes first, then cEject, then the begin/end pairs in dialog order.
const std::vector<RangeVar>& rangeVars();

// Creates the range variables with their defaults: the first report code of
// the open REPLIST (code order), "N", the ticket numbers 0000000000 to
// 9999999999, today to today, 00:00:00 to 24:00:00, and the first and last
// codes of the open CARTYPE, COMPANY, PRODUCT and SUBCON tables in code order
// (blank for a table without records, or one that is not open). nActual 0.
// The tables' record pointers are left on their first records.
void setRangeDefaults(xb::WorkAreas& ws);
// Releases them (the dialog closes).
void releaseRangeVars();

// The selection rule over raw records of the weighing table, with the ranges
// read from the variables when it is made.
class Selection {
 public:
  // `wdata`: the open weighing table, for the positions of its fields.
  explicit Selection(const xb::WorkArea& wdata);
  // The ranges only (the deletion mark is tested by deleted()).
  bool inRanges(std::string_view record) const;
  static bool deleted(std::string_view record) { return !record.empty() && record[0] == '*'; }
  bool operator()(std::string_view record) const { return !deleted(record) && inRanges(record); }
  // The range of TICKET, CARTYPE, COMPANY, PRODUCT or SUBCON as record bytes;
  // false for another name.
  bool fieldRange(std::string_view field, size_t& len, std::string& beg, std::string& end) const;
  const std::string& spanBegin() const { return spanBeg_; }
  const std::string& spanEnd() const { return spanEnd_; }

 private:
  struct Field {
    std::string name;
    size_t offset = 0, len = 0;
    std::string beg, end;
  };
  std::vector<Field> fields_;  // TICKET, CARTYPE, COMPANY, PRODUCT, SUBCON
  size_t dateOff_ = 0, timeOff_ = 0;
  std::string spanBeg_, spanEnd_;  // "YYYYMMDDhh:mm:ss"
};

// The weighing table read in the order of its index for a report: the
// selected records (not deleted, in the ranges) one by one, and the records
// between them, none of them selected, as gaps. When the order's key begins
// with the date and time (DTOS(DATE)+TIME), or with one of the range fields
// followed by them (COMPANY+DTOS(DATE)+TIME), the walk goes through the
// index straight to the records of the date-and-time span instead of reading
// every record. Records read advance the progress bar (at the end: 100).
class SelectionWalk {
 public:
  enum class Step { Record, Gap, End };
  SelectionWalk(xb::WorkArea& wdata, const Selection& sel);
  ~SelectionWalk();
  // Record: recno() is the next selected record (the work area's pointer does
  // not move). Gap: one or more records that are not selected come next.
  // End: no record follows.
  Step next();
  uint32_t recno() const { return pending_; }
  // The first record of the step last handed out: the selected record, or
  // the first record of the gap in the order (0 when none is known). The
  // record a reader of the whole order would stand on there.
  uint32_t stepRecno(Step s) const { return s == Step::Record ? pending_ : s == Step::Gap ? gapFirst_ : 0; }
  // The bytes of that record, as read (deletion byte first).
  std::string_view record() const { return rd_->record(); }
  // Whether the order lets the walk skip what lies outside the span.
  bool reaches() const { return reach_; }

 private:
  Step read();
  // The record just read is not selected: a gap begins there unless one is open.
  void openGap() {
    if (!gap_) gapFirst_ = rd_->recno();
    gap_ = true;
  }
  const Selection& sel_;
  std::unique_ptr<xb::OrderReader> rd_;
  bool reach_ = false;
  size_t leadLen_ = 0;              // the range field before the date in the key
  std::string leadBeg_, leadEnd_;
  uint32_t pending_ = 0;
  uint32_t gapFirst_ = 0;           // the first record of the gap being read
  bool gap_ = false, held_ = false, ended_ = false;
  uint64_t read_ = 0, total_ = 0;
  int pct_ = -1;
};

// The progress bar's value: records read x 100 / records in the table, set into
// nActual and handed to the installed observer (the dialog's progress bar).
void setProgress(uint64_t done, uint64_t total);
void setProgressObserver(std::function<void(int)> fn);

}  // namespace report
