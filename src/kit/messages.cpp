/*
 * Looks up the installed Messages or, when none is installed, falls back to a file-local
 * SilentMessages that drops info and alert messages and answers every noYes with false. A
 * ScriptedMessages installs itself when constructed and puts back the previous implementation when
 * destroyed, so nested instances must be destroyed in reverse order of creation.
 */
#include "kit/messages.h"

namespace kit {

namespace {
// Used when nothing is installed: records nothing, answers No.
class SilentMessages : public Messages {
 public:
  void info(const std::string&, const std::string&) override {}
  void alert(const std::string&, const std::string&) override {}
  bool noYes(const std::string&, const std::string&) override { return false; }
};
SilentMessages gSilent;
Messages* gInstalled = nullptr;
}  // namespace

Messages& messages() { return gInstalled ? *gInstalled : gSilent; }

Messages* setMessages(Messages* m) {
  Messages* prev = gInstalled;
  gInstalled = m;
  return prev;
}

ScriptedMessages::ScriptedMessages() { previous_ = setMessages(this); }
ScriptedMessages::~ScriptedMessages() { setMessages(previous_); }

void ScriptedMessages::info(const std::string& text, const std::string& caption) {
  shown_.push_back({Kind::Info, text, caption, false});
}

void ScriptedMessages::alert(const std::string& text, const std::string& caption) {
  shown_.push_back({Kind::Alert, text, caption, false});
}

// Each question takes one queued answer; once the queue is empty the answer is No, and the answer
// given is recorded together with the question.
bool ScriptedMessages::noYes(const std::string& text, const std::string& caption) {
  bool yes = false;
  if (!answers_.empty()) {
    yes = answers_.front();
    answers_.pop_front();
  }
  shown_.push_back({Kind::NoYes, text, caption, yes});
  return yes;
}

}  // namespace kit
