// The table definitions: every table the installer creates opens through the
// access layer with its own alias, fields and index key, and the widths hold
// the data they are meant for.
#include "datatest.h"
#include "xbase/text.h"

using data::Table;
using data::tableDef;

class TablesTest : public DataTest {};

TEST_F(TablesTest, EveryCreatedTableOpensWithItsFieldsAliasAndIndex) {
  auto& ws = xb::station();
  // Tables with an index name open through openTable and must carry their defined key; the others
  // are opened exclusively under their alias.
  for (const data::TableDef& d : data::allTables()) {
    SCOPED_TRACE(d.name);
    create(d.id);
    if (*d.indexName) {
      ASSERT_TRUE(data::openTable(d.id, false));
      EXPECT_EQ(ws.current().indexKey(), d.key);
    } else {
      ASSERT_TRUE(data::NET_USE(data::tablePath(d), true, 1, d.alias));
    }
    xb::WorkArea& w = ws.current();
    EXPECT_TRUE(xb::iequals(w.alias(), d.alias));
    // Fields are compared by position, so order matters as well as name, type, width and decimals.
    ASSERT_EQ(w.fieldCount(), int(d.fields.size()));
    for (int i = 0; i < w.fieldCount(); ++i) {
      EXPECT_EQ(w.field(i).name, d.fields[i].name);
      EXPECT_EQ(w.field(i).type, d.fields[i].type);
      EXPECT_EQ(w.field(i).len, d.fields[i].len);
      EXPECT_EQ(w.field(i).dec, d.fields[i].dec);
    }
    ws.closeAll();
  }
  // The running-number table starts with its one record, numbering globally.
  ASSERT_TRUE(data::NET_USE(data::tablePath(tableDef(Table::CONSEC)), true, 1));
  EXPECT_EQ(ws.current().recCount(), 1u);
  // CONSEC is created holding one record whose CODE is "1".
  EXPECT_EQ(xb::rtrim(ws.current().get("CODE").str()), "1");
}

TEST_F(TablesTest, TablesLiveUnderTheirFolderSettings) {
  // The trailing blanks of cDrv1 are dropped; CONSEC and CARTYPE sit under cDrv1, WDATA and AUDIT
  // under cDrv2, named as defined and without extension.
  xb::publics().setText("cDrv1", "C:\\KALMO\\   ");
  xb::publics().setText("cDrv2", "D:\\DATA\\");
  EXPECT_EQ(data::tablePath(tableDef(Table::CONSEC)), "C:\\KALMO\\consec");
  EXPECT_EQ(data::tablePath(tableDef(Table::CARTYPE)), "C:\\KALMO\\Cartype");
  EXPECT_EQ(data::tablePath(tableDef(Table::WDATA)), "D:\\DATA\\WData");
  EXPECT_EQ(data::tablePath(tableDef(Table::AUDIT)), "D:\\DATA\\Audit");
}

TEST_F(TablesTest, DescriptionsNameTheExtraTableByItsCaption) {
  xb::publics().setText("cTable", "Group");
  // The SUBCON description joins its Thai prefix directly to the text of cTable; the failed open
  // below reports the table by that same description.
  EXPECT_EQ(data::describe(tableDef(Table::SUBCON)), "ตารางรหัสGroup");
  EXPECT_EQ(data::describe(tableDef(Table::WDATA)), "ข้อมูลการชั่ง");
  EXPECT_FALSE(data::openTable(Table::SUBCON, false));
  EXPECT_EQ(msgs.last(), "ไม่พบแฟ้ม ตารางรหัสGroup");
}

TEST_F(TablesTest, WidthsHoldTheirData) {
  create(Table::WDATA);
  create(Table::AUDIT);
  create(Table::USERLIST);
  auto& ws = xb::station();
  struct Case { Table t; const char* field; std::string value; std::string stored; };
  const std::string hash =
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
      "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
  // Each Thai character takes one byte once converted, so the 30 characters fill exactly 30 bytes.
  const std::string caption = xb::fromUtf8("น้ำหนักรวมสุทธิของรถบรรทุกพ่วง");  // 30 bytes
  // CARTYPE is cut to its 10-byte width, while PASS_W holds the full hash as well as the short
  // legacy form and DESCRIP holds the whole caption.
  const Case cases[] = {
      {Table::WDATA, "CARTYPE", "ABCDEFGHIJKL", "ABCDEFGHIJ"},  // codes are 10 wide
      {Table::USERLIST, "PASS_W", hash, hash},
      {Table::USERLIST, "PASS_W", "abcdef", "abcdef"},  // the legacy form
      {Table::AUDIT, "DESCRIP", caption, caption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(data::openTable(c.t, false));
    ASSERT_TRUE(data::ADD_REC(0));
    ws.current().put(c.field, xb::Value::text(c.value));
    ws.current().commit();
    ws.current().unlock();
    ws.current().goBottom();
    // Text fields come back padded with blanks, hence the trim.
    EXPECT_EQ(xb::rtrim(ws.current().get(c.field).str()), c.stored);
    ws.closeAll();
  }
  EXPECT_EQ(caption.size(), 30u);
  // Thirteen WDATA fields are kept apart from printing, STAFF last.
  const auto extra = data::weighingFieldsWithoutPrint();
  ASSERT_EQ(extra.size(), 13u);
  EXPECT_EQ(extra.back().name, "STAFF");
}
