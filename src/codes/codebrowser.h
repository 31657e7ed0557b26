#pragma once
// The code-table family on screen: one browse dialog, one add/edit dialog, the
// deletion-mark toggle and the search, driven by the member descriptions.
//
// Maintenance mode opens the member's table from the table folder and closes
// it afterwards. Pick-list mode works on the caller's open table (selected by
// its alias) and leaves it on the record highlighted when the dialog closes,
// which is the choice; the caller then reads CODE (and NAME) from it:
//
//   if (!xb::station().current().seek(code))
//     codes::COMPANY(xb::alltrim(code), false);
//   code = xb::station().current().get("CODE").str();
#include <memory>
#include <string_view>

#include "codes/members.h"
#include "xbase/workarea.h"

class QPushButton;

namespace kit {
class Browse;
class Dialog;
class WorkAreaSource;
}  // namespace kit

namespace codes {

class CodeBrowser {
 public:
  CodeBrowser(const Member& m, xb::WorkAreas& ws, int area, bool maintenance);
  ~CodeBrowser();
  CodeBrowser(const CodeBrowser&) = delete;
  CodeBrowser& operator=(const CodeBrowser&) = delete;

  // Builds the dialog on the table's current record and runs it until it closes.
  void run();

  const Member& member() const { return m_; }
  bool maintenance() const { return maintenance_; }
  xb::WorkAreas& workAreas() { return ws_; }
  // The browse's table, selected as the current work area.
  xb::WorkArea& table();
  // Shows the table's current record again (after code moved or changed it).
  void refresh();
  // Edit and delete are enabled with the right and a current record.
  void updateButtons();

  // The actions of the dialog, as its buttons, keys and clicks call them.
  void choose();       // the select button
  void enterKey();     // Enter while a pick list is open
  void doubleClick();  // on the highlighted row
  void top();
  void bottom();
  void close();        // Escape and the close box

  // For tests and nested dialogs: the innermost browse dialog now open.
  static CodeBrowser* active();
  kit::Dialog* dialog() { return dlg_; }
  kit::Browse* browse() { return browse_; }
  QPushButton* button(int i) { return buttons_[i]; }  // 0..6, left to right

 private:
  const Member& m_;
  xb::WorkAreas& ws_;
  int area_;
  bool maintenance_;
  kit::Dialog* dlg_ = nullptr;
  kit::Browse* browse_ = nullptr;
  std::unique_ptr<kit::WorkAreaSource> src_;
  QPushButton* buttons_[7] = {};
  bool editRight_ = false;
  CodeBrowser* outer_ = nullptr;
};

// The four operations of every member, on the program's work areas.
// Browse: start text (cp874; a code or its beginning) and the maintenance flag.
void browseCodes(const Member& m, std::string_view start, bool maintenance);
void browseCodes(xb::WorkAreas& ws, const Member& m, std::string_view start, bool maintenance);
// Add/edit on the browse's current record; true when a record was saved.
bool editCode(CodeBrowser& b, bool adding);
// The deletion-mark toggle of the current record.
void toggleCode(CodeBrowser& b);
// Asks for a text and moves to the next record holding it.
void seekCode(CodeBrowser& b);

}  // namespace codes
