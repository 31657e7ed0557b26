// The weigh ticket on a serial ticket printer, through a pseudo-terminal pair
// made by socat: exactly the bytes of the layout's lines with CR LF, a pause
// after every line, the checks and the quiet failure of a port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "kit/serial.h"
#include "layout/serialticket.h"
#include "layout/ticket.h"
#include "ticket_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// socat's two linked terminals: the program writes to `port`, the test reads
// what arrives at `printer`, with the time each line end arrived.
class PtyPair {
 public:
  explicit PtyPair(const std::filesystem::path& dir) : port((dir / "com2").string()), printer((dir / "printer").string()) {
    socat_.start("socat", {"pty,raw,echo=0,link=" + QString::fromStdString(port),
                           "pty,raw,echo=0,link=" + QString::fromStdString(printer)});
    for (int i = 0; i < 500 && !(std::filesystem::exists(port) && std::filesystem::exists(printer)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fd_ = ::open(printer.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
    reader_ = std::thread([this] { read(); });
  }
  ~PtyPair() {
    stop_ = true;
    reader_.join();
    if (fd_ >= 0) ::close(fd_);
    socat_.kill();
    socat_.waitForFinished(2000);
  }
  bool ok() const { return fd_ >= 0; }
  // Waits until `n` bytes arrived or two seconds passed.
  std::string bytes(size_t n) {
    for (int i = 0; i < 200 && size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> l(mu_);
    return got_;
  }
  std::vector<Clock::time_point> lineEnds() {
    std::lock_guard<std::mutex> l(mu_);
    return ends_;
  }
  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    got_.clear();
    ends_.clear();
  }

  const std::string port, printer;

 private:
  size_t size() {
    std::lock_guard<std::mutex> l(mu_);
    return got_.size();
  }
  void read() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      auto now = Clock::now();
      std::lock_guard<std::mutex> l(mu_);
      for (ssize_t i = 0; i < n; ++i) {
        got_ += buf[i];
        if (buf[i] == '\n') ends_.push_back(now);
      }
    }
  }

  QProcess socat_;
  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string got_;
  std::vector<Clock::time_point> ends_;
};

class SerialTicket : public TicketFixture {
 protected:
  void SetUp() override {
    TicketFixture::SetUp();
    xb::publics().setNumber("cBarcode", 2);
    xb::publics().setText("cCPort2", "09600,E,7,1,002,005,005");
  }
};

TEST(SerialSetup, CharactersTwoToElevenOfThePortSettings) {
  xb::publics().setText("cCPort2", "09600,E,7,1,002,005,005");
  xb::publics().setText("cCPort4", "02400,N,8,1,002,005,005");
  EXPECT_EQ(layout::serialSetup(2), "9600,E,7,1");
  EXPECT_EQ(layout::serialSetup(4), "2400,N,8,1");
  EXPECT_EQ(layout::serialSetup(5), "");
  EXPECT_EQ(layout::serialSetup(0), "");
  kit::Dcb dcb;
  ASSERT_TRUE(kit::BuildCommDcb("COM2:" + layout::serialSetup(2), dcb));
  EXPECT_EQ(dcb, (kit::Dcb{9600, 'E', 7, 10}));
}

TEST_F(SerialTicket, ExactlyTheLinesWithCrLfAndAPauseAfterEach) {
  PtyPair pty(dir.path());
  ASSERT_TRUE(pty.ok());
  xb::publics().setText("cCDev2", pty.port);
  write("Ticket.Bar",
        xb::fromUtf8("'TICKET ' + WDATA->TICKET\r\n"
                     "    DTOC(WDATA->DATE)   \r\n"
                     "\r\n"
                     "ALLTRIM(COMPANY->NAME)\r\n"
                     "CHR(27) + '@'\r\n"));
  const std::string want = "TICKET 0000000042\r\n" + xb::dtoc(xb::ctod("16/12/2026")) + "\r\n" +
                           xb::fromUtf8("บริษัท ข้าวทองการเกษตร จำกัด") + "\r\n\x1b@\r\n";
  auto start = Clock::now();
  ASSERT_TRUE(layout::sendSerialTicket(ws()));
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(5 * layout::kSerialPauseMs));  // five lines, blank included
  EXPECT_EQ(pty.bytes(want.size()), want);
  EXPECT_EQ(pty.bytes(want.size() + 1).size(), want.size());  // nothing more
  // The blank line's pause lies between the second and third line sent.
  auto ends = pty.lineEnds();
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_GE(ends[3] - ends[0], std::chrono::milliseconds(4 * layout::kSerialPauseMs - 150));
  EXPECT_EQ(sound.played.size(), 3u);
  EXPECT_TRUE(msgs.shown().empty());
  // Sent again as often as wanted; never counted.
  pty.clear();
  ASSERT_TRUE(layout::sendSerialTicket(ws()));
  EXPECT_EQ(pty.bytes(want.size()), want);
  EXPECT_EQ(printCount(), 0);
  EXPECT_EQ(auditCount(), 0u);
  EXPECT_EQ(ws().current().alias(), "WDATA");
  EXPECT_EQ(ws().find("ticprn"), nullptr);
}

TEST_F(SerialTicket, LayoutOfTheTypeOrTheFallBack) {
  PtyPair pty(dir.path());
  ASSERT_TRUE(pty.ok());
  xb::publics().setText("cCDev2", pty.port);
  write("Ticket.Bar", "'GENERAL'\r\n");
  write("truck.bar", "'FORTRUCKS'\r\n");
  ASSERT_TRUE(layout::sendSerialTicket(ws()));
  EXPECT_EQ(pty.bytes(11), "FORTRUCKS\r\n");
  pty.clear();
  std::filesystem::remove(dir / "truck.bar");
  ASSERT_TRUE(layout::sendSerialTicket(ws()));
  EXPECT_EQ(pty.bytes(9), "GENERAL\r\n");
}

TEST_F(SerialTicket, RefusalsAndQuietPortFailures) {
  // No layout.
  EXPECT_FALSE(layout::sendSerialTicket(ws()));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.last(), layout::kNoLayout);
  EXPECT_EQ(msgs.shown().back().caption, layout::kTitle);
  // Deleted: refused before the layout is looked at.
  xb::WorkArea& w = area("WDATA");
  ASSERT_TRUE(w.lockRecord());
  w.markDeleted();
  w.commit();
  w.unlock();
  EXPECT_FALSE(layout::sendSerialTicket(ws()));
  EXPECT_EQ(msgs.last(), layout::kMarkedDeleted);
  w.lockRecord();
  w.recall();
  w.commit();
  w.unlock();
  // A port that cannot be opened, or a printer number without a port: nothing, silently.
  write("Ticket.Bar", "'x'\r\n");
  msgs.clear();
  xb::publics().setText("cCDev2", folder() + "no-such-device");
  EXPECT_FALSE(layout::sendSerialTicket(ws()));
  xb::publics().setNumber("cBarcode", 5);
  EXPECT_FALSE(layout::sendSerialTicket(ws()));
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_EQ(ws().find("ticprn"), nullptr);
  EXPECT_EQ(ws().current().alias(), "WDATA");
}

}  // namespace
