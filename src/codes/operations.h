#pragma once
// The operation names of the code-table family, one set per member, as thin
// wrappers over the one family in codebrowser.h. Browse: start text (cp874, a
// code or its beginning, may be empty) and the maintenance flag (false: a pick
// list on the caller's open, selected table, left on the chosen record).
// Add/edit, toggle and search take the browse they act on.
#include <string_view>

#include "codes/codebrowser.h"

namespace codes {

void COMPANY(std::string_view start = {}, bool maintenance = true);
bool EDITCOMPANY(CodeBrowser& browse, bool adding);
void DELCOMPANY(CodeBrowser& browse);
void SEEKCOMPANY(CodeBrowser& browse);

void PRODUCT(std::string_view start = {}, bool maintenance = true);
bool EDITPRODUCT(CodeBrowser& browse, bool adding);
void DELPRODUCT(CodeBrowser& browse);
void SEEKPRODUCT(CodeBrowser& browse);

void CARTYPE(std::string_view start = {}, bool maintenance = true);
bool EDITCARTYPE(CodeBrowser& browse, bool adding);
void DELCARTYPE(CodeBrowser& browse);
void SEEKCARTYPE(CodeBrowser& browse);

void SUBCON(std::string_view start = {}, bool maintenance = true);
bool EDITSUBCON(CodeBrowser& browse, bool adding);
void DELSUBCON(CodeBrowser& browse);
void SEEKSUBCON(CodeBrowser& browse);

void USERLIST(std::string_view start = {}, bool maintenance = true);
bool EDITUSERLIST(CodeBrowser& browse, bool adding);
void DELUSERLIST(CodeBrowser& browse);
void SEEKUSERLIST(CodeBrowser& browse);

void REPLIST(std::string_view start = {}, bool maintenance = true);
bool EDITREPLIST(CodeBrowser& browse, bool adding);
void DELREPLIST(CodeBrowser& browse);
void SEEKREPLIST(CodeBrowser& browse);

}  // namespace codes
