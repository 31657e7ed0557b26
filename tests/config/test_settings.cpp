// The settings file: the private-profile rules of TIni and the start-up read.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/settings.h"
#include "config/tini.h"
#include "testutil.h"
#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/publics.h"

using namespace config;
using testutil::TempDir;

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Runs a test inside a folder of its own, as start-up runs in the working folder.
class InFolder {
 public:
  explicit InFolder(const TempDir& d) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(d.path());
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

xb::Bytes var(const char* name) { return xb::publics().text(name); }

}  // namespace

TEST(TIni, PrivateProfileRules) {
  TempDir dir;
  auto file = dir / "site.ini";
  spit(file,
       "; comment\r\n"
       "[Main]\r\n"
       "Name =  Kalmo Scales  \r\n"
       "Quoted=\"  x  \"\r\n"
       "\r\n"
       "[Comm]\n"
       "Feed= 35\n"
       "[main]\r\n"
       "Name=second section of that name is not read\r\n");
  TIni ini(file.string());
  EXPECT_EQ(ini.Read("MAIN", "name"), "Kalmo Scales");  // names regardless of case; trimmed
  EXPECT_EQ(ini.Read("Main", "Quoted"), "  x  ");       // enclosing quotes dropped
  EXPECT_EQ(ini.Read("Comm", "Feed"), "35");
  EXPECT_EQ(ini.Read("Comm", "Missing"), std::nullopt);
  EXPECT_EQ(ini.Read("Nowhere", "Name"), std::nullopt);

  // A new key goes after the last line of its section; an existing key is
  // replaced in place; a new section goes at the end; every line ends CR LF.
  ASSERT_TRUE(ini.Set("main", "Address1", "street"));
  ASSERT_TRUE(ini.Set("COMM", "FEED", 40));
  ASSERT_TRUE(ini.Set("Page", "Top", 0.25));
  EXPECT_EQ(slurp(file),
            "; comment\r\n"
            "[Main]\r\n"
            "Name =  Kalmo Scales  \r\n"
            "Quoted=\"  x  \"\r\n"
            "Address1=street\r\n"
            "\r\n"
            "[Comm]\r\n"
            "FEED=40\r\n"
            "[main]\r\n"
            "Name=second section of that name is not read\r\n"
            "[Page]\r\n"
            "Top=0.25\r\n");
}

TEST(TIni, ValuesKeepBytesAndStopAt1023) {
  TempDir dir;
  TIni ini((dir / "t.ini").string());
  xb::Bytes thai = xb::fromUtf8("บริษัท ตัวอย่าง");
  ASSERT_TRUE(ini.Set("Main", "Name", thai));
  EXPECT_EQ(ini.Read("Main", "Name"), thai);
  EXPECT_NE(slurp(dir / "t.ini").find(thai), std::string::npos);  // cp874, not UTF-8
  ASSERT_TRUE(ini.Set("Main", "Long", std::string(1500, 'x')));
  EXPECT_EQ(ini.Read("Main", "Long")->size(), 1023u);
}

TEST(TIni, GetWritesBackMissingAndDefaultValues) {
  TempDir dir;
  auto file = dir / "t.ini";
  TIni ini(file.string());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ini.Get("Comm", "Feed", " 35"), " 35");  // the default as given
  EXPECT_EQ(slurp(file), "[Comm]\r\nFeed= 35\r\n");  // created by the first write
  EXPECT_EQ(ini.Get("Comm", "Feed", " 35"), "35");   // read back trimmed...
  spit(file, "[Comm]\r\nFeed=35\r\nTimer=500\r\n");
  EXPECT_EQ(ini.Get("Comm", "Timer", " 300"), "500");
  EXPECT_EQ(slurp(file), "[Comm]\r\nFeed=35\r\nTimer=500\r\n");  // ...and not written again
  spit(file, "[Comm]\r\nTimer=  300  \r\n");
  EXPECT_EQ(ini.Get("Comm", "Timer", "300"), "300");
  EXPECT_EQ(slurp(file), "[Comm]\r\nTimer=300\r\n");  // equal to the default: written
}

TEST(TIni, WindowsStyleNameAndUnwritableFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Cfg");
  spit(dir / "Cfg" / "Site2.INI", "[Misc]\r\nSound=N\r\n");
  // Backslashes separate folders and names match regardless of case.
  TIni ini(dir.str() + "\\CFG\\site2.ini");
  EXPECT_EQ(ini.Read("Misc", "Sound"), "N");

  // A folder that does not exist cannot take the file: defaults, silently.
  TIni nowhere(dir.str() + "\\missing\\x.ini");
  EXPECT_FALSE(nowhere.Set("Misc", "Sound", "Y"));
  EXPECT_EQ(nowhere.Get("Misc", "Audit", "N"), "N");

  // A name that exists but cannot be read as a file is never written over.
  std::filesystem::create_directory(dir / "odd.ini");
  TIni odd((dir / "odd.ini").string());
  EXPECT_EQ(odd.Get("Misc", "Audit", "N"), "N");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "odd.ini"));

  // Permissions bind only an ordinary user: as root, these run in a child
  // process that has given up root for the unprivileged "nobody".
  ::chmod((dir / "Cfg" / "Site2.INI").c_str(), 0444);
  ::chmod(dir.path().c_str(), 0555);  // a read-only folder
  const std::string cfg = dir.str() + "\\CFG\\site2.ini", fresh = (dir / "new.ini").string();
  auto unwritable = [&]() -> int {
    TIni ro(cfg);
    if (ro.Set("Misc", "Sound", "Y")) return 1;  // a read-only file is never rewritten
    if (ro.Get("Misc", "Audit", "N") != "N") return 2;  // the default, silently
    if (slurp(dir / "Cfg" / "Site2.INI") != "[Misc]\r\nSound=N\r\n") return 3;
    TIni none(fresh);
    if (none.Set("Misc", "Sound", "Y")) return 4;  // a read-only folder creates no file
    if (std::filesystem::exists(dir / "new.ini")) return 5;
    return 0;
  };
  int failed = -1;
  if (::geteuid() != 0) {
    failed = unwritable();
  } else {
    // The file's own folder stays writable for that user, as it is for an
    // ordinary user's own files: only the file's permission may stop a write.
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown((dir / "Cfg").c_str(), nobody, nobody), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(90);
      if (::geteuid() == 0 || ::access((dir / "Cfg" / "Site2.INI").c_str(), W_OK) == 0)
        ::_exit(91);  // still privileged
      ::_exit(unwritable());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    failed = WEXITSTATUS(status);
  }
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(failed, 0) << "1: the read-only file was written; 2: not the default; 3: the file "
                          "changed; 4, 5: the read-only folder took a new file; 9x: no user change";
}

// Stations running under different accounts share one settings file: a write
// keeps its owner, group and mode. An account that may not hand the owner on
// (any account but root) rewrites the file in place instead of replacing it.
TEST(TIni, WriteKeepsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  auto file = dir / "shared.ini";
  spit(file, "[Misc]\r\nSound=N\r\n");
  ASSERT_EQ(::chown(file.c_str(), 12345, 12346), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  auto expectKept = [&](unsigned mode, const char* when) {
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u) << when;
    EXPECT_EQ(st.st_gid, 12346u) << when;
    EXPECT_EQ(st.st_mode & 07777, mode) << when;
  };

  ASSERT_TRUE(TIni(file.string()).Set("Misc", "Sound", "Y"));
  expectKept(0664, "written by root");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // another station's account
    bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
              TIni(file.string()).Set("Misc", "Audit", "Y");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expectKept(0666, "written by another account");
  EXPECT_EQ(slurp(file), "[Misc]\r\nSound=Y\r\nAudit=Y\r\n");
}

TEST(Settings, FileNameRule) {
  EXPECT_EQ(settingsFileName(""), ".\\KALMO.INI");
  EXPECT_EQ(settingsFileName("D:\\CFG\\SITE2"), "D:\\CFG\\SITE2.ini");
  EXPECT_EQ(settingsFileName("D:\\CFG\\SITE2.CFG"), "D:\\CFG\\SITE2.CFG");
  EXPECT_EQ(settingsFileName("D:\\CFG.V2\\SITE2"), "D:\\CFG.V2\\SITE2");  // a full stop anywhere
}

TEST(Settings, FirstStartWritesEveryKeyInOrder) {
  TempDir dir;
  InFolder here(dir);
  EXPECT_EQ(loadSettings(""), ".\\KALMO.INI");
  EXPECT_EQ(var("varFile"), ".\\KALMO.INI");
  std::string ini = slurp(dir / "KALMO.INI");
  // Sections in the reading order, every key present once.
  size_t at = 0;
  for (const char* s : {"[Main]", "[Path]", "[Comm]", "[Assign]", "[Misc]", "[Font]", "[Page]",
                        "[Condition]"}) {
    size_t p = ini.find(std::string(s) + "\r\n", at);
    ASSERT_NE(p, std::string::npos) << s;
    at = p;
  }
  for (const SettingKey& k : settingKeys()) {
    std::string line = std::string("\r\n") + k.key + "=" + xb::fromUtf8(k.defaultValue) + "\r\n";
    EXPECT_NE(ini.find(line), std::string::npos) << k.key;
  }
  EXPECT_NE(ini.find("\r\nFeed= 35\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nTare=\r\n"), std::string::npos);  // empty defaults are written too

  // Variables: texts, with the converted numbers and raised heights.
  EXPECT_EQ(var("cDrv1"), "C:\\KALMO\\");
  EXPECT_EQ(var("cPLenght"), " 35");
  EXPECT_EQ(xb::toUtf8(var("chLine")), "บริษัท ตัวอย่าง จำกัด");
  EXPECT_EQ(var("cHeight1"), "-16");
  EXPECT_EQ(var("cHeight4"), "30");
  EXPECT_EQ(var("cHeight6"), "80");
  EXPECT_EQ(var("cHeight0"), "10");  // font 0 is not tested
  EXPECT_DOUBLE_EQ(xb::publics().number("nInterv"), 300);
  EXPECT_DOUBLE_EQ(xb::publics().number("cIOAddr"), 640);
  EXPECT_DOUBLE_EQ(xb::publics().number("cPrnFac"), 2);
  EXPECT_DOUBLE_EQ(xb::publics().number("nFontRatio"), 1);
  EXPECT_TRUE(xb::publics().find("cBarcode")->isNumber());
  EXPECT_TRUE(xb::publics().find("cFactor")->isText());  // read as a number only when used
  EXPECT_EQ(var("cTrustee"), std::string(20, ' '));

  // Second start: " 35" now reads "35" and is not written again.
  loadSettings("");
  EXPECT_EQ(var("cPLenght"), "35");
  EXPECT_EQ(slurp(dir / "KALMO.INI"), ini);
}

TEST(Settings, ConversionsAndClamps) {
  struct Case {
    const char* key;
    const char* value;
    const char* variable;
    const char* wantText;  // nullptr when a number is expected
    double wantNumber;
  } cases[] = {
      {"Height1", "-12", "cHeight1", "-16", 0},
      {"Height2", "16", "cHeight2", "16", 0},
      {"Height4", "45", "cHeight4", "45", 0},
      {"Height5", "-20", "cHeight5", "-30", 0},
      {"Height6", "-31", "cHeight6", "-31", 0},
      {"Ratio", "5", "nFontRatio", nullptr, 2},
      {"Ratio", "0.5", "nFontRatio", nullptr, 1},
      {"Ratio", "-1.5", "nFontRatio", nullptr, 1.5},
      {"PrnFac", "0.8", "cPrnFac", nullptr, 1},
      {"PrnFac", "abc", "cPrnFac", nullptr, 1},
      {"PrnFac", "3.5", "cPrnFac", nullptr, 3.5},
      {"Timer", "abc", "nInterv", nullptr, 0},
      {"Barcode", "3", "cBarcode", nullptr, 3},
      {"Sound", "y", "cSound", "y", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const char* section = c.key[0] == 'H' || c.key[0] == 'R' ? "Font"
                          : c.key[0] == 'T'                  ? "Comm"
                                                             : "Misc";
    spit(dir / "SITE.INI", "[" + std::string(section) + "]\r\n" + c.key + "=" + c.value + "\r\n");
    loadSettings(dir.str() + "\\site");  // ".ini" appended, matched regardless of case
    const xb::Value* v = xb::publics().find(c.variable);
    ASSERT_NE(v, nullptr) << c.key;
    if (c.wantText) EXPECT_EQ(v->str(), c.wantText) << c.key << "=" << c.value;
    else EXPECT_DOUBLE_EQ(v->num(), c.wantNumber) << c.key << "=" << c.value;
  }
  // A lower-case y is not "Y".
  EXPECT_FALSE(switchIs(var("cSound"), 'Y'));
  EXPECT_TRUE(switchIs("Yes", 'Y'));
  EXPECT_TRUE(switchIs("1", '1'));
}

// Two stations' processes write different keys of one file many times over,
// while a third reads it: with every write locked, read afresh and renamed
// into place, no key is lost and the reader never sees a half-written file.
TEST(TIni, ConcurrentWritersLoseNoKeyAndReadersSeeWholeFiles) {
  TempDir dir;
  const std::string file = (dir / "shared.ini").string();
  spit(dir / "shared.ini", "[Keys]\r\n[Last]\r\nEnd=1\r\n");
  constexpr int kKeys = 150;
  auto writer = [&](char who) -> pid_t {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int i = 0; i < kKeys; ++i)
      if (!TIni(file).Set("Keys", std::string(1, who) + std::to_string(i), "v" + std::to_string(i)))
        ::_exit(1);
    ::_exit(0);
  };
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reads until killed; a file without its last section was half a file.
    for (;;)
      if (TIni(file).Read("Last", "End") != "1") ::_exit(3);
  }
  const pid_t a = writer('A'), b = writer('B');
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  int status = 0;
  for (pid_t w : {a, b}) {
    ASSERT_EQ(::waitpid(w, &status, 0), w);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }
  // A reader that saw half a file has ended by itself already.
  const bool readerFailed = ::waitpid(reader, &status, WNOHANG) == reader;
  if (!readerFailed) {
    ::kill(reader, SIGKILL);
    ::waitpid(reader, &status, 0);
  }
  EXPECT_FALSE(readerFailed) << "a reader saw a half-written file";
  TIni ini(file);
  int lost = 0;
  for (char who : {'A', 'B'})
    for (int i = 0; i < kKeys; ++i)
      lost += ini.Read("Keys", std::string(1, who) + std::to_string(i)) != "v" + std::to_string(i);
  EXPECT_EQ(lost, 0) << "keys lost between the two writers";
  EXPECT_EQ(ini.Read("Last", "End"), "1");
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A settings name that is no regular file is refused before anything is read
// from it (a FIFO would block for good, the zero device never ends), and so is
// a file far larger than any settings file; none of them is written over.
TEST(TIni, OnlyRegularFilesOfSaneSizeAreRead) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.ini");
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
  {
    std::ofstream big(dir / "big.ini", std::ios::binary);
    big << "[Misc]\r\nSound=N\r\n" << std::string(10 * 1024 * 1024, ';');
  }
  struct {
    std::string name;
    TIni::State state;
    const char* says;
  } cases[] = {
      {(dir / "folder.ini").string(), TIni::State::NotFile, "Settings file is a folder"},
      {(dir / "fifo.ini").string(), TIni::State::NotFile, "Settings file is not a regular file"},
      {(dir / "zero.ini").string(), TIni::State::NotFile, "Settings file is not a regular file"},
      {(dir / "big.ini").string(), TIni::State::TooLarge, "Settings file larger than 1024 KB"},
  };
  // In a child with an alarm: a blocking open ends the child, not the test run.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(20);
    int bad = 0;
    for (auto& c : cases) {
      auto check = [&](bool ok, const char* what) {
        if (ok) return;
        ++bad;
        std::fprintf(stderr, "%s: %s\n", c.name.c_str(), what);
      };
      TIni ini(c.name);
      check(ini.state() == c.state, "state");
      check(!ini.Read("Misc", "Sound").has_value(), "read");
      check(ini.Get("Misc", "Audit", "N") == "N", "not the default");  // and no write
      check(!ini.Set("Misc", "Audit", "Y"), "written");
      for (bool readOnly : {false, true}) {
        try {
          loadSettings(c.name, readOnly);
          check(false, "loaded");
        } catch (const xb::Error& e) {
          check(e.description == c.says, e.description.c_str());
          check(e.operation.find(c.name) != std::string::npos, "file not named");
        }
      }
    }
    ::_exit(bad);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "blocked or crashed (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "cases that were read, written or not refused as expected";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.ini"));
  EXPECT_EQ(std::filesystem::file_size(dir / "big.ini"), 10u * 1024 * 1024 + 17);
}

// Commands that only read the settings refuse a missing file and write
// nothing into one that lacks keys; the program's start-up writes the missing
// keys back in one write.
TEST(Settings, ReadOnlyLoadWritesNothing) {
  TempDir dir;
  const auto file = dir / "site.ini";
  EXPECT_THROW(loadSettings(file.string(), true), xb::Error);
  EXPECT_FALSE(std::filesystem::exists(file));
  spit(file, "[Misc]\r\nSound=N\r\n");
  loadSettings(file.string(), true);
  EXPECT_EQ(var("cSound"), "N");
  EXPECT_EQ(var("cDrv1"), "C:\\KALMO\\");
  EXPECT_EQ(slurp(file), "[Misc]\r\nSound=N\r\n");
  loadSettings(file.string());
  EXPECT_NE(slurp(file).find("[Condition]\r\n"), std::string::npos);
}

// The work folder must be a folder this account can write, and never one of
// the system's, where work files would be made and removed among its own.
TEST(Settings, WorkFolderCheck) {
  TempDir dir;
  spit(dir / "file", "x");
  struct {
    std::string path;
    xb::FolderState state;
  } cases[] = {
      {dir.str(), xb::FolderState::Ok},
      {(dir / "missing").string(), xb::FolderState::Missing},
      {(dir / "file").string(), xb::FolderState::NotFolder},
      {"/", xb::FolderState::Unsafe},
      {"/etc", xb::FolderState::Unsafe},
      {"/usr/lib/", xb::FolderState::Unsafe},
      {"/home", xb::FolderState::Unsafe},
      {dir.str() + "/../..", xb::FolderState::Unsafe},  // the root, by another name
      {"/dev", xb::FolderState::Unsafe},
      {"/dev/shm", xb::FolderState::Unsafe},
  };
  for (auto& c : cases) EXPECT_EQ(xb::checkWorkFolder(c.path), c.state) << c.path;
  // A folder of its own in the shared-memory file system is scratch space like /tmp's.
  if (std::filesystem::is_directory("/dev/shm")) {
    TempDir shm("/dev/shm");
    EXPECT_EQ(xb::checkWorkFolder(shm.str()), xb::FolderState::Ok);
  }
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_EQ(xb::checkWorkFolder(dir.str()), xb::FolderState::NotWritable);
    ::chmod(dir.path().c_str(), 0755);
  }
}
