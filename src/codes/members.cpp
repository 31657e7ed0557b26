/*
 * Holds the fixed descriptions of the six code-table members and the helpers that read them.
 * member() indexes kMembers by the numeric value of MemberId, so the row order has to follow the
 * enum's values, and allMembers lists the ids in that same order. text() fills the {cTable}
 * placeholder from the public variable cTable on every call, so the Subcon texts follow its
 * current value. validFileStem is the check behind the CodeStem fields of the user and report
 * lists.
 */
#include "codes/members.h"

#include <array>

#include "xbase/publics.h"
#include "xbase/text.h"

namespace codes {

namespace {

// One row per member. Columns, in order: id, operation, base name, OPEN
// description, browse title, column headers, browse message; select button
// caption, its warning and caption; edit-warning caption; message-bar texts of
// search/add/edit/delete; add and edit titles; edit fields; mark questions
// (marked / not marked); search title; not-found warning and caption; traits.
const std::array<Member, 6> kMembers = {{
    {MemberId::Company, "COMPANY", "Company", "รหัสบริษัท", "ตารางข้อมูลรหัสบริษัท",
     "รหัสบริษัท", "ชื่อบริษัท", "ส่วนจัดการข้อมูลรหัสบริษัท",
     "&ตกลง", "ข้อมูลถูกทำเครื่องหมายลบ", "ส่วนตารางรหัส", "ส่วนตารางรหัส",
     "สั่งค้นหาข้อมูล", "สั่งเพิ่มข้อมูล", "สั่งแก้ไขข้อมูล", "สั่งหรือยกเลิกเครื่องหมายลบ",
     "เพิ่มข้อมูลรหัสใหม่", "แก้ไขข้อมูลรหัสเดิม",
     {{"&รหัส", "CODE", "", Check::Code},  // no picture: company codes keep their case
      {"&ชื่อ", "NAME", "", Check::NotBlank},
      {"&ที่อยู่", "ADDR1", "", Check::None},
      {"", "ADDR2", "", Check::None},
      {"&สถานที่ส่ง", "PLACE1", "", Check::None},
      {"", "PLACE2", "", Check::None},
      {"&หมายเหตุ", "REMARKS", "", Check::None}},
     "ยกเลิกเครื่องหมายลบ", "สั่งทำเครื่องหมายลบ",
     "ส่วนการค้นหาข้อมูล", "ไม่พบข้อมูลที่ระบุ !", "ส่วนทำการค้นหา",
     false, false, false},
    {MemberId::Product, "PRODUCT", "Product", "รหัสสินค้า", "ตารางข้อมูลรหัสสินค้า",
     "รหัสสินค้า", "ชื่อสินค้า", "ตารางข้อมูลรหัสสินค้า",
     "&ตกลง", "ข้อมูลถูกทำเครื่องหมายลบ", "ส่วนจัดการรหัสข้อมูล", "ส่วนแก้ไขข้อมูลในตารางรหัส",
     "ส่วนการค้นหาข้อมูลในตาราง", "สั่งเพิ่มข้อมูลในตารางรหัส", "สั่งแก้ไขข้อมูลในตารางรหัส",
     "ทำหรือยกเลิกเครื่องหมายลบข้อมูล",
     "เพิ่มข้อมูลใหม่ในตารางรหัส", "แก้ไขข้อมูลในตารางรหัส",
     {{"&รหัสสินค้า", "CODE", "@!", Check::Code},
      {"&ชื่อสินค้า", "NAME", "", Check::NotBlank}},
     "ยกเลิกเครื่องหมายลบข้อมูล", "ทำเครื่องหมายลบข้อมูล",
     "ส่วนการค้นหาข้อมูลในตารางรหัส", "ไม่พบข้อความที่ระบุ !", "ส่วนการค้นหาข้อมูล",
     false, false, false},
    {MemberId::CarType, "CARTYPE", "CarType", "รหัสประเภท", "ตารางรหัสข้อมูลประเภทการชั่ง",
     "รหัสประเภท", "ชื่อประเภท", "ตารางรหัสประเภทข้อมูลการชั่ง",
     "&ตกลง", "ข้อมูลถูกทำเครื่องหมายลบ", "ส่วนตารางรหัสข้อมูล", "ส่วนแก้ไขข้อมูลในตารางรหัส",
     "ส่วนค้นหาข้อมูลในตาราง", "สั่งเพิ่มข้อมูลในตารางรหัส", "สั่งแก้ไขข้อมูลในตารางรหัส",
     "ทำหรือยกเลิกเครื่องหมายลบข้อมูล",
     "เพิ่มข้อมูลใหม่ในตารางรหัส", "แก้ไขข้อมูลในตารางรหัส",
     {{"&รหัสประเภท", "CODE", "@!", Check::Code},
      {"&ชื่อประเภท", "NAME", "", Check::NotBlank},
      {"ลำดับเ&ข้า", "QIN", "9999999999", Check::None}},
     "ยกเลิกเครื่องหมายลบข้อมูล", "ทำเครื่องหมายลบข้อมูล",
     "ส่วนการค้นหาข้อมูล", "ไม่พบข้อความที่ระบุ !", "ส่วนการค้นหาข้อมูล",
     false, false, false},
    {MemberId::Subcon, "SUBCON", "Subcon", "รหัส{cTable}", "ตารางข้อมูลรหัส{cTable}",
     "รหัส{cTable}", "ชื่อ{cTable}", "ตารางข้อมูลรหัส{cTable}",
     "เ&ลือก", "ข้อมูลถูกทำเครื่องหมายลบ", "ส่วนจัดการตารางรหัส", "ส่วนจัดการตารางรหัส",
     "สั่งค้นหาข้อมูลในตารางรหัส", "สั่งเพิ่มข้อมูลในตารางรหัส", "สั่งแก้ไขข้อมูลในตารางรหัส",
     "สั่งทำหรือยกเลิกเครื่องหมายลบข้อมูล",
     "ส่วนเพิ่มข้อมูลใหม่ในตารางรหัส", "ส่วนแก้ไขข้อมูลในตารางรหัส",
     {{"&รหัส{cTable}", "CODE", "@!", Check::Code},
      {"&ชื่อ{cTable}", "NAME", "", Check::NotBlank},
      {"ราย&ละเอียด", "DESCRIP", "", Check::None},
      {"&หมายเหตุ", "REMARKS", "", Check::None}},
     "สั่งยกเลิกเครื่องหมายลบ", "สั่งทำเครื่องหมายลบ",
     "ส่วนการค้นหาข้อมูล", "ไม่พบข้อความที่ระบุ", "ส่วนการค้นหาข้อมูล",
     false, false, false},
    {MemberId::UserList, "USERLIST", "UserList", "รหัสผู้ใช้โปรแกรม",
     "ตารางข้อมูลรหัสผู้ใช้โปรแกรม", "รหัสผู้ใช้โปรแกรม", "ชื่อผู้ใช้โปรแกรม",
     "ตารางข้อมูลรหัสผู้ใช้โปรแกรม",
     "เ&ลือก", "ข้อมูลนี้ถูกทำเครื่องหมายลบ", "ส่วนจัดการตารางรหัส", "ส่วนกำหนดตารางรหัส",
     "สั่งค้นหาข้อมูลในตารางรหัส", "สั่งเพิ่มข้อมูลในตารางรหัส", "สั่งแก้ไขข้อมูลในตารางรหัส",
     "สั่งทำหรือยกเลิกเครื่องหมายลบ",
     "ส่วนเพิ่มข้อมูลใหม่ในตารางรหัส", "ส่วนแก้ไขข้อมูลในตารางรหัส",
     // Only CODE and NAME are written here: PASS_W and TRUSTEE have dialogs of their own.
     {{"&รหัสผู้ใช้", "CODE", "@!", Check::CodeStem},
      {"&ชื่อผู้ใช้", "NAME", "", Check::NotBlank}},
     "คุณสั่งยกเลิกเครื่องหมายลบ", "คุณสั่งทำเครื่องหมายลบ",
     "ส่วนการค้นหาข้อมูล", "ไม่พบข้อความที่ระบุ", "ส่วนการค้นหาข้อมูล",
     true, false, true},
    {MemberId::RepList, "REPLIST", "RepList", "รหัสรายงาน", "ตารางข้อมูลรหัสรายงาน",
     "รหัสรายงาน", "ชื่อรายงาน", "ตารางข้อมูลรหัสรายงาน",
     "เ&ลือก", "ข้อมูลถูกทำเครื่องหมายลบ", "ส่วนจัดการตารางรหัส", "ส่วนจัดการตารางรหัส",
     "สั่งค้นหาข้อมูลในตารางรหัส", "สั่งเพิ่มข้อมูลในตารางรหัส", "สั่งแก้ข้อมูลในตารางรหัส",
     "สั่งทำหรือยกเลิกการทำเครื่องหมายลบ",
     "เพิ่มข้อมูลใหม่ในตารางรหัส", "แก้ไขข้อมูลในตารางรหัส",
     {{"&รหัสรายงาน", "CODE", "@!", Check::CodeStem},
      {"&ชื่อรายงาน", "NAME", "", Check::NotBlank}},
     "คุณสั่งยกเลิกเครื่องหมายลบ ?", "คุณสั่งทำเครื่องหมายลบ ?",
     "ส่วนการค้นหาข้อมูล", "ไม่พบข้อความที่ระบุ !", "ส่วนการค้นหาข้อมูล",
     false, true, false},
}};

}  // namespace

// Precondition: id is one of the six listed ids, whose numeric values index the rows in order.
const Member& member(MemberId id) { return kMembers[static_cast<size_t>(id)]; }

// A function-local static built on the first call, in the same order as kMembers.
const std::vector<MemberId>& allMembers() {
  static const std::vector<MemberId> ids = {MemberId::Company,  MemberId::Product,
                                            MemberId::CarType,  MemberId::Subcon,
                                            MemberId::UserList, MemberId::RepList};
  return ids;
}

std::string text(std::string_view s) {
  // Texts without the mark come back as an unchanged copy.
  static constexpr std::string_view kMark = "{cTable}";
  std::string out(s);
  // Only the first occurrence is replaced, with cTable read as table bytes and converted to UTF-8.
  const auto at = out.find(kMark);
  if (at != std::string::npos)
    out.replace(at, kMark.size(), xb::toUtf8(xb::publics().text("cTable")));
  return out;
}

bool validFileStem(std::string_view code) {
  // The code is trimmed first, so the blanks that pad a fixed-width field do not count.
  const std::string c = xb::alltrim(code);
  // Any ".." anywhere rejects the code, so "A..B" fails while "RP01" passes.
  if (c.find("..") != std::string::npos) return false;
  for (unsigned char ch : c) {
    if (ch < 0x20 || ch == 0x7f) return false;
    switch (ch) {
      case '/': case '\\': case ':': case '*': case '?': return false;
      default: break;
    }
  }
  return true;
}

}  // namespace codes
