#pragma once
// Where a report goes: the print preview (the dialog), or a file written
// without a preview (kalmo-admin report).
#include <string>

namespace report {

struct Output {
  enum class Kind { Preview, Pdf, Csv, Xlsx };
  Kind kind = Kind::Preview;
  std::string path;       // for the files (a file name of this system, UTF-8)
  int dpi = 0;            // PDF resolution; 0: the printer's
  bool fullPage = false;  // PDF: the whole sheet is printable (no margins)
};

// Report messages and titles.
namespace txt {
inline constexpr const char* kDialogTitle = "ส่วนการจัดทำรายงาน";
inline constexpr const char* kEngineTitle = "  ส่วนจัดทำรายงาน";
inline constexpr const char* kNoLayout = "ไม่พบแฟ้มรูปแบบรายงาน ";   // + report code
inline constexpr const char* kNoColumnLayout = "ไม่พบแฟ้มการทำรายงาน";
inline constexpr const char* kLayoutInUse = "แฟ้มรายงานกำลังถูกใช้งาน";
inline constexpr const char* kDataInUse = "แฟ้มรายงานกำลังถูกใช้";
inline constexpr const char* kNoData = "ไม่มีข้อมูลตามรายการที่ระบุ";
}  // namespace txt

}  // namespace report
