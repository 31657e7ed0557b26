#pragma once
// The input box, the calendar and the file dialog behind one small interface,
// like the message boxes (messages.h): the desktop program installs the Qt
// dialogs (kit::installQtMessages), tests install ScriptedPrompts. Titles and
// prompts are UTF-8; values are xBase values (texts cp874).
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "xbase/date.h"
#include "xbase/value.h"

namespace kit {

// A font as the settings describe it: a face and the Windows height and width
// in device pixels (a negative height is the character height). A height of 0
// is "no font": what a cancelled font dialog returns.
struct FontDesc {
  std::string face;  // UTF-8
  int height = 0;
  int width = 0;
  bool bold = false;
  bool italic = false;
  // The resolution the pixels are counted at: the font dialog shows and takes
  // points and converts with it. 0: the screen's (fonts drawn on the screen);
  // a printer's for fonts that print in its pixels.
  int dpi = 0;
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  // MsgGet: one entry of the value's type and width under `picture`, with Ok
  // and Cancel. True on Ok, with the value edited in place; on Cancel the
  // value stays as it was.
  virtual bool get(const std::string& title, const std::string& prompt, xb::Value& value,
                   const std::string& picture) = 0;
  // MsgDate: the date chosen, or `start` when closed without a choice.
  virtual xb::Date date(xb::Date start, const std::string& title) = 0;
  // cGetFile: the full path chosen or typed, "" when cancelled. filter is
  // "Description|pattern[|Description|pattern...]"; the named file may be
  // new, its folder must exist. startDir may be written the Windows way.
  virtual std::string getFile(const std::string& filter, const std::string& title,
                              const std::string& startDir) = 0;
  // cGetFile for a file to write: a save dialog, which asks before an
  // existing file is chosen unless the caller asks its own question
  // (askOverwrite false). By default the same as getFile.
  virtual std::string saveFile(const std::string& filter, const std::string& title,
                               const std::string& startDir, bool askOverwrite) {
    (void)askOverwrite;
    return getFile(filter, title, startDir);
  }
  // ChooseFont: the font dialog over the screen fonts, started on `initial`;
  // the chosen font with a negative (character) height, or height 0 when
  // cancelled.
  virtual FontDesc chooseFont(const FontDesc& initial) = 0;
};

// Never null: without an installed one, Cancel / start / "" come back at once.
Prompts& prompts();
Prompts* setPrompts(Prompts* p);  // not owned; nullptr restores the default

inline bool MsgGet(const std::string& title, const std::string& prompt, xb::Value& value,
                   const std::string& picture = {}) {
  return prompts().get(title, prompt, value, picture);
}
inline xb::Date MsgDate(xb::Date start = xb::today(), const std::string& title = "Select a date") {
  return prompts().date(start, title);
}
inline std::string cGetFile(const std::string& filter, const std::string& title,
                            const std::string& startDir = {}) {
  return prompts().getFile(filter, title, startDir);
}

// The name of a file to write (a save dialog; see Prompts::saveFile).
inline std::string cPutFile(const std::string& filter, const std::string& title,
                            const std::string& startDir = {}, bool askOverwrite = true) {
  return prompts().saveFile(filter, title, startDir, askOverwrite);
}

inline FontDesc ChooseFont(const FontDesc& initial) { return prompts().chooseFont(initial); }

// For tests: records every call and answers from lists (installs itself).
class ScriptedPrompts : public Prompts {
 public:
  struct Asked {
    char kind;  // 'G' get, 'D' date, 'F' file, 'C' font
    std::string title, prompt, picture, filter, startDir;
    xb::Value value;  // the value offered (get) / start date (date)
    FontDesc font;    // the font offered (font)
  };
  ScriptedPrompts();
  ~ScriptedPrompts() override;

  void answerGet(std::optional<xb::Value> v) { gets_.push_back(std::move(v)); }  // nullopt: Cancel
  void answerDate(std::optional<xb::Date> d) { dates_.push_back(d); }  // nullopt: closed
  void answerFile(std::string path) { files_.push_back(std::move(path)); }  // "": cancelled
  void answerFont(FontDesc f) { fonts_.push_back(std::move(f)); }  // height 0: cancelled
  const std::vector<Asked>& asked() const { return asked_; }

  bool get(const std::string& title, const std::string& prompt, xb::Value& value,
           const std::string& picture) override;
  xb::Date date(xb::Date start, const std::string& title) override;
  std::string getFile(const std::string& filter, const std::string& title,
                      const std::string& startDir) override;
  FontDesc chooseFont(const FontDesc& initial) override;

 private:
  std::deque<FontDesc> fonts_;
  std::deque<std::optional<xb::Value>> gets_;
  std::deque<std::optional<xb::Date>> dates_;
  std::deque<std::string> files_;
  std::vector<Asked> asked_;
  Prompts* previous_ = nullptr;
};

}  // namespace kit
