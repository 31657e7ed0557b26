#pragma once
// A new, empty audit table in a temporary data folder that the folder
// settings point to, open in the station's work areas.
#include <gtest/gtest.h>

#include <string>

#include "audit/audit.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/workarea.h"

class AuditFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    xb::station().closeAll();
    for (const char* v : {"cDrv1", "cDrv2", "cDrv4"}) xb::publics().setText(v, folder());
    data::createEmptyTable(data::Table::AUDIT, folder());
    ASSERT_TRUE(audit::openAudit(ws()));
    audit::auditUi() = {};
  }
  void TearDown() override {
    audit::auditUi() = {};
    xb::station().closeAll();
  }
  xb::WorkAreas& ws() { return xb::station(); }
  xb::WorkArea& a() { return *ws().find("Audit"); }
  std::string folder() const { return dir.str() + "/"; }

  testutil::TempDir dir;
  kit::ScriptedMessages msgs;
};
