#pragma once
// A weighing screen's state for the ticket printers: the weighing, audit,
// code and user tables in the temporary folder, open in the station's work
// areas, one weighing current with the code tables positioned on its codes,
// and the ticket fonts and pens of a 600-dpi printer.
#include <memory>

#include "data/tables.h"
#include "layout_fixture.h"
#include "sound/sound.h"
#include "test_print_pdf.h"
#include "users/rights.h"
#include "xbase/date.h"

// Thai as pdftotext gives it drops or moves some tone marks: compare the
// letters only, without the marks above and below them and without blanks.
inline QString thaiLetters(const QString& s) {
  QString out;
  for (QChar c : pdftest::normThai(s)) {
    const char16_t u = c.unicode();
    if (u == 0x0E31 || (u >= 0x0E34 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E)) continue;
    out += c;
  }
  return out;
}

// Records the tones and cues played instead of playing them.
class RecordingSound : public sound::SoundOutput {
 public:
  RecordingSound() { prev_ = sound::setSoundOutput(this); }
  ~RecordingSound() override { sound::setSoundOutput(prev_); }
  void play(const sound::Pcm& pcm, bool) override { played.push_back(pcm.samples); }
  std::vector<QByteArray> played;

 private:
  sound::SoundOutput* prev_ = nullptr;
};

class TicketFixture : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    using T = data::Table;
    for (T t : {T::WDATA, T::AUDIT, T::COMPANY, T::PRODUCT, T::CARTYPE, T::SUBCON, T::USERLIST})
      data::createEmptyTable(t, folder());
    for (T t : {T::AUDIT, T::COMPANY, T::PRODUCT, T::CARTYPE, T::SUBCON, T::USERLIST, T::WDATA}) {
      ws().select(0);
      ASSERT_TRUE(data::openTable(ws(), t, false));
    }
    add("COMPANY", {{"CODE", "C001"}, {"NAME", "บริษัท ข้าวทองการเกษตร จำกัด"}});
    add("PRODUCT", {{"CODE", "RICE"}, {"NAME", "ข้าวเปลือก"}});
    add("CARTYPE", {{"CODE", "TRUCK"}, {"NAME", "รถบรรทุก"}});
    add("USERLIST", {{"CODE", "ADMIN"}, {"NAME", "ผู้ดูแลระบบ"}});
    addWeighing("0000000042", 0);
    xb::Publics& p = xb::publics();
    const char* fonts[][3] = {{"Norasi", "0", "-50"}, {"Norasi", "0", "-100"}, {"Garuda", "0", "-150"}};
    for (int n = 0; n < 3; ++n) {
      const std::string i = std::to_string(n + 4);
      p.setText("cFont" + i, fonts[n][0]);
      p.setText("cWidth" + i, fonts[n][1]);
      p.setText("cHeight" + i, fonts[n][2]);
    }
    p.setText("cPen1", "1");
    p.setText("cPen2", "3");
    p.setText("cPen3", "6");
    p.setText("cPrinter", "Y");
    p.setText("chLine", xb::fromUtf8("บริษัท ตาชั่งไทย จำกัด"));
    setRights(false);
  }

  xb::WorkAreas& ws() { return xb::station(); }
  xb::WorkArea& area(const char* alias) { return *ws().find(alias); }

  void add(const char* alias, std::vector<std::pair<const char*, const char*>> fields) {
    ws().select(alias);
    xb::WorkArea& w = ws().current();
    ASSERT_TRUE(w.append());
    for (auto& [f, v] : fields) w.put(f, xb::Value::text(xb::fromUtf8(v)));
    w.commit();
    w.unlock();
  }
  // A weighing of type TRUCK for C001/RICE by ADMIN: gross 30000, tare 10000.
  void addWeighing(const char* ticket, int printed, const char* type = "TRUCK") {
    add("WDATA", {{"CARTYPE", type}, {"COMPANY", "C001"}, {"PRODUCT", "RICE"}, {"TICKET", ticket},
                  {"TIME", "08:30:00"}, {"STAFF", "ADMIN"}});
    xb::WorkArea& w = area("WDATA");
    ASSERT_TRUE(w.lockRecord());
    w.put("DATE", xb::Value::date(xb::ctod("16/12/2026")));
    w.put("GROSS", xb::Value::number(30000));
    w.put("TARE", xb::Value::number(10000));
    w.put("PRINT", xb::Value::number(printed));
    w.commit();
    w.unlock();
    position();
  }
  // The weighing screen's display step: code tables on the current weighing's codes.
  void position() {
    xb::WorkArea& w = area("WDATA");
    const std::pair<const char*, const char*> links[] = {
        {"USERLIST", "STAFF"}, {"COMPANY", "COMPANY"}, {"PRODUCT", "PRODUCT"},
        {"CARTYPE", "CARTYPE"}, {"SUBCON", "SUBCON"}};
    for (auto [alias, field] : links) area(alias).seek(w.get(field).str());
    ws().select("WDATA");
  }
  void setRights(bool reprint) {
    xb::Bytes t = users::allRights();
    if (!reprint) t[6] = ' ';
    xb::publics().setText("cTrustee", t);
  }
  int printCount() { return int(area("WDATA").get("PRINT").num()); }
  uint32_t auditCount() { return area("Audit").recCount(); }
  std::string pdf() const { return (dir / "ticket.pdf").string(); }

  RecordingSound sound;
};
