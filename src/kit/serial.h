#pragma once
// Serial ports: the handle-based operations the system speaks in (OpenComm,
// BuildCommDcb, SetCommState, ReadComm, WriteComm, GetCommError, CloseComm) on
// Linux terminal devices.
//
// Each open port has a thread of its own that collects incoming bytes into the
// port's input queue as they arrive, so ReadComm never waits and returns only
// bytes it has not returned before. A full queue drops further bytes and raises
// CE_RXOVER, as a serial driver does.
//
// The names COM1..COM4 map to device paths through the application-wide
// variables cCDev1..cCDev4 ([Comm] Device#1..Device#4); when a variable does not
// exist the device is /dev/ttyS0../dev/ttyS3.
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kit {

// Device settings: what a mode text such as "9600,E,7,1" describes.
struct Dcb {
  int baud = 9600;
  char parity = 'N';  // N, E, O, M (mark), S (space)
  int dataBits = 8;   // 5..8
  int stopBits = 10;  // tenths: 10, 15 or 20
  bool operator==(const Dcb&) const = default;
};

// OpenComm failures (negative handles).
inline constexpr int IE_BADID = -1;     // no such port name, or no device configured for it
inline constexpr int IE_OPEN = -2;      // the device is in use
inline constexpr int IE_MEMORY = -4;    // queue sizes out of range
inline constexpr int IE_HARDWARE = -10; // the device cannot be opened or is not a serial device

// GetCommError flags.
inline constexpr int CE_RXOVER = 0x0001;  // input queue full: bytes were dropped
inline constexpr int CE_TXFULL = 0x0100;  // output queue full: a write was cut short
inline constexpr int CE_IOE = 0x0400;     // the device failed or went away

// Opens "COM1".."COM4" (any letter case) with the given queue sizes (1..65536).
// The input queue is the port's own and holds inQueue bytes; output goes
// straight to the device driver's queue (4 KB on Linux), so outQueue is only
// checked. Returns a handle (> 0) or one of the IE_ codes. The port starts raw, with the
// device's current speed; bytes that arrived before the open are discarded, as
// they are on a port whose receiver was off.
int OpenComm(std::string_view name, int inQueue, int outQueue);

// Fills dcb from a mode text "[COMn:]baud[,parity[,data[,stop]]]". Omitted
// trailing fields keep what dcb holds. The baud abbreviations of the mode syntax
// (11, 15, 30, 60, 12, 24, 48, 96, 19) stand for 110 .. 19200. False, with dcb
// unchanged, for a text that does not follow the syntax.
bool BuildCommDcb(std::string_view text, Dcb& dcb);

// Applies dcb to the device. False for a bad handle or settings the device refuses.
bool SetCommState(int handle, const Dcb& dcb);
// Reads the settings the device holds now. False for a bad handle.
bool GetCommState(int handle, Dcb& dcb);

// Moves up to size bytes from the input queue into buf without waiting.
// Returns their count, or -1 for a bad handle.
int ReadComm(int handle, char* buf, int size);
// Queues bytes for sending without waiting. Returns the count taken (short,
// with CE_TXFULL, when the device's queue is full), or -1 for a bad handle.
int WriteComm(int handle, std::string_view bytes);
// Returns the CE_ flags raised since the last call and clears them (-1 for a bad handle).
int GetCommError(int handle);
// Closes the port and stops its collecting thread. 0, or -1 for a bad handle.
int CloseComm(int handle);

// The device path of port n (1..4); "" when n is out of range.
std::string commDevice(int n);

// One open terminal device with its collecting thread; the handle functions
// above keep one per handle. Also used directly by tools that name a device path.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 0 or an IE_ code. Only terminal devices are opened: a path that names a
  // plain file or anything else is refused, so a setting cannot turn a port
  // into a file writer.
  int open(const std::string& path, int inQueue);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  bool apply(const Dcb& dcb);
  bool state(Dcb& dcb) const;
  int read(char* buf, int size);
  int write(std::string_view bytes);
  int takeErrors();

 private:
  void collect();  // the collecting thread

  int fd_ = -1;
  int wake_ = -1;  // eventfd that stops the thread
  std::thread thread_;
  std::mutex mu_;
  std::string queue_;  // bytes collected and not yet read
  size_t cap_ = 1024;
  int errors_ = 0;
};

}  // namespace kit
