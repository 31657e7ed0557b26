#include "kit/serial.h"

// termios2 (any baud rate, as the mode syntax allows) lives in the kernel's own
// header, which clashes with <termios.h>; this file uses the ioctls only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>

#include "xbase/publics.h"
#include "xbase/text.h"

namespace kit {

namespace {

// Speeds with their own termios code; any other goes through BOTHER.
struct SpeedCode {
  int baud;
  unsigned code;
};
constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

int speedOf(const termios2& t) {
  unsigned code = t.c_cflag & CBAUD;
  if (code == BOTHER) return int(t.c_ospeed);
  for (const auto& s : kSpeeds)
    if (s.code == code) return s.baud;
  return int(t.c_ospeed);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "COM" followed by a port number, any letter case; 0 when the name is not one.
int comNumber(std::string_view name) {
  name = trim(name);
  if (name.size() < 4 || !xb::iequals(name.substr(0, 3), "COM")) return 0;
  std::string_view digits = name.substr(3);
  if (!allDigits(digits) || digits.size() > 2) return 0;
  return std::stoi(std::string(digits));
}

// The handle table. Only the window thread calls the handle functions, but a
// mutex costs nothing here and keeps a stray caller from corrupting the map.
std::mutex gPortsMu;
std::map<int, std::shared_ptr<SerialPort>> gPorts;
int gNextHandle = 1;

std::shared_ptr<SerialPort> portOf(int handle) {
  std::lock_guard lock(gPortsMu);
  auto it = gPorts.find(handle);
  return it == gPorts.end() ? nullptr : it->second;
}

}  // namespace

std::string commDevice(int n) {
  if (n < 1 || n > 4) return {};
  std::string var = "cCDev" + std::to_string(n);
  if (const xb::Value* v = xb::publics().find(var); v && v->isText())
    return xb::alltrim(v->str());
  return "/dev/ttyS" + std::to_string(n - 1);
}

// ---- SerialPort ------------------------------------------------------------

SerialPort::~SerialPort() { close(); }

int SerialPort::open(const std::string& path, int inQueue) {
  close();
  if (inQueue < 1 || inQueue > 65536) return IE_MEMORY;
  if (path.empty()) return IE_BADID;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return IE_HARDWARE;
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) {  // not a terminal device
    ::close(fd);
    return IE_HARDWARE;
  }
  // A serial port belongs to one program at a time.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return IE_OPEN;
  }
  // Raw bytes in and out: no echo, no line editing, no character translation.
  t.c_iflag &= ~unsigned(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~unsigned(OPOST);
  t.c_lflag &= ~unsigned(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~unsigned(CRTSCTS | HUPCL);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    ::close(fd);
    return IE_HARDWARE;
  }
  ::ioctl(fd, TCFLSH, TCIFLUSH);
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(fd);
    return IE_MEMORY;
  }
  fd_ = fd;
  wake_ = wake;
  cap_ = size_t(inQueue);
  queue_.clear();
  errors_ = 0;
  thread_ = std::thread([this] { collect(); });
  return 0;
}

void SerialPort::close() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);  // also releases the flock
  ::close(wake_);
  fd_ = wake_ = -1;
  std::lock_guard lock(mu_);
  queue_.clear();
}

void SerialPort::collect() {
  bool watching = true;  // false once the device has failed: only the stop signal counts then
  char buf[512];
  for (;;) {
    pollfd p[2] = {{wake_, POLLIN, 0}, {fd_, short(watching ? POLLIN : 0), 0}};
    int r = ::poll(p, watching ? 2 : 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[0].revents) return;
    if (!watching) continue;
    if (p[1].revents & POLLIN) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard lock(mu_);
        size_t room = cap_ - std::min(cap_, queue_.size());
        size_t take = std::min(room, size_t(n));
        queue_.append(buf, take);
        if (take < size_t(n)) errors_ |= CE_RXOVER;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    } else if (!(p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      continue;
    }
    // The device hung up or failed (a USB adapter pulled, the other end of a
    // pseudo-terminal closed): polling it further would spin, so stop.
    std::lock_guard lock(mu_);
    errors_ |= CE_IOE;
    watching = false;
  }
}

bool SerialPort::apply(const Dcb& d) {
  if (fd_ < 0 || d.baud <= 0) return false;
  termios2 t{};
  if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
  unsigned size;
  switch (d.dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  // A UART does 1.5 stop bits only with 5 data bits.
  if (d.stopBits == 15 && d.dataBits != 5) return false;
  if (d.stopBits != 10 && d.stopBits != 15 && d.stopBits != 20) return false;
  unsigned c = t.c_cflag & ~unsigned(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CBAUD | (CBAUD << IBSHIFT));
  c |= size;
  if (d.stopBits != 10) c |= CSTOPB;
  switch (d.parity) {
    case 'N': break;
    case 'E': c |= PARENB; break;
    case 'O': c |= PARENB | PARODD; break;
    case 'M': c |= PARENB | CMSPAR | PARODD; break;
    case 'S': c |= PARENB | CMSPAR; break;
    default: return false;
  }
  unsigned code = BOTHER;
  for (const auto& s : kSpeeds)
    if (s.baud == d.baud) code = s.code;
  c |= code | (code << IBSHIFT);
  t.c_cflag = c;
  t.c_ispeed = t.c_ospeed = unsigned(d.baud);
  // Received bytes with a parity error are passed on; the frame decoding
  // copes with a wrong character as it does with any other.
  t.c_iflag &= ~unsigned(INPCK);
  return ::ioctl(fd_, TCSETS2, &t) == 0;
}

bool SerialPort::state(Dcb& d) const {
  if (fd_ < 0) return false;
  termios2 t{};
  if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
  d.baud = speedOf(t);
  switch (t.c_cflag & CSIZE) {
    case CS5: d.dataBits = 5; break;
    case CS6: d.dataBits = 6; break;
    case CS7: d.dataBits = 7; break;
    default: d.dataBits = 8; break;
  }
  if (!(t.c_cflag & PARENB)) d.parity = 'N';
  else if (t.c_cflag & CMSPAR) d.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
  else d.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
  d.stopBits = (t.c_cflag & CSTOPB) ? (d.dataBits == 5 ? 15 : 20) : 10;
  return true;
}

int SerialPort::read(char* buf, int size) {
  if (fd_ < 0 || size <= 0) return 0;
  std::lock_guard lock(mu_);
  size_t n = std::min(queue_.size(), size_t(size));
  queue_.copy(buf, n);
  queue_.erase(0, n);
  return int(n);
}

int SerialPort::write(std::string_view bytes) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mu_);
    errors_ |= (n < 0 && errno == EAGAIN) ? CE_TXFULL : CE_IOE;
    break;
  }
  return int(done);
}

int SerialPort::takeErrors() {
  std::lock_guard lock(mu_);
  int e = errors_;
  errors_ = 0;
  return e;
}

// ---- The handle functions ---------------------------------------------------

int OpenComm(std::string_view name, int inQueue, int outQueue) {
  int n = comNumber(name);
  if (n < 1 || n > 4) return IE_BADID;
  if (outQueue < 1 || outQueue > 65536) return IE_MEMORY;
  auto port = std::make_shared<SerialPort>();
  int rc = port->open(commDevice(n), inQueue);
  if (rc != 0) return rc;
  std::lock_guard lock(gPortsMu);
  int h = gNextHandle++;
  gPorts[h] = std::move(port);
  return h;
}

bool BuildCommDcb(std::string_view text, Dcb& dcb) {
  std::string_view s = text;
  if (size_t colon = s.find(':'); colon != std::string_view::npos) {
    if (comNumber(s.substr(0, colon)) < 1) return false;
    s = s.substr(colon + 1);
  }
  std::string_view fields[4];
  int count = 0;
  for (;;) {
    size_t comma = s.find(',');
    if (count == 4) return false;  // more fields than the syntax has
    fields[count++] = trim(s.substr(0, comma));
    if (comma == std::string_view::npos) break;
    s = s.substr(comma + 1);
  }
  Dcb d = dcb;
  // Baud rate: digits; the two-digit forms are the mode syntax's abbreviations.
  if (!allDigits(fields[0]) || fields[0].size() > 7) return false;
  d.baud = std::stoi(std::string(fields[0]));
  switch (d.baud) {
    case 11: case 15: case 30: case 60: d.baud *= 10; break;
    case 12: case 24: case 48: case 96: d.baud *= 100; break;
    case 19: d.baud = 19200; break;
    default: break;
  }
  if (d.baud <= 0) return false;
  if (count > 1) {
    if (fields[1].size() != 1) return false;
    char p = xb::upperChar(fields[1][0]);
    if (p != 'N' && p != 'E' && p != 'O' && p != 'M' && p != 'S') return false;
    d.parity = p;
  }
  if (count > 2) {
    if (fields[2].size() != 1 || fields[2][0] < '5' || fields[2][0] > '8') return false;
    d.dataBits = fields[2][0] - '0';
  }
  if (count > 3) {
    if (fields[3] == "1") d.stopBits = 10;
    else if (fields[3] == "1.5") d.stopBits = 15;
    else if (fields[3] == "2") d.stopBits = 20;
    else return false;
  }
  dcb = d;
  return true;
}

bool SetCommState(int handle, const Dcb& dcb) {
  auto p = portOf(handle);
  return p && p->apply(dcb);
}

bool GetCommState(int handle, Dcb& dcb) {
  auto p = portOf(handle);
  return p && p->state(dcb);
}

int ReadComm(int handle, char* buf, int size) {
  auto p = portOf(handle);
  return p ? p->read(buf, size) : -1;
}

int WriteComm(int handle, std::string_view bytes) {
  auto p = portOf(handle);
  return p ? p->write(bytes) : -1;
}

int GetCommError(int handle) {
  auto p = portOf(handle);
  return p ? p->takeErrors() : -1;
}

int CloseComm(int handle) {
  std::shared_ptr<SerialPort> p;
  {
    std::lock_guard lock(gPortsMu);
    auto it = gPorts.find(handle);
    if (it == gPorts.end()) return -1;
    p = std::move(it->second);
    gPorts.erase(it);
  }
  p->close();
  return 0;
}

}  // namespace kit
