#pragma once
// The system's message boxes in a command-line run: each becomes a line on
// standard error ("kalmo-admin COMMAND: text", with the box's caption before
// the text when asked for), and a question is answered No. Installed as the
// kit's message interface for the object's lifetime.
#include <cstdio>
#include <string>

#include "kit/messages.h"
#include "xbase/text.h"

namespace admin {

class StderrMessages : public kit::Messages {
 public:
  StderrMessages(const char* command, bool withCaption) : command_(command), withCaption_(withCaption) {
    previous_ = kit::setMessages(this);
  }
  ~StderrMessages() override { kit::setMessages(previous_); }
  StderrMessages(const StderrMessages&) = delete;
  StderrMessages& operator=(const StderrMessages&) = delete;

  void info(const std::string& text, const std::string& caption) override { say(text, caption); }
  void alert(const std::string& text, const std::string& caption) override { say(text, caption); }
  bool noYes(const std::string& text, const std::string& caption) override {
    say(text, caption);
    return false;
  }
  int shown = 0;  // lines written

 private:
  void say(const std::string& text, const std::string& caption) {
    ++shown;
    const std::string c = withCaption_ ? xb::alltrim(caption) : std::string();
    std::fprintf(stderr, "%s: %s%s%s\n", command_, c.c_str(), c.empty() ? "" : ": ", text.c_str());
  }
  const char* command_;
  bool withCaption_;
  kit::Messages* previous_ = nullptr;
};

}  // namespace admin
