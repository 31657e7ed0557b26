/*
 * Maps each code table's operation names onto one shared family of functions. Each browse entry
 * looks up its member description and hands it, with the start text and maintenance flag, to
 * browseCodes. The add/edit, deletion-mark and search entries pass on only the browse they are
 * given. The six sets of four differ only in the MemberId their browse entry names.
 */
#include "codes/operations.h"

namespace codes {

// The start text and flag pass through unchanged, including the header's defaults of empty and
// true.
void COMPANY(std::string_view start, bool maintenance) {
  browseCodes(member(MemberId::Company), start, maintenance);
}
// Returns editCode's result as it is; adding chooses the add dialog over the edit dialog.
bool EDITCOMPANY(CodeBrowser& browse, bool adding) { return editCode(browse, adding); }
// Toggles the deletion mark rather than removing the record.
void DELCOMPANY(CodeBrowser& browse) { toggleCode(browse); }
void SEEKCOMPANY(CodeBrowser& browse) { seekCode(browse); }

void PRODUCT(std::string_view start, bool maintenance) {
  browseCodes(member(MemberId::Product), start, maintenance);
}
bool EDITPRODUCT(CodeBrowser& browse, bool adding) { return editCode(browse, adding); }
void DELPRODUCT(CodeBrowser& browse) { toggleCode(browse); }
void SEEKPRODUCT(CodeBrowser& browse) { seekCode(browse); }

void CARTYPE(std::string_view start, bool maintenance) {
  browseCodes(member(MemberId::CarType), start, maintenance);
}
bool EDITCARTYPE(CodeBrowser& browse, bool adding) { return editCode(browse, adding); }
void DELCARTYPE(CodeBrowser& browse) { toggleCode(browse); }
void SEEKCARTYPE(CodeBrowser& browse) { seekCode(browse); }

void SUBCON(std::string_view start, bool maintenance) {
  browseCodes(member(MemberId::Subcon), start, maintenance);
}
bool EDITSUBCON(CodeBrowser& browse, bool adding) { return editCode(browse, adding); }
void DELSUBCON(CodeBrowser& browse) { toggleCode(browse); }
void SEEKSUBCON(CodeBrowser& browse) { seekCode(browse); }

void USERLIST(std::string_view start, bool maintenance) {
  browseCodes(member(MemberId::UserList), start, maintenance);
}
bool EDITUSERLIST(CodeBrowser& browse, bool adding) { return editCode(browse, adding); }
void DELUSERLIST(CodeBrowser& browse) { toggleCode(browse); }
void SEEKUSERLIST(CodeBrowser& browse) { seekCode(browse); }

void REPLIST(std::string_view start, bool maintenance) {
  browseCodes(member(MemberId::RepList), start, maintenance);
}
bool EDITREPLIST(CodeBrowser& browse, bool adding) { return editCode(browse, adding); }
void DELREPLIST(CodeBrowser& browse) { toggleCode(browse); }
void SEEKREPLIST(CodeBrowser& browse) { seekCode(browse); }

}  // namespace codes
