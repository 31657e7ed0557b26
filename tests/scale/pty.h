#pragma once
// A pseudo-terminal pair for the serial tests: the test holds the master end
// and the code under test opens the slave by its path, as it would open a
// port. FrameWriter plays an indicator that sends the same bytes over and over.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "xbase/publics.h"

namespace testutil {

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
      path_ = ::ptsname(master_);
    // A serial line does not echo: without this, bytes sent before the port
    // is opened would be echoed by the terminal's default line settings.
    termios t{};
    if (master_ >= 0 && ::tcgetattr(master_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(master_, TCSANOW, &t);
    }
  }
  ~Pty() { closeMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }
  int master() const { return master_; }
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // What the indicator sends; a full buffer drops the rest, as a line would.
  void send(const std::string& bytes) const {
    if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
  }
  // Whatever arrived from the port side so far.
  std::string received() const {
    std::string out;
    char buf[256];
    for (ssize_t n; master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    return out;
  }

  // Makes this pty the device of port n (cCDev<n>).
  void asPort(int n) const { xb::publics().setText("cCDev" + std::to_string(n), path_); }

 private:
  int master_ = -1;
  std::string path_;
};

class FrameWriter {
 public:
  FrameWriter(const Pty& pty, std::string bytes, int everyMs = 20)
      : thread_([this, &pty, bytes = std::move(bytes), everyMs] {
          while (!stop_) {
            pty.send(bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
          }
        }) {}
  ~FrameWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testutil
