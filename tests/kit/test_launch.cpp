// Starting other programs: Windows names map to Linux programs, arguments go
// through as a list and no shell ever sees them.
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "kit/launch.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {
// A stand-in program that writes each argument on a line of args.txt beside it.
fs::path fakeProgram(const testutil::TempDir& dir) {
  // The script writes its arguments to args.tmp and then renames it to args.txt. waitForArgs
  // therefore only ever sees the finished file.
  fs::path p = dir / "fake-editor";
  std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                      "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
  // owner_all includes execute permission, so the script can be started directly.
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// Polls for up to 500 × 10 ms. If the file never appears, the unopened stream yields an empty
// vector.
std::vector<std::string> waitForArgs(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}
}  // namespace

TEST(Launch, SplitsWindowsCommandLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(kit::splitCommandLine("Notepad.exe error.log"), (V{"Notepad.exe", "error.log"}));
  EXPECT_EQ(kit::splitCommandLine("  calc  "), (V{"calc"}));
  EXPECT_EQ(kit::splitCommandLine("notepad \"C:\\My Files\\a b.txt\" x"),
            (V{"notepad", "C:\\My Files\\a b.txt", "x"}));
  // An empty quoted pair still counts as an argument of its own.
  EXPECT_EQ(kit::splitCommandLine("a \"\""), (V{"a", ""}));
  EXPECT_TRUE(kit::splitCommandLine("").empty());
}

TEST(Launch, MapsWindowsNamesToConfiguredPrograms) {
  testutil::TempDir dir;
  fs::path fake = fakeProgram(dir);
  // Whichever of these spellings the mapping is set under, resolving "Notepad.exe" finds the same
  // program, split into program and fixed argument.
  for (const char* name : {"Notepad.exe", "NotePad", "notepad"}) {
    kit::setProgram(name, fake.string() + " --fixed");
    auto p = kit::resolveProgram("Notepad.exe");
    ASSERT_EQ(p.size(), 2u) << name;
    EXPECT_EQ(p[0], fake.string());
    EXPECT_EQ(p[1], "--fixed");
  }
  kit::setProgram("Notepad", "/nonexistent/editor");  // not installed: the defaults apply
  auto p = kit::resolveProgram("notepad");
  // A mapping to a path that does not exist falls back to a default program. If none is installed
  // the list is empty and the check is skipped.
  if (!p.empty()) {
    EXPECT_NE(p[0], "/nonexistent/editor");
  }
  // An empty mapping clears Notepad for later tests.
  kit::setProgram("Notepad", "");
  EXPECT_TRUE(kit::resolveProgram("NoSuchProgram.exe").empty());
  EXPECT_FALSE(kit::launch("NoSuchProgram.exe x"));
}

TEST(Launch, ArgumentsReachTheProgramUntouchedWithoutAShell) {
  testutil::TempDir dir;
  fs::path fake = fakeProgram(dir);
  kit::setProgram("Notepad", fake.string());
  const std::string trap = "$(touch " + (dir / "pwned").string() + ")";
  // The second argument holds a command substitution that would create "pwned" if a shell expanded
  // it. The missing file checked below shows it reached the program as plain text.
  ASSERT_TRUE(kit::launch("Notepad.exe", {"a b;c", trap, "x|y && z", "`id`"}));
  auto args = waitForArgs(dir / "args.txt");
  EXPECT_EQ(args, (std::vector<std::string>{"a b;c", trap, "x|y && z", "`id`"}));
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  // A command line: quotes group, and a file name finds its file whatever its case.
  std::ofstream(dir / "Error.log") << "x";
  fs::remove(dir / "args.txt");
  // The name is given in lower case, yet the program receives the path of the file that exists,
  // Error.log.
  ASSERT_TRUE(kit::launch("Notepad.exe \"" + (dir / "error.log").string() + "\""));
  args = waitForArgs(dir / "args.txt");
  EXPECT_EQ(args, (std::vector<std::string>{(dir / "Error.log").string()}));
  kit::setProgram("Notepad", "");
}
