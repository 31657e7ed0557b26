/*
 * Starts programs named by their Windows names through a normalised key: the lowercased, trimmed
 * name without ".exe". resolveProgram tries a configured command line, then a built-in list of
 * candidates, then the key and the raw name, keeping the first that is installed. launch splits a
 * command line, resolves its first word and starts the result detached in the working folder with
 * QProcess, so no shell is involved.
 */
#include "kit/launch.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <map>

#include "xbase/os.h"
#include "xbase/text.h"

namespace kit {

namespace {

// Configured command lines by key; an entry exists only while its value is non-blank.
std::map<std::string, std::string>& configured() {
  static std::map<std::string, std::string> m;
  return m;
}

// "Notepad.exe" -> "notepad".
std::string key(const std::string& windowsName) {
  std::string k = xb::lower(xb::alltrim(windowsName));
  // A name that is only ".exe" keeps the suffix, so it never becomes an empty key.
  if (k.size() > 4 && k.compare(k.size() - 4, 4, ".exe") == 0) k.resize(k.size() - 4);
  return k;
}

const std::map<std::string, std::vector<const char*>>& defaults() {
  static const std::map<std::string, std::vector<const char*>> d = {
      {"notepad", {"mousepad", "gedit", "gnome-text-editor", "kate", "xed", "pluma", "leafpad",
                   "featherpad", "xdg-open"}},
      {"calc", {"gnome-calculator", "galculator", "kcalc", "mate-calc", "qalculate-gtk", "xcalc"}},
  };
  return d;
}

bool installed(const std::string& program) {
  const QString p = QString::fromStdString(program);
  // A name containing a slash is checked as a path; any other name is looked up on PATH.
  if (p.contains('/')) return QFileInfo(p).isExecutable();
  return !QStandardPaths::findExecutable(p).isEmpty();
}

}  // namespace

void setProgram(const std::string& windowsName, const std::string& program) {
  if (xb::alltrim(program).empty()) configured().erase(key(windowsName));
  else configured()[key(windowsName)] = program;
}

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : commandLine) {
    // A quote toggles grouping anywhere in a word, so ab"c d"e gives "abc de"; a bare "" still
    // yields an empty argument because it sets any.
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::vector<std::string> resolveProgram(const std::string& windowsName) {
  const std::string k = key(windowsName);
  if (auto it = configured().find(k); it != configured().end()) {
    auto parts = splitCommandLine(it->second);
    // A configured program that is not installed falls through to the defaults instead of failing.
    if (!parts.empty() && installed(parts[0])) return parts;
  }
  if (auto it = defaults().find(k); it != defaults().end())
    for (const char* p : it->second)
      if (installed(p)) return {p};
  if (!k.empty() && installed(k)) return {k};
  if (!windowsName.empty() && installed(windowsName)) return {windowsName};
  return {};
}

bool launch(const std::string& windowsName, const std::vector<std::string>& args) {
  std::vector<std::string> prog = resolveProgram(windowsName);
  if (prog.empty()) return false;
  QStringList list;
  // The configured fixed arguments come before the caller's arguments.
  for (size_t i = 1; i < prog.size(); ++i) list << QString::fromStdString(prog[i]);
  for (const auto& a : args) {
    // "error.log" finds "Error.log"; a name that is no file stays as given.
    std::string resolved = xb::resolvePath(a);
    list << QString::fromStdString(xb::fileExists(resolved) ? resolved : a);
  }
  return QProcess::startDetached(QString::fromStdString(prog[0]), list, QDir::currentPath());
}

bool launch(const std::string& commandLine) {
  std::vector<std::string> parts = splitCommandLine(commandLine);
  // A blank command line starts nothing and returns false.
  if (parts.empty()) return false;
  const std::string name = parts.front();
  parts.erase(parts.begin());
  return launch(name, parts);
}

}  // namespace kit
