#pragma once
// Every dialog of the program, opened the way its users open it, for the
// test that each one fits a 1024x768 screen. A new dialog gets one entry in
// the list in dialogs.cpp.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace fit {

// Called with the dialog under test once it is up (checks it and closes it).
using Check = std::function<void(QWidget*)>;

struct DialogCase {
  std::string name;
  // Opens the dialog and hands it to `check`: usually a watch from
  // testutil::onNextModal(check), kept while the call that opens it runs; a
  // nested dialog opens its way there first.
  std::function<void(const Check& check)> open;
};

// The installation the dialogs run on: kalmo-admin init in `dir`, its
// settings loaded, ADMIN logged in with every right.
void prepareInstallation(const std::string& dir);

const std::vector<DialogCase>& allDialogs();

}  // namespace fit
