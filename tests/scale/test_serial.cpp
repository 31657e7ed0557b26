// The serial kit on real pseudo-terminals: COMn names mapped to devices,
// non-blocking reads of only new bytes, device settings, errors read and
// cleared, exclusive use.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "kit/serial.h"
#include "pty.h"
#include "testutil.h"
#include "xbase/publics.h"

using namespace std::chrono_literals;

namespace {

// Reads from the handle, `size` bytes at most at a time, until `want` bytes
// came or five seconds passed; `reads` counts the reads that returned bytes.
std::string readFor(int h, size_t want, int size = 1024, int* reads = nullptr) {
  std::string got;
  char buf[1024];
  for (int i = 0; i < 1000 && got.size() < want; ++i) {
    int n = kit::ReadComm(h, buf, size);
    if (n > 0) {
      EXPECT_LE(n, size);
      got.append(buf, size_t(std::min(n, size)));
      if (reads) ++*reads;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return got;
}

// What the port sent, once `want` bytes arrived at the other end (or five seconds passed).
std::string receivedFor(const testutil::Pty& pty, size_t want) {
  std::string got;
  for (int i = 0; i < 1000 && got.size() < want; ++i) {
    got += pty.received();
    if (got.size() < want) std::this_thread::sleep_for(5ms);
  }
  return got;
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    pty.asPort(3);
  }
  void TearDown() override {
    for (int n = 1; n <= 4; ++n) xb::publics().erase("cCDev" + std::to_string(n));
  }
  testutil::Pty pty;
};

}  // namespace

TEST(SerialNames, MapToConfiguredDevicesWithDefaults) {
  for (int n = 1; n <= 4; ++n) xb::publics().erase("cCDev" + std::to_string(n));
  EXPECT_EQ(kit::commDevice(1), "/dev/ttyS0");
  EXPECT_EQ(kit::commDevice(4), "/dev/ttyS3");
  EXPECT_EQ(kit::commDevice(5), "");
  xb::publics().setText("cCDev2", "  /dev/ttyUSB0 ");
  EXPECT_EQ(kit::commDevice(2), "/dev/ttyUSB0");
  xb::publics().erase("cCDev2");

  EXPECT_EQ(kit::OpenComm("COM5", 1024, 1024), kit::IE_BADID);
  EXPECT_EQ(kit::OpenComm("LPT1", 1024, 1024), kit::IE_BADID);
  EXPECT_EQ(kit::OpenComm("COM", 1024, 1024), kit::IE_BADID);
  EXPECT_EQ(kit::OpenComm("COM1", 0, 1024), kit::IE_MEMORY);

  // A device that is missing, or a path that is not a terminal, is not a port.
  testutil::TempDir dir;
  std::ofstream(dir / "plain") << "data";
  xb::publics().setText("cCDev1", (dir / "missing").string());
  EXPECT_EQ(kit::OpenComm("COM1", 1024, 1024), kit::IE_HARDWARE);
  xb::publics().setText("cCDev1", (dir / "plain").string());
  EXPECT_EQ(kit::OpenComm("COM1", 1024, 1024), kit::IE_HARDWARE);
  xb::publics().setText("cCDev1", "");
  EXPECT_EQ(kit::OpenComm("COM1", 1024, 1024), kit::IE_BADID);
  xb::publics().erase("cCDev1");

  // Bad handles are told apart from empty reads.
  char c;
  EXPECT_EQ(kit::ReadComm(9999, &c, 1), -1);
  EXPECT_EQ(kit::WriteComm(9999, "x"), -1);
  EXPECT_EQ(kit::GetCommError(9999), -1);
  EXPECT_EQ(kit::CloseComm(9999), -1);
  EXPECT_FALSE(kit::SetCommState(9999, kit::Dcb{}));
}

TEST_F(SerialTest, ReadReturnsOnlyNewBytesWithoutWaiting) {
  pty.send("before the open");  // a closed port hears nothing
  int h = kit::OpenComm("com3", 1024, 1024);
  ASSERT_GT(h, 0);
  char buf[1024];
  EXPECT_EQ(kit::ReadComm(h, buf, sizeof buf), 0);  // nothing there: returns at once

  pty.send("\x02+00123450\r\n");
  EXPECT_EQ(readFor(h, 12), "\x02+00123450\r\n");
  EXPECT_EQ(kit::ReadComm(h, buf, sizeof buf), 0);  // nothing returned twice

  // A small buffer takes the bytes in order over several reads.
  pty.send("abcdef");
  int reads = 0;
  EXPECT_EQ(readFor(h, 6, 4, &reads), "abcdef");
  EXPECT_GE(reads, 2);

  // Writing reaches the other end unchanged (raw: no CR/LF translation, no echo).
  EXPECT_EQ(kit::WriteComm(h, "TICKET\r\n"), 8);
  EXPECT_EQ(receivedFor(pty, 8), "TICKET\r\n");
  EXPECT_EQ(kit::GetCommError(h), 0);
  EXPECT_EQ(kit::CloseComm(h), 0);
  EXPECT_EQ(kit::CloseComm(h), -1);
}

TEST_F(SerialTest, SettingsFromTheModeTextReachTheDevice) {
  int h = kit::OpenComm("COM3", 1024, 1024);
  ASSERT_GT(h, 0);
  kit::Dcb dcb;
  ASSERT_TRUE(kit::BuildCommDcb("COM3:9200,E,7,1", dcb));
  ASSERT_TRUE(kit::SetCommState(h, dcb));
  kit::Dcb now;
  ASSERT_TRUE(kit::GetCommState(h, now));
  EXPECT_EQ(now.baud, 9200);  // not a standard rate, and still the one asked for
  ASSERT_TRUE(kit::BuildCommDcb("COM3:19200,N,8,1", dcb));
  ASSERT_TRUE(kit::SetCommState(h, dcb));
  ASSERT_TRUE(kit::GetCommState(h, now));
  EXPECT_EQ(now.baud, 19200);
  // 1.5 stop bits exist only with 5 data bits.
  EXPECT_FALSE(kit::SetCommState(h, kit::Dcb{9600, 'N', 8, 15}));
  kit::CloseComm(h);
}

TEST_F(SerialTest, PortIsExclusiveWhileOpen) {
  int h = kit::OpenComm("COM3", 1024, 1024);
  ASSERT_GT(h, 0);
  EXPECT_EQ(kit::OpenComm("COM3", 1024, 1024), kit::IE_OPEN);
  kit::SerialPort other;
  EXPECT_EQ(other.open(pty.path(), 1024), kit::IE_OPEN);
  kit::CloseComm(h);
  int again = kit::OpenComm("COM3", 1024, 1024);
  EXPECT_GT(again, 0);
  kit::CloseComm(again);
}

TEST_F(SerialTest, ErrorsAreReadAndCleared) {
  int h = kit::OpenComm("COM3", 16, 1024);
  ASSERT_GT(h, 0);
  // The queue holds 16: the 17th byte is lost, however the bytes are split
  // between the reads of the collecting thread, so the flag is raised once.
  pty.send(std::string(16, 'x') + "y");
  int over = 0;
  for (int i = 0; i < 1000 && !over; ++i) {
    over = kit::GetCommError(h);
    if (!over) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(over, kit::CE_RXOVER);
  EXPECT_EQ(kit::GetCommError(h), 0);  // read and cleared
  EXPECT_EQ(readFor(h, 16), std::string(16, 'x'));

  // The other end going away is an I/O error, and reads stay empty and quick.
  pty.closeMaster();
  int e = 0;
  for (int i = 0; i < 100 && !(e & kit::CE_IOE); ++i) {
    e |= kit::GetCommError(h);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(e, kit::CE_IOE);
  char buf[8];
  EXPECT_EQ(kit::ReadComm(h, buf, sizeof buf), 0);
  EXPECT_EQ(kit::CloseComm(h), 0);
}
