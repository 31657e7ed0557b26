#pragma once
// The one small interface through which every function shows a message box or
// asks a question. The desktop program installs Qt message boxes; tests install
// a ScriptedMessages that records each message and answers questions from a list.
// Texts and captions are UTF-8 and are shown exactly as given (leading blanks of
// a caption belong to it).
#include <deque>
#include <string>
#include <vector>

namespace kit {

class Messages {
 public:
  virtual ~Messages() = default;
  virtual void info(const std::string& text, const std::string& caption) = 0;   // MsgInfo
  virtual void alert(const std::string& text, const std::string& caption) = 0;  // MsgAlert
  // MsgNoYes: the yes/no question whose default answer is No. True for Yes.
  virtual bool noYes(const std::string& text, const std::string& caption) = 0;
};

// The installed implementation (never null: without one, a recording one that
// answers No is used, so headless code never blocks on a box).
Messages& messages();
// Installs m (not owned); nullptr restores the default. Returns the previous one.
Messages* setMessages(Messages* m);

inline void MsgInfo(const std::string& text, const std::string& caption = {}) {
  messages().info(text, caption);
}
inline void MsgAlert(const std::string& text, const std::string& caption = {}) {
  messages().alert(text, caption);
}
inline bool MsgNoYes(const std::string& text, const std::string& caption = {}) {
  return messages().noYes(text, caption);
}

// For tests: records every message; questions are answered from a list (No
// once the list is empty). Installs itself while it lives.
class ScriptedMessages : public Messages {
 public:
  enum class Kind { Info, Alert, NoYes };
  struct Shown {
    Kind kind;
    std::string text;
    std::string caption;
    bool answer = false;  // for NoYes
  };

  ScriptedMessages();
  ~ScriptedMessages() override;

  void answer(bool yes) { answers_.push_back(yes); }  // queue the next answers
  const std::vector<Shown>& shown() const { return shown_; }
  void clear() { shown_.clear(); }
  // The text of the last message, "" when none was shown.
  std::string last() const { return shown_.empty() ? std::string{} : shown_.back().text; }

  void info(const std::string& text, const std::string& caption) override;
  void alert(const std::string& text, const std::string& caption) override;
  bool noYes(const std::string& text, const std::string& caption) override;

 private:
  std::deque<bool> answers_;
  std::vector<Shown> shown_;
  Messages* previous_ = nullptr;
};

}  // namespace kit
