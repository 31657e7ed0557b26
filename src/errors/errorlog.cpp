/*
 * Builds the plain-text error report. collectLogContext() gathers facts about the running process
 * and machine from /proc, /etc/os-release, uname and the clock into a LogContext. buildErrorLog()
 * then turns that context, the error and the open work areas into titled sections joined by CR LF.
 * errorMessage() and calledFromLines() produce the description and stack lines that the report and
 * the error dialog share. The helpers in the anonymous namespace read single fields from text
 * files and format the database section, and the only state kept is the start instant used for the
 * elapsed time.
 */
#include "errors/errorlog.h"

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace errors {

namespace {

// Set during static initialization, so "Time from start" counts from that moment rather than from
// the exact process start.
const auto kProcessStart = std::chrono::steady_clock::now();

constexpr const char* kEol = "\r\n";

// Pads on the right only; a longer string comes back whole, so a column shifts rather than losing
// text.
std::string padTo(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The value after "key:" in a /proc file of "key: value" lines.
std::string procField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first line starting with key counts, and its value is trimmed: "cpu MHz\t\t:
    // 2400.000" read with key "cpu MHz" gives "2400.000". A missing file or key gives an empty
    // string.
    if (line.rfind(key, 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    return xb::alltrim(line.substr(colon + 1));
  }
  return {};
}

unsigned long long kiloBytes(const std::string& path, const std::string& key) {
  // strtoull stops at the first non-digit, so "16384256 kB" gives 16384256; an empty or missing
  // field gives 0.
  return std::strtoull(procField(path, key).c_str(), nullptr, 10);
}

std::string osVersion() {
  std::string pretty;
  std::ifstream in("/etc/os-release");
  std::string line;
  // A later PRETTY_NAME line replaces an earlier one; when the value starts with a quote, one
  // character is cut from each end.
  while (std::getline(in, line))
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      pretty = line.substr(12);
      if (pretty.size() >= 2 && pretty.front() == '"') pretty = pretty.substr(1, pretty.size() - 2);
    }
  struct utsname u {};
  // Example: sysname "Linux", release "6.1.0" and PRETTY_NAME "Example 1" give "Linux 6.1.0,
  // Example 1"; without os-release only the kernel part remains.
  std::string kernel = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "Linux";
  return pretty.empty() ? kernel : kernel + ", " + pretty;
}

std::vector<std::string> runningProcesses() {
  std::vector<std::string> names;
  DIR* d = opendir("/proc");
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string pid = e->d_name;
    // Only all-digit entries of /proc are process directories; "self" and the other entries are
    // skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string comm = firstLine("/proc/" + pid + "/comm");
    // A process that ended between readdir and this read leaves no comm file, and its empty name
    // is skipped; names keep readdir order.
    if (!comm.empty()) names.push_back(comm);
  }
  closedir(d);
  return names;
}

void section(std::ostringstream& out, const std::string& title) {
  // The rule under a title is as long as the title: "System" gets six "=" signs.
  out << title << kEol << std::string(title.size(), '=') << kEol;
}

void databases(std::ostringstream& out, xb::WorkAreas& areas) {
  // Every area number from 1 to kMaxAreas is checked and only those in use are listed; the current
  // one is flagged with "=> ".
  const int current = areas.currentNumber();
  for (int n = 1; n <= xb::WorkAreas::kMaxAreas; ++n) {
    xb::WorkArea& w = areas.area(n);
    if (!w.used()) continue;
    char num[24];
    std::snprintf(num, sizeof num, "%3d", n);
    out << num << ": " << (n == current ? "=> " : "   ") << padTo(w.alias(), 15)
        << "RddName: DBFNTX" << kEol;
    out << "     ==> RecNo    RecCount    BOF   EOF" << kEol;
    char pos[96];
    std::snprintf(pos, sizeof pos, "         %-8u %-11u %-5s %s", w.recno(), w.recCount(),
                  w.bof() ? ".T." : ".F.", w.eof() ? ".T." : ".F.");
    out << pos << kEol;
    out << "     Indexes in use " << std::string(23, ' ') << "TagName" << kEol;
    if (w.hasIndex()) {
      // The tag shown is the index file's name without folder or extension: "/data/CUST.NTX" gives
      // "CUST".
      const std::string tag = std::filesystem::path(w.indexFile()).stem().string();
      out << "        => " << padTo(w.indexKey(), 35) << tag << kEol;
    }
    out << "     Relations in use" << kEol;
    for (const auto& r : w.relations()) {
      char child[16];
      // Each relation names its child area both by number and by that area's alias.
      std::snprintf(child, sizeof child, "%3d", r.child);
      out << "        => " << padTo(r.expr, 35) << "Into " << child << ": "
          << areas.area(r.child).alias() << kEol;
    }
  }
}

}  // namespace

std::string groupThousands(unsigned long long n) {
  std::string digits = std::to_string(n), out;
  // A comma goes before each digit followed by a multiple of three digits: for 1234567 (7 digits)
  // that is before index 1 and index 4, giving "1,234,567"; 0 gives "0".
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string errorMessage(const xb::Error& e) {
  std::string m;
  if (e.osCode != 0)
    m = "(DOS Error " + std::to_string(e.osCode) + ") ";
  else
    m = "Error ";  // every run-time error of the system is above warning severity
  m += e.subsystem.empty() ? "???" : e.subsystem;
  m += "/" + (e.subCode != 0 ? std::to_string(e.subCode) : std::string("???"));
  if (!e.description.empty()) m += "  " + e.description;
  if (!e.fileName.empty())
    m += ": " + e.fileName;
  else if (!e.operation.empty())
    m += ": " + e.operation;
  return m;
}

std::vector<std::string> calledFromLines(const std::vector<Frame>& stack) {
  std::vector<std::string> lines;
  // Keeps the order of stack, so an innermost-first stack gives innermost-first lines.
  for (const Frame& f : stack)
    lines.push_back("   Called from: " + f.module + " => " + f.name + "(" + std::to_string(f.line) +
                    ")");
  return lines;
}

LogContext collectLogContext(const std::vector<std::string>& classes) {
  LogContext c;
  std::error_code ec;
  // With the error_code overloads a failure leaves the path empty and sets ec in file_size;
  // file_size then returns (uintmax_t)-1, which is reset to 0.
  c.programPath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  c.programSize = std::filesystem::file_size(c.programPath, ec);
  if (ec) c.programSize = 0;
  c.secondsFromStart =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - kProcessStart).count();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills a local tm, so the date and time follow the process's time zone.
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y", &tm);
  c.occurredDate = buf;
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  c.occurredTime = buf;
  c.stack = callStack();
  c.cpu = procField("/proc/cpuinfo", "model name");
  const std::string mhz = procField("/proc/cpuinfo", "cpu MHz");
  // The MHz text is read by xb::readNumber and truncated toward zero: "2400.000" appends " 2400
  // Mhz" to the model name.
  if (!mhz.empty()) c.cpu += " " + std::to_string(static_cast<long>(xb::readNumber(mhz))) + " Mhz";
  const auto total = kiloBytes("/proc/meminfo", "MemTotal");
  const auto avail = kiloBytes("/proc/meminfo", "MemAvailable");
  // MemTotal is in kB, so dividing by 1024 gives megabytes. The percentage is set only when
  // MemTotal was read; otherwise it stays -1. Example: 16000000 kB total and 4000000 available
  // give 15625 megs and 25 %.
  c.memoryMegs = total / 1024;
  if (total > 0) c.freeMemoryPercent = static_cast<int>(avail * 100 / total);
#ifdef __VERSION__
  // __VERSION__ is predefined by GCC and Clang; where it is absent, compiler stays empty.
  c.compiler = std::string("C++ ") + __VERSION__;
#endif
  c.osVersion = osVersion();
  c.processes = runningProcesses();
  c.classes = classes;
  c.staticVariables = static_cast<int>(xb::publics().names().size());
  // VmRSS and VmHWM are given in kB and become bytes here for groupThousands.
  c.memoryInUse = kiloBytes("/proc/self/status", "VmRSS") * 1024;
  c.memoryPeak = kiloBytes("/proc/self/status", "VmHWM") * 1024;
  return c;
}

std::string buildErrorLog(const xb::Error& e, const LogContext& c, xb::WorkAreas& areas) {
  std::ostringstream out;

  section(out, "Application");
  // The bit width is that of a pointer in this build, e.g. 64.
  out << "   Path and name: " << c.programPath << " (" << sizeof(void*) * 8 << " bits)" << kEol;
  out << "   Size: " << groupThousands(c.programSize) << " bytes" << kEol;
  const long secs = static_cast<long>(c.secondsFromStart);
  char from[48];
  // Whole seconds are split into hours, minutes and seconds: 3725 shows as "1 hours 2 mins 5
  // secs".
  std::snprintf(from, sizeof from, "%ld hours %ld mins %ld secs", secs / 3600, secs / 60 % 60,
                secs % 60);
  out << "   Time from start: " << from << kEol;
  out << "   Error occurred at: " << c.occurredDate << ", " << c.occurredTime << kEol;
  out << "   Error description: " << errorMessage(e) << kEol;
  out << kEol;

  section(out, "Stack Calls");
  for (const std::string& l : calledFromLines(c.stack)) out << l << kEol;
  out << kEol;

  section(out, "System");
  out << "   CPU type: " << c.cpu << kEol;
  out << "   Hardware memory: " << c.memoryMegs << " megs" << kEol;
  // -1 means memory could not be read, and the line is left out.
  if (c.freeMemoryPercent >= 0) out << "   Free memory: " << c.freeMemoryPercent << " %" << kEol;
  out << "   Compiler version: " << c.compiler << kEol;
  out << "   Operating system version: " << c.osVersion << kEol;
  out << "   Total applications running: " << c.processes.size() << kEol;
  for (size_t i = 0; i < c.processes.size(); ++i) {
    char num[24];
    std::snprintf(num, sizeof num, "%3zu", i + 1);
    out << "    " << num << " " << c.processes[i] << kEol;
  }
  out << kEol;

  // Parameters and locals of a call are not known to C++ at run time; the
  // active operations are listed by name.
  section(out, "Variables in use");
  for (const Frame& f : c.stack) out << "   " << f.name << kEol;
  out << kEol;

  section(out, "Linked RDDs");
  // The RDD names are fixed text, as is "RddName: DBFNTX" in the database section.
  out << "   DBF" << kEol << "   DBFNTX" << kEol;
  out << kEol;

  section(out, "DataBases in use");
  databases(out, areas);
  out << kEol;

  section(out, "Classes in use:");
  for (size_t i = 0; i < c.classes.size(); ++i) {
    char num[24];
    // Classes are numbered from 1 in a six-wide right-aligned column.
    std::snprintf(num, sizeof num, "%6zu", i + 1);
    out << num << " " << c.classes[i] << kEol;
  }
  out << kEol;

  section(out, "Memory Analysis");
  out << "   " << c.staticVariables << " Static variables" << kEol;
  out << "   Memory in use: " << groupThousands(c.memoryInUse) << " bytes" << kEol;
  out << "   Highest memory in use: " << groupThousands(c.memoryPeak) << " bytes" << kEol;
  return out.str();
}

}  // namespace errors
