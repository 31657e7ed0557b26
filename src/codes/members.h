#pragma once
// The six code tables are one family: a browse dialog, an add/edit dialog, a
// toggle of the deletion mark and a text search, built once and driven by a
// description of each member. Everything a member shows verbatim (titles,
// captions, message-bar texts, warnings, questions, field labels) sits in the
// one table in members.cpp.
//
// Texts are UTF-8. "{cTable}" inside a text stands for the extra table's
// caption (the application-wide cTable), joined without a blank; text() puts
// it in.
#include <string>
#include <string_view>
#include <vector>

namespace codes {

enum class MemberId { Company, Product, CarType, Subcon, UserList, RepList };

// How the add/edit dialog checks a field when it is left.
enum class Check {
  None,
  Code,      // CODCHK: not taken by another record (marked records count)
  CodeStem,  // CODCHK, and the trimmed code must be usable as a file-name stem
  NotBlank,  // must not be blank
};

struct EditField {
  const char* label;    // "" for the second line of a pair ("&ที่อยู่": ADDR1, ADDR2)
  const char* field;    // table field
  const char* picture;  // "" none, "@!" upper case, "9999999999" digits
  Check check;
};

struct Member {
  MemberId id;
  const char* op;        // operation stem: "COMPANY" -> COMPANY, EDITCOMPANY, ...
  const char* base;      // base name, index name and alias of the table
  const char* describe;  // description for the messages of OPEN
  const char* title;     // browse dialog title
  const char* colCode;   // column headers
  const char* colName;
  const char* browseMsg;  // message-bar text of the browse
  // The select button and its warning on a marked record.
  const char* selectCaption;
  const char* selectWarn;
  const char* selectWarnCaption;
  const char* editWarnCaption;  // "แ&ก้ไข" on a marked record
  // Message-bar texts of "&ค้นหา", "เ&พิ่ม", "แ&ก้ไข", "&ลบ".
  const char* msgSeek;
  const char* msgAdd;
  const char* msgEdit;
  const char* msgDel;
  // The add/edit dialog.
  const char* addTitle;
  const char* editTitle;
  std::vector<EditField> fields;  // tab order; fields[0] is the code
  // The deletion-mark question, when the record is marked / when it is not.
  const char* askRecall;
  const char* askMark;
  // The search.
  const char* seekTitle;
  const char* notFound;
  const char* notFoundCaption;
  // Member traits.
  bool needsRight9;       // editing buttons need positions 3 and 9 (users)
  bool seekWithoutRight;  // "&ค้นหา" stays enabled without position 3 (report list)
  bool userButtons;       // "รหัส&ผ่าน" and "&อำนาจ" when editing (users)
};

// Texts shared by every member.
namespace txt {
inline constexpr const char* kEnterWarn = "ข้อมูลถูกทำเครื่องหมายลบ";
inline constexpr const char* kEnterWarnCaption = "ส่วนตารางรหัส";
inline constexpr const char* kEditWarn = "ข้อมูลถูกทำเครื่องหมายลบ";
inline constexpr const char* kSelectMsg = "เลือกข้อมูลนี้";
inline constexpr const char* kSeek = "&ค้นหา";
inline constexpr const char* kAdd = "เ&พิ่ม";
inline constexpr const char* kEdit = "แ&ก้ไข";
inline constexpr const char* kDel = "&ลบ";
inline constexpr const char* kTop = "&บนสุด";
inline constexpr const char* kTopMsg = "ไปข้อมูลแรกสุด";
inline constexpr const char* kBottom = "&ล่างสุด";
inline constexpr const char* kBottomMsg = "ไปข้อมูลท้ายสุด";
inline constexpr const char* kConfirmCaption = "กรุณายืนยันการทำงาน";
inline constexpr const char* kSeekPrompt = "ค้นหาข้อความ";
inline constexpr const char* kCodeTaken = "รหัสนี้มีในตารางข้อมูลแล้ว !";
inline constexpr const char* kCodeTakenCaption = "คำเตือน";
inline constexpr const char* kOk = "&ตกลง";
inline constexpr const char* kCancel = "&ยกเลิก";
inline constexpr const char* kPassword = "รหัส&ผ่าน";
inline constexpr const char* kRights = "&อำนาจ";
// A user or report code names files (work tables, a layout and its index).
inline constexpr const char* kBadStem = "รหัสนี้ใช้เป็นชื่อแฟ้มไม่ได้ (ห้ามใช้ / \\ : * ? .. และอักขระควบคุม)";
inline constexpr const char* kBadStemCaption = "คำเตือน";
}  // namespace txt

const Member& member(MemberId id);
const std::vector<MemberId>& allMembers();

// A member text with "{cTable}" replaced by the extra table's caption.
std::string text(std::string_view s);

// Whether a trimmed code can stand as the stem of a file name: no path
// separator, no "..", no drive colon, no wildcard, no control character.
// A blank code passes (the dialog saves nothing for it).
bool validFileStem(std::string_view code);

}  // namespace codes
