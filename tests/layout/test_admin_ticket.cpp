// kalmo-admin ticket on a demo installation made by kalmo-admin init: the demo
// layouts render a complete Thai ticket into a whole-page A4 PDF at 600 dpi,
// an office copy is not counted, and refusals come out on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/tables.h"
#include "ticket_fixture.h"

namespace {

struct Outcome {
  int rc;
  std::string err;
};

Outcome admin(const std::string& args) {
  const std::string cmd = std::string(KALMO_ADMIN) + " " + args + " 2>&1 >/dev/null";
  Outcome r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) r.err += buf;
  const int status = p ? ::pclose(p) : -1;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class AdminTicket : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KALMO_ADMIN_PASSWORD", "ab12", 1);
    ASSERT_EQ(admin("init " + inst() + " --demo 3").rc, 0);
    ::unsetenv("KALMO_ADMIN_PASSWORD");
    xb::publics().setText("cDrv2", inst() + "/");
  }
  std::string inst() const { return (dir / "kalmo").string(); }
  std::string ini() const { return "--ini " + inst() + "/KALMO.INI"; }
  std::string pdf() const { return (dir / "t.pdf").string(); }
  // Evaluates an expression on the weighing with the ticket number.
  std::string weighing(const std::string& ticket, const std::string& expr) {
    xb::WorkAreas ws;
    ws.select(1);
    EXPECT_TRUE(ws.use(data::tablePath(data::tableDef(data::Table::WDATA)), "WDATA"));
    xb::WorkArea& w = ws.current();
    for (w.goTop(); !w.eof() && w.get("TICKET").str() != ticket; w.skip()) {
    }
    xb::Value v = ws.eval(expr);
    return v.isText() ? xb::toUtf8(v.str()) : xb::shortestNumber(v.num());
  }

  testutil::TempDir dir;
};

TEST_F(AdminTicket, DemoTicketIntoAWholePagePdf) {
  Outcome r = admin("ticket " + ini() + " 2 --pdf " + pdf());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  pdftest::keep(pdf(), "demo-ticket.pdf");
  EXPECT_EQ(pdftest::pages(pdf()), 1);
  const QSizeF a4 = pdftest::pageSize(pdf());
  EXPECT_NEAR(a4.width(), 595.3, 1);
  EXPECT_NEAR(a4.height(), 841.9, 1);
  // Everything a weigh ticket carries.
  const auto words = pdftest::words(pdf());
  const QString all = thaiLetters(pdftest::text(pdf()));
  const std::string t = "0000000002";
  for (const std::string& w :
       {t, weighing(t, "DTOC(WDATA->DATE)"), weighing(t, "WDATA->TIME"),
        weighing(t, "ALLTRIM(WDATA->COMPANY)"), weighing(t, "ALLTRIM(WDATA->PRODUCT)"),
        weighing(t, "ALLTRIM(TRANSFORM(WDATA->GROSS, '99,999.999'))"),
        weighing(t, "ALLTRIM(TRANSFORM(WDATA->TARE, '99,999.999'))"),
        weighing(t, "ALLTRIM(TRANSFORM(WDATA->GROSS - WDATA->TARE, '99,999.999'))"), std::string("ADMIN")})
    EXPECT_TRUE(pdftest::find(words, QString::fromStdString(w))) << w;
  for (const char* thai : {"บริษัท ตัวอย่าง จำกัด", "บัตรชั่งน้ำหนัก", "น้ำหนักรวม", "น้ำหนักภาชนะ",
                           "น้ำหนักสุทธิ", "ผู้ดูแลระบบ", "ผู้ชั่ง"})
    EXPECT_TRUE(all.contains(thaiLetters(QString::fromUtf8(thai)))) << thai;
  // The ticket number stands where the demo layout puts it: row 250, column 230.
  const pdftest::Word* number = pdftest::find(words, QString::fromStdString(t));
  ASSERT_TRUE(number);
  EXPECT_NEAR(number->xMin, 230 * 0.72, 2);
  EXPECT_NEAR(number->yMin, 250 * 0.72, 4);
  // An office copy: neither counted nor audited.
  EXPECT_EQ(weighing(t, "WDATA->PRINT"), "1");
}

TEST_F(AdminTicket, PositionsAreInchesFromTheSheetsCorner) {
  std::ofstream(inst() + "/ticket.txt", std::ios::binary) << "SAYR2 00250 00600 'MARK'\r\n";
  ASSERT_EQ(admin("ticket " + ini() + " 0000000001 --pdf " + pdf()).rc, 0);
  const pdftest::Word* mark = pdftest::find(pdftest::words(pdf()), "MARK");
  ASSERT_TRUE(mark);
  EXPECT_NEAR(mark->xMin, 432, 1.5);  // 6 inches
  EXPECT_NEAR(mark->yMin, 180, 3);    // 2.5 inches, to the top of the text cell
}

TEST_F(AdminTicket, RefusalsAndUsage) {
  struct Case {
    std::string args;
    int rc;
    const char* err;
  } cases[] = {
      {"ticket", 2, "usage: kalmo-admin ticket"},
      {"ticket 12345678901", 2, "usage"},
      {"ticket 1 2", 2, "usage"},
      {"ticket " + ini() + " 99 --pdf " + pdf(), 1, "no weighing with ticket 0000000099"},
      {"ticket " + ini() + " 1 --user NOBODY --pdf " + pdf(), 1, "no user NOBODY"},
      {"ticket " + ini() + " 1 --pdf " + inst() + "/nofolder/t.pdf", 1, "could not be written"},
      // Only a regular file (or nothing) is replaced.
      {"ticket " + ini() + " 1 --pdf " + inst(), 1, "is a folder"},
      {"ticket " + ini() + " 1 --pdf /dev/null", 1, "is a device"},
  };
  for (const Case& c : cases) {
    Outcome r = admin(c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_TRUE(std::filesystem::exists(inst() + "/KALMO.INI"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // A run that fails leaves OUT as it was, and no temporary file beside it:
  // an expression error halfway down the ticket, then no layout at all.
  std::ofstream(pdf()) << "old";
  {
    std::ofstream t(inst() + "/ticket.txt", std::ios::binary);
    t << "SAYR1 00100 00100 'fine'\r\nSAYR1 00200 00100 NOSUCHNAME\r\n";
  }
  Outcome r = admin("ticket " + ini() + " 1 --pdf " + pdf());
  EXPECT_EQ(r.rc, 1) << r.err;
  EXPECT_NE(r.err.find("NOSUCHNAME"), std::string::npos) << r.err;
  std::filesystem::remove(inst() + "/ticket.txt");
  r = admin("ticket " + ini() + " 1 --pdf " + pdf());
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("ส่วนการพิมพ์บัตรชั่ง: ไม่พบรูปแบบบัตรชั่ง"), std::string::npos) << r.err;
  std::ifstream in(pdf());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old");
  for (const auto& e : std::filesystem::directory_iterator(dir.str()))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
