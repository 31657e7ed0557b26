#pragma once
// Shared set-up of the code-table tests: a temporary table folder, scripted
// messages, a sound output that counts what would be played, and rights.
#include <gtest/gtest.h>

#include <string>

#include "countingsound.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace codestest {

using testutil::CountingSound;

inline std::string rights(std::initializer_list<int> positions) {
  std::string s(20, ' ');
  for (int p : positions) s[size_t(p - 1)] = '\x02';
  return s;
}

class CodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.str() + "/";
    xb::publics().setText("cDrv1", folder);
    xb::publics().setText("cTable", "Group");
    xb::publics().setText("cSound", "N");
    xb::publics().setText("cTrustee", rights({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ws.select(1);
  }
  void TearDown() override { ws.closeAll(); }

  // Opens a fixture table (copied with its index) under alias, current.
  xb::WorkArea& openFixture(const std::string& name, const std::string& alias) {
    testutil::copyFixture(dir, name + ".DBF");
    testutil::copyFixture(dir, name + ".NTX");
    ws.select(0);
    EXPECT_TRUE(ws.use(folder + name, alias));
    ws.current().setIndex(folder + name + ".NTX");
    return ws.current();
  }

  // Creates an empty code table of the system's shape and opens it, current.
  xb::WorkArea& openEmpty(data::Table t) {
    data::createEmptyTable(t, folder);
    const auto& def = data::tableDef(t);
    ws.select(0);
    EXPECT_TRUE(ws.use(folder + def.name, def.alias));
    ws.current().setIndex(folder + def.indexName + ".NTX");
    return ws.current();
  }

  // Appends a record with the given code and name (UTF-8), optionally marked.
  void add(xb::WorkArea& wa, const std::string& code, const std::string& name, bool marked = false) {
    ASSERT_TRUE(wa.append());
    wa.put("CODE", xb::Value::text(xb::fromUtf8(code)));
    wa.put("NAME", xb::Value::text(xb::fromUtf8(name)));
    if (marked) wa.markDeleted();
    wa.commit();
    wa.unlock();
  }

  std::string code(const xb::WorkArea& wa) const { return xb::rtrim(wa.get("CODE").str()); }

  testutil::TempDir dir;
  std::string folder;
  xb::WorkAreas ws;
  kit::ScriptedMessages msgs;
  CountingSound sound;
};

}  // namespace codestest
