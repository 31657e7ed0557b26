#include "weighing/consec.h"

#include "data/tables.h"
#include "xbase/publics.h"
#include "xbase/trace.h"
#include "xbase/utilities.h"

namespace weighing {

namespace {

std::function<void()>& redrawFn() {
  static std::function<void()> fn;
  return fn;
}

// The per-type counter. Its record is locked before QIN is read, so two
// stations allocating for one type at once can never read the same value:
// unlike the global counter, this path is not serialised by the exclusive
// open of CONSEC, which is closed by now.
double perTypeCounter(xb::WorkAreas& ws, bool allocate) {
  if (!ws.select(data::tableDef(data::Table::CARTYPE).alias))
    throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", "CARTYPE");
  xb::WorkArea& t = ws.current();
  const int codeWidth = t.field(t.fieldPos("CODE")).len;
  t.seek(xb::padRight(xb::publics().text("cCarType"), size_t(codeWidth)));
  double qin = 0;
  // A type that is not in the table gives 0 and has no record to advance.
  if (t.found()) {
    if (allocate) {
      // Found, so there is a record, and a lock without limit returns once held.
      if (!data::REC_LOCK(ws, 0))
        throw xb::Error(xb::EG_LOCK, "Lock failure", "CONSEC", "WEIGHING");
      qin = t.get("QIN").num();
      t.put("QIN", xb::Value::number(qin + 1));
      t.commit();
      t.unlock();
    } else {
      qin = t.get("QIN").num();
    }
  }
  // The table stays open: closing it to open it again (as stations once did
  // to see the committed counter) left the screen without its type table
  // whenever the reopening failed, for instance while another station packs
  // it. Every read of a shared table here sees what was committed, so
  // rereading the record is enough.
  t.go(t.recno());
  return qin;
}

}  // namespace

xb::Bytes ticketText(double counter) { return xb::zeroFill(counter, 10); }

void setTicketRedraw(std::function<void()> redraw) { redrawFn() = std::move(redraw); }

bool CONSEC(std::string_view mode) { return CONSEC(xb::station(), mode); }

bool CONSEC(xb::WorkAreas& ws, std::string_view mode, double limit) {
  xb::Trace trace("CONSEC");
  const bool allocate = mode == "A";
  const data::TableDef& cd = data::tableDef(data::Table::CONSEC);
  const int before = ws.currentNumber();
  ws.select(0);
  if (!data::NET_USE(ws, data::tablePath(cd), /*exclusive=*/true, limit, cd.alias)) {
    ws.select(before);
    return false;
  }
  xb::WorkArea& c = ws.current();
  c.go(1);
  const double global = c.eof() ? 0 : xb::readNumber(c.get("CODE").str());
  double counter;
  if (global > 0) {
    counter = global;
    if (allocate) {
      c.put("CODE", xb::Value::text(xb::shortestNumber(global + 1)));
      c.commit();
      c.unlock();
    }
    ws.close();
  } else {
    ws.close();
    counter = perTypeCounter(ws, allocate);
  }
  ws.select(data::tableDef(data::Table::WDATA).alias);
  xb::publics().setText("cTicket", ticketText(counter));
  if (redrawFn()) redrawFn()();
  return true;
}

}  // namespace weighing
