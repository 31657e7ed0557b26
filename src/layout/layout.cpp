#include "layout/layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "data/access.h"
#include "errors/handler.h"
#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/publics.h"

namespace layout {

namespace {

// The folder a path setting names, blanks trimmed, as a file-name prefix.
std::string folderVar(const char* var) { return xb::toUtf8(xb::alltrim(xb::publics().text(var))); }

const std::vector<xb::FieldDef>& workFields() {
  static const std::vector<xb::FieldDef> f = {{"CODE", 'C', kLineWidth, 0}};
  return f;
}

bool isWorkTable(xb::WorkArea& w) {
  if (w.fieldCount() != 1) return false;
  const xb::FieldDef& f = w.field(0);
  return f.name == "CODE" && f.type == 'C' && f.len == kLineWidth;
}

// A fresh empty work table written beside `dbf` under a name no other run uses.
std::string freshTable(const std::string& dbf) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path p(dbf);
  std::string tmp = (p.parent_path() / (".~" + p.stem().string() + "." + std::to_string(::getpid()) +
                                         "." + std::to_string(counter++) + ".DBF"))
                        .string();
  xb::createTable(tmp, workFields());
  return tmp;
}

// Makes the work table exist without ever truncating one that another run may
// hold open: the new file is linked into place only when the name is free.
void createIfAbsent(const std::string& dbf) {
  std::string tmp = freshTable(dbf);
  int rc = ::link(tmp.c_str(), dbf.c_str());
  int err = errno;
  xb::removeFile(tmp);
  if (rc != 0 && err != EEXIST) {
    xb::Error e(xb::EG_CREATE, "cannot create table", dbf, "DBFNTX", 0, err);
    e.fileName = dbf;
    throw e;
  }
}

// Replaces a work table that is not one (damaged, or another structure). Only
// called when no run can be holding it: it could not be opened as a table, or
// this run had it alone.
void replaceTable(const std::string& dbf) { xb::replaceFile(freshTable(dbf), dbf); }

bool openWorkTable(xb::WorkAreas& ws, const std::string& name, const std::string& dbf,
                   std::string_view alias) {
  bool opened = false;
  try {
    opened = data::NET_USE(ws, name, true, kOpenWait, alias);
  } catch (const xb::Error&) {
    replaceTable(dbf);  // unreadable as a table: nobody can hold it open
    return data::NET_USE(ws, name, true, kOpenWait, alias);
  }
  if (!opened) return false;
  if (isWorkTable(ws.current())) return true;
  ws.close();
  replaceTable(dbf);
  return data::NET_USE(ws, name, true, kOpenWait, alias);
}

}  // namespace

double settingNumber(std::string_view variable) {
  const xb::Value* v = xb::publics().find(variable);
  if (!v) return 0;
  return v->isNumber() ? v->num() : xb::readNumber(v->str());
}

xb::Bytes columns(std::string_view line, int first, int last) {
  if (first < 1) first = 1;
  if (last < first) return {};
  xb::Bytes out(size_t(last - first + 1), ' ');
  for (int c = first; c <= last && size_t(c) <= line.size(); ++c) out[size_t(c - first)] = line[size_t(c - 1)];
  return out;
}

xb::Bytes commandWord(std::string_view line, int first, int last) {
  return xb::upper(columns(line, first, last));
}

double number(std::string_view line, int first) {
  return xb::readNumber(columns(line, first, first + 4));
}

xb::Bytes expression(std::string_view line, int first) {
  if (first < 1) first = 1;
  if (size_t(first) > line.size()) return {};
  return xb::rtrim(line.substr(size_t(first - 1)));
}

xb::Bytes fileName(std::string_view line) {
  return line.size() < 7 ? xb::Bytes{} : xb::alltrim(line.substr(6));
}

bool safeStem(std::string_view code) {
  if (code.find("..") != std::string_view::npos || code.find_first_of("/\\:") != std::string_view::npos)
    return false;
  for (unsigned char c : code)
    if (c < 0x20 || c == 0x7f) return false;  // a NUL cuts the file name short
  return true;
}

std::string ticketLayoutFile(std::string_view typeCode, TicketKind kind) {
  xb::Bytes stem = xb::alltrim(typeCode).substr(0, 8);
  // A type code that cannot name a file in the folder has no layout of its
  // own: its weighings get the shared one, like a type without a file.
  if (!safeStem(stem)) stem.clear();
  const std::string folder = folderVar("cDrv1");
  const char* ext = kind == TicketKind::Page ? ".txt" : ".Bar";
  std::string file = xb::resolvePath(folder + xb::toUtf8(stem) + ext);
  if (!stem.empty() && xb::fileExists(file)) return file;
  return xb::resolvePath(folder + (kind == TicketKind::Page ? "ticket.txt" : "Ticket.Bar"));
}

std::string reportLayoutFile(std::string_view reportCode) {
  xb::Bytes stem = xb::alltrim(reportCode);
  if (!safeStem(stem)) return {};
  return xb::resolvePath(folderVar("cDrv1") + xb::toUtf8(stem) + ".txt");
}

std::string workTableName(std::string_view prefix) {
  xb::Bytes user = xb::alltrim(xb::publics().text("cUser"));
  if (!safeStem(user)) return {};
  return folderVar("cDrv4") + std::string(prefix) + xb::toUtf8(user);
}

void checkLayoutSize(const std::string& layoutFile) {
  const std::string path = xb::resolvePath(layoutFile);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;  // the read names what is wrong
  auto refuse = [&](const std::string& what) {
    xb::Error e(xb::EG_READ, what + " (" + path + ")", path, "LAYOUT");
    e.fileName = path;
    throw e;
  };
  if (!S_ISREG(st.st_mode)) refuse("layout is not a regular file");
  if (uint64_t(st.st_size) > kMaxLayoutBytes)
    refuse("layout too large: " + std::to_string(st.st_size) + " bytes, at most " + std::to_string(kMaxLayoutBytes));
  std::ifstream f(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t lines = size_t(std::count(data.begin(), data.end(), '\n')) + (data.empty() || data.back() == '\n' ? 0 : 1);
  if (lines > kMaxLayoutLines)
    refuse("layout too long: " + std::to_string(lines) + " lines, at most " + std::to_string(kMaxLayoutLines));
}

std::string workFolderProblem() {
  const std::string shown = folderVar("cDrv4");
  switch (xb::checkWorkFolder(xb::resolvePath(shown.empty() ? "." : shown))) {
    case xb::FolderState::Ok: return {};
    case xb::FolderState::Missing: return "ไม่พบโฟลเดอร์งาน " + shown;
    case xb::FolderState::NotFolder: return "โฟลเดอร์งาน " + shown + " ไม่ใช่โฟลเดอร์";
    case xb::FolderState::NotWritable: return "ไม่มีสิทธิ์เขียนในโฟลเดอร์งาน " + shown;
    case xb::FolderState::Unsafe:
      return "โฟลเดอร์งาน " + shown + " เป็นโฟลเดอร์ของระบบ ใช้เก็บแฟ้มงานไม่ได้";
  }
  return {};
}

std::string workTableProblem() {
  const xb::Bytes user = xb::alltrim(xb::publics().text("cUser"));
  if (!safeStem(user)) return "รหัสผู้ใช้ " + xb::toUtf8(user) + " ใช้เป็นชื่อแฟ้มงานไม่ได้";
  return workFolderProblem();
}

std::string workTableMessage(const char* inUse) {
  std::string why = workTableProblem();
  return why.empty() ? inUse : why;
}

bool LoadLayout(xb::WorkAreas& ws, const std::string& layoutFile, std::string_view prefix,
                std::string_view alias, bool* reported) {
  if (reported) *reported = false;
  const std::string name = workTableName(prefix);
  if (name.empty() || !workFolderProblem().empty()) return false;
  if (ws.find(alias)) {
    ws.select(alias);
    ws.close();
  } else {
    ws.select(0);
  }
  try {
    const std::string dbf = xb::resolvePath(name + ".DBF");
    if (!xb::fileExists(dbf)) createIfAbsent(dbf);
    if (!openWorkTable(ws, name, dbf, alias)) return false;
  } catch (const xb::Error&) {
    return false;  // the work folder is missing or not writable
  }
  xb::WorkArea& w = ws.current();
  for (;;) {
    try {
      checkLayoutSize(layoutFile);
      w.zap();
      w.appendSdf(layoutFile);
      w.unlock();
      w.goTop();
      return true;
    } catch (const xb::Error& e) {
      // The layout could not be read: a run-time error like any other.
      if (errors::handle(e) != errors::Outcome::Retry) {
        ws.close();
        if (reported) *reported = true;
        return false;
      }
    }
  }
}

bool LoadLayout(const std::string& layoutFile, std::string_view prefix, std::string_view alias) {
  return LoadLayout(xb::station(), layoutFile, prefix, alias);
}

std::optional<xb::Value> evaluate(xb::WorkAreas& ws, std::string_view expr, const Origin& where,
                                  char want) {
  for (;;) {
    try {
      xb::Value v = ws.eval(expr);
      if (want && v.typeLetter() != want) {
        xb::Error e(xb::EG_DATATYPE, "layout expression gives the wrong type", std::string(expr),
                    "BASE", 1082);
        throw e;
      }
      return v;
    } catch (const xb::Error& err) {
      xb::Error e = err;
      e.description += " (" + where.file + ", line " + std::to_string(where.line) + ")";
      if (e.operation.empty()) e.operation = std::string(expr);
      switch (errors::handle(e)) {
        case errors::Outcome::Retry: continue;
        case errors::Outcome::Default: return xb::Value();
        default: return std::nullopt;
      }
    }
  }
}

}  // namespace layout
