#include "data/tables.h"

#include "xbase/publics.h"
#include "xbase/text.h"

namespace data {

namespace {

using F = xb::FieldDef;

// Widths the system never fixes are chosen so that real data fits: Thai
// company names ("บริษัท ... จำกัด (มหาชน)") reach about 50 bytes and full
// addresses about 75; audit captions come from settings of up to 30
// characters; PASS_W holds an Argon2id encoded string (about 97 characters)
// with room to spare, and still reads the 6-character legacy form.
const std::vector<TableDef>& defs() {
  static const std::vector<TableDef> kDefs = {
      {Table::WDATA, "WData", "WDATA", "cDrv2", "WData", "dtos(date)+time+ticket",
       "ข้อมูลการชั่ง",
       {F{"CARTYPE", 'C', 10, 0}, F{"COMPANY", 'C', 10, 0}, F{"PRODUCT", 'C', 10, 0},
        F{"SUBCON", 'C', 10, 0}, F{"REMARK1", 'C', 20, 0}, F{"REMARK2", 'C', 20, 0},
        F{"REMARK3", 'C', 20, 0}, F{"TICKET", 'C', 10, 0}, F{"DATE", 'D', 8, 0},
        F{"TIME", 'C', 8, 0}, F{"GROSS", 'N', 10, 3}, F{"TARE", 'N', 10, 3},
        F{"STAFF", 'C', 6, 0}, F{"PRINT", 'N', 2, 0}}},
      {Table::AUDIT, "Audit", "AUDIT", "cDrv2", "Audit", "dtos(date)+time", "บันทึกการแก้ไข",
       {F{"DATE", 'D', 8, 0}, F{"TIME", 'C', 8, 0}, F{"TICKET", 'C', 10, 0},
        F{"STAFF", 'C', 6, 0}, F{"OLDDATA", 'C', 20, 0}, F{"NEWDATA", 'C', 20, 0},
        F{"DESCRIP", 'C', 30, 0}}},
      {Table::COMPANY, "Company", "COMPANY", "cDrv1", "Company", "code", "ตารางรหัสบริษัท",
       {F{"CODE", 'C', 10, 0}, F{"NAME", 'C', 60, 0}, F{"ADDR1", 'C', 80, 0},
        F{"ADDR2", 'C', 80, 0}, F{"PLACE1", 'C', 60, 0}, F{"PLACE2", 'C', 60, 0},
        F{"REMARKS", 'C', 60, 0}}},
      {Table::PRODUCT, "Product", "PRODUCT", "cDrv1", "Product", "code", "ตารางรหัสสินค้า",
       {F{"CODE", 'C', 10, 0}, F{"NAME", 'C', 50, 0}}},
      {Table::CARTYPE, "Cartype", "CARTYPE", "cDrv1", "Cartype", "code", "ตารางรหัสประเภท",
       {F{"CODE", 'C', 10, 0}, F{"NAME", 'C', 40, 0}, F{"QIN", 'N', 10, 0}}},
      {Table::SUBCON, "Subcon", "SUBCON", "cDrv1", "Subcon", "code", "ตารางรหัส",
       {F{"CODE", 'C', 10, 0}, F{"NAME", 'C', 50, 0}, F{"DESCRIP", 'C', 60, 0},
        F{"REMARKS", 'C', 60, 0}}},
      {Table::USERLIST, "Userlist", "USERLIST", "cDrv1", "Userlist", "code",
       "ตารางรหัสผู้ใช้โปรแกรม",
       {F{"CODE", 'C', 6, 0}, F{"NAME", 'C', 40, 0}, F{"PASS_W", 'C', 128, 0},
        F{"TRUSTEE", 'C', 20, 0}}},
      // The report code becomes a file-name stem (layout file, report index).
      {Table::REPLIST, "Replist", "REPLIST", "cDrv1", "Replist", "code", "ตารางรหัสรายงาน",
       {F{"CODE", 'C', 10, 0}, F{"NAME", 'C', 60, 0}}},
      // Opened exclusively for every number; only its first record is used.
      {Table::CONSEC, "consec", "CONSEC", "cDrv1", "", "", "ตารางเลขที่บัตรชั่ง",
       {F{"CODE", 'C', 10, 0}}},
  };
  return kDefs;
}

}  // namespace

const std::vector<TableDef>& allTables() { return defs(); }

const TableDef& tableDef(Table t) { return defs()[static_cast<size_t>(t)]; }

std::string folderOf(const TableDef& def) {
  // Settings hold cp874 bytes; file names here are UTF-8.
  return xb::toUtf8(xb::alltrim(xb::publics().text(def.folderVar)));
}

std::string tablePath(const TableDef& def) { return folderOf(def) + def.name; }

std::string describe(const TableDef& def) {
  std::string d = def.description;
  if (def.id == Table::SUBCON) d += xb::toUtf8(xb::publics().text("cTable"));
  return d;
}

bool openTable(Table t, bool exclusive, const std::string& description) {
  return openTable(xb::station(), t, exclusive, description);
}

bool openTable(xb::WorkAreas& ws, Table t, bool exclusive, const std::string& description,
               double limit) {
  const TableDef& d = tableDef(t);
  return OPEN(ws, folderOf(d), d.name, d.key, exclusive,
              description.empty() ? describe(d) : description, d.indexName, d.alias, limit);
}

std::vector<xb::FieldDef> weighingFieldsWithoutPrint() {
  std::vector<xb::FieldDef> f = tableDef(Table::WDATA).fields;
  f.pop_back();  // PRINT is the last field
  return f;
}

void createEmptyTable(Table t, const std::string& folder) {
  const TableDef& d = tableDef(t);
  const std::string base = folder + d.name;
  xb::createTable(base + ".DBF", d.fields);
  // A private set of work areas leaves the program's own areas untouched.
  xb::WorkAreas ws;
  ws.select(1);
  if (!ws.use(base, d.alias, /*exclusive=*/true))
    throw xb::Error(xb::EG_OPEN, "Create error", base + ".DBF", "DBFNTX", 0, 32);
  xb::WorkArea& w = ws.current();
  if (*d.indexName) w.createIndex(folder + d.indexName + ".NTX", d.key);
  if (t == Table::CONSEC) {
    w.append();
    w.put("CODE", xb::Value::text("1"));
  }
  w.commit();
  ws.closeAll();
}

}  // namespace data
