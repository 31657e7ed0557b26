#pragma once
// A temporary installation folder that the folder settings point to (tables,
// data and work files all in one folder), the user ADMIN logged in, scripted
// message boxes and a scripted error handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errors/handler.h"
#include "kit/messages.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

struct ScriptedErrors : errors::Ui {
  errors::Outcome answer = errors::Outcome::Quit;
  std::vector<errors::DialogContent> shown;
  errors::Outcome choose(const errors::DialogContent& c) override {
    shown.push_back(c);
    return answer;
  }
  void stop(const std::string&) override {}
};

class LayoutFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    xb::station().closeAll();
    for (const char* v : {"cDrv1", "cDrv2", "cDrv4"}) xb::publics().setText(v, folder());
    xb::publics().setText("cUser", "ADMIN ");
    errors::setUi(&errs);
    errors::setLogFile((dir / "Error.log").string());
    errors::setExit([](int) {});
  }
  void TearDown() override {
    xb::station().closeAll();
    errors::setUi(nullptr);
    errors::setLogFile({});
    errors::setExit({});
  }
  std::string folder() const { return dir.str() + "/"; }
  // Writes a file of raw bytes into the folder.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return folder() + name;
  }
  // The Code field of every record of the work table, in record order.
  static std::vector<std::string> records(xb::WorkArea& w) {
    std::vector<std::string> out;
    for (w.goTop(); !w.eof(); w.skip()) out.push_back(w.get("CODE").str());
    return out;
  }

  testutil::TempDir dir;
  kit::ScriptedMessages msgs;
  ScriptedErrors errs;
};
