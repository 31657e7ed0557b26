#pragma once
// The desktop program's side of the message and prompt interfaces: Qt message
// boxes, the input box, the calendar and the file dialog.
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <string>

#include "kit/messages.h"
#include "kit/prompts.h"

namespace kit {

// Installs the Qt message boxes and prompts for the rest of the run.
void installQtMessages();

// The default captions of the boxes when the caller gives none.
inline constexpr const char* kInfoCaption = "Information";
inline constexpr const char* kAlertCaption = "Alert";
inline constexpr const char* kNoYesCaption = "Please, select";
inline constexpr const char* kDateCaption = "Select a date";

enum class BoxKind { Info, Alert, NoYes };
// Builds (does not show) the box: caption exactly as given (leading blanks
// kept; empty gives the default caption), one OK button, or Yes and No with No
// the default and Escape answering No.
QMessageBox* makeBox(BoxKind kind, const std::string& text, const std::string& caption,
                     QWidget* parent = nullptr);

// "Audit trail|*.txt|All|*.*" -> {"Audit trail (*.txt)", "All (*.*)"}.
QStringList qtNameFilters(const std::string& filter);

class QtMessages : public Messages {
 public:
  void info(const std::string& text, const std::string& caption) override;
  void alert(const std::string& text, const std::string& caption) override;
  bool noYes(const std::string& text, const std::string& caption) override;
};

class QtPrompts : public Prompts {
 public:
  bool get(const std::string& title, const std::string& prompt, xb::Value& value,
           const std::string& picture) override;
  xb::Date date(xb::Date start, const std::string& title) override;
  std::string saveFile(const std::string& filter, const std::string& title,
                       const std::string& startDir, bool askOverwrite) override;
  std::string getFile(const std::string& filter, const std::string& title,
                      const std::string& startDir) override;
  FontDesc chooseFont(const FontDesc& initial) override;
};

// The Windows height of a font on the screen: minus its character height in
// pixels (12 points at 96 dots per inch: -16).
int windowsHeight(const QFont& f, double dpi);

}  // namespace kit
