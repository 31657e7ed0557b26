/*
 * Sends a weigh ticket to a serial printer. sendSerialTicket has startTicketRun check WDATA and
 * load the ".Bar" layout into the current work table, then opens a Port from cBarcode. It
 * evaluates each table line as text, writes it with CR LF and pauses after every line. The inner
 * scope closes the port before the work table is closed and WDATA is selected again.
 */
#include "layout/serialticket.h"

#include <chrono>
#include <thread>

#include "errors/trace.h"
#include "kit/serial.h"
#include "layout/layout.h"
#include "layout/ticket.h"
#include "xbase/publics.h"

namespace layout {

namespace {

constexpr int kQueueSize = 1024;

// An open, set-up port; closed when the run ends.
class Port {
 public:
  explicit Port(int n) {
    const std::string setup = serialSetup(n);
    if (setup.empty()) return;
    const std::string name = "COM" + std::to_string(n);
    handle_ = kit::OpenComm(name, kQueueSize, kQueueSize);
    if (handle_ < 0) return;
    // Each GetCommError call here discards the flags raised so far; nothing reads them.
    kit::GetCommError(handle_);
    kit::Dcb dcb;
    const bool built = kit::BuildCommDcb(name + ":" + setup, dcb);
    kit::GetCommError(handle_);
    ready_ = built && kit::SetCommState(handle_, dcb);
    kit::GetCommError(handle_);
  }
  ~Port() {
    if (handle_ >= 0) kit::CloseComm(handle_);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  bool ready() const { return ready_; }
  void write(const std::string& bytes) {
    kit::WriteComm(handle_, bytes);
    kit::GetCommError(handle_);  // read and cleared; a ticket is sent only once
  }

 private:
  int handle_ = -1;
  bool ready_ = false;
};

}  // namespace

std::string serialSetup(int port) {
  if (port < 1 || port > 4) return {};
  const xb::Bytes s = xb::publics().text("cCPort" + std::to_string(port));
  // Skips the first character and keeps the next ten: "X9600,E,7,1" gives "9600,E,7,1". A text of
  // one character or none gives "".
  return s.size() > 1 ? xb::rtrim(s.substr(1, 10)) : std::string{};
}

bool sendSerialTicket(xb::WorkAreas& ws) {
  errors::Trace trace("BARPRN");
  if (!ws.find("WDATA")) return false;
  const std::string file = startTicketRun(ws, TicketKind::Serial);
  if (file.empty()) return false;
  bool sent = false;
  {
    // The setting is truncated to an int. A number outside 1..4 gives an empty setup, so the port
    // is never ready.
    Port port(int(settingNumber("cBarcode")));
    if (port.ready()) {
      // The ticket counts as sent once the port is ready. Only an evaluation the handler stops
      // makes it false.
      sent = true;
      xb::WorkArea& work = ws.current();
      int n = 0;
      for (work.goTop(); !work.eof(); work.skip()) {
        const xb::Bytes line = xb::alltrim(work.get(0).str());
        ++n;
        if (!line.empty()) {
          std::optional<xb::Value> v = evaluate(ws, line, Origin{file, n}, 'C');
          if (!v) {
            sent = false;
            break;
          }
          // A nil value from the handler's Default answer sends nothing, but the pause still
          // follows.
          if (v->isText()) port.write(v->str() + "\r\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kSerialPauseMs));
      }
    }
  }
  if (ws.select(kTicketAlias)) ws.close();
  ws.select("WDATA");
  return sent;
}

void BARPRN(QWidget*) { sendSerialTicket(xb::station()); }

}  // namespace layout
