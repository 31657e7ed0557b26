#pragma once
// Layout files: the plain-text files in the table folder that describe what a
// weigh ticket or a report looks like. Every printing run copies its layout,
// one line per record, into a small work table of the logged-in user and then
// walks that table; the layout languages are fixed-column formats built from
// four kinds of field, read by the functions below.
//
// A layout line is cp874 bytes; columns are numbered from 1. Reading past the
// end of a shorter line reads blanks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/text.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

namespace layout {

inline constexpr int kLineWidth = 200;     // the work table's one field, Code C 200
inline constexpr double kOpenWait = 5.0;   // seconds a run waits for its work table

// Work table prefixes and aliases.
inline constexpr const char* kTicketPrefix = "P_";
inline constexpr const char* kTicketAlias = "ticprn";
inline constexpr const char* kReportPrefix = "R_";
inline constexpr const char* kReportAlias = "RepPrn";

// ---- Field readers -------------------------------------------------------

// Columns first..last (1-based, inclusive) as they stand.
xb::Bytes columns(std::string_view line, int first, int last);
// A command word: columns first..last in upper case.
xb::Bytes commandWord(std::string_view line, int first, int last);
// A number: the 5 columns from `first`, read as xBase reads a number (leading
// blanks skipped, a sign, digits with one decimal point, stop at anything
// else; no digits read as 0). '00150', '  150', '150  ' and '150ab' are 150.
double number(std::string_view line, int first);
// An expression: from column `first` to the end of the line, trailing blanks removed.
xb::Bytes expression(std::string_view line, int first);
// A file name: columns 7 to the end, blanks removed at both ends; not evaluated.
xb::Bytes fileName(std::string_view line);

// A setting's number: the variable holds a number, or a text read as one (0
// when there is no such variable).
double settingNumber(std::string_view variable);

// ---- Names ---------------------------------------------------------------

// Whether a code may become part of a file name: it must not hold "..", a
// slash, a backslash or a colon (drive letter), so that a name built from it
// never leads outside its folder, nor a control character (a NUL would cut
// the name short: "AD\0MI" would share the work files of "AD").
bool safeStem(std::string_view code);

enum class TicketKind { Page, Serial };  // ".txt" / ".Bar"

// The layout file of a weigh ticket: the table folder (cDrv1), the weighing
// type code with blanks removed at both ends and cut to 8 characters, and
// ".txt" (Page) or ".Bar" (Serial); when no such file exists, "ticket.txt" or
// "Ticket.Bar" in the same folder (which may not exist either). Files are
// matched regardless of letter case: the name returned is the one on the disk
// when there is one. A type code that is not a safe stem has no file of its
// own (the fall-back name).
std::string ticketLayoutFile(std::string_view typeCode, TicketKind kind);
// The layout file of a report: the table folder, the report code with blanks
// removed at both ends, ".txt", matched regardless of letter case. "" when the
// code is not a safe stem.
std::string reportLayoutFile(std::string_view reportCode);

// The work table of the logged-in user: the work folder (cDrv4), the prefix,
// the user code cUser with blanks trimmed (no extension). "" when the user
// code is not a safe stem.
std::string workTableName(std::string_view prefix);

// What is wrong with the work folder of the settings (cDrv4) for this account,
// in Thai: missing, no folder, not writable, or a system folder where work
// files must never be made and removed. Empty when work files can be made
// there. Start-up checks it when the settings are read.
std::string workFolderProblem();
// The same, and first whether the logged-in user's code can name a work file.
std::string workTableProblem();
// The message for a work table that could not be loaded: what is wrong, or
// `inUse` when nothing is (another run holds it).
std::string workTableMessage(const char* inUse);

// ---- Loading -------------------------------------------------------------

// Copies the layout file into the user's work table and opens it exclusively
// under `alias` (waiting up to 5 seconds for another run of the same user),
// positioned on its first record and current. Each line of the file (ended by
// CR LF; the last one may lack it) is one record holding the line's first 200
// characters, blank-filled; one end-of-file character (26) at the very end is
// ignored. False when the work table cannot be made or opened (nothing is
// made where workTableProblem() finds fault); the caller shows
// workTableMessage(its own message). The layout file must exist (checked by the caller);
// it is only read.
//
// A work table held by another run is never replaced: it is opened (and
// emptied) only once this run holds it alone.
//
// A layout that cannot be read is a run-time error through the error handler;
// when the user does not retry, LoadLayout gives false with `reported` (when
// given) set, so that the caller adds no message of its own.
bool LoadLayout(xb::WorkAreas& ws, const std::string& layoutFile, std::string_view prefix,
                std::string_view alias, bool* reported = nullptr);

// The bounds of a layout file: each line becomes a 200-byte work-table
// record, so a file of blank lines would otherwise make a work table a
// hundred times its size. Layouts of real tickets and reports hold a few
// hundred lines.
inline constexpr uint64_t kMaxLayoutBytes = 1 << 20;
inline constexpr size_t kMaxLayoutLines = 10000;
// Throws xb::Error (naming the file and the bound) for a layout beyond them
// or one that is not a regular file; LoadLayout reports it as a read error.
void checkLayoutSize(const std::string& layoutFile);
bool LoadLayout(const std::string& layoutFile, std::string_view prefix, std::string_view alias);

// ---- Expressions ---------------------------------------------------------

// Where a layout line comes from, named in the messages of its errors.
struct Origin {
  std::string file;  // the layout file
  int line = 0;      // 1-based line (record) number
};

// Evaluates a layout expression against the work areas. A compile or run-time
// error (and, when `want` is a type letter 'C', 'N', 'D' or 'L', a value of
// another type) goes to the error handler with the layout's file name and line
// number in its description: Retry evaluates again, Default gives nil, and
// any other answer gives nullopt (the run must stop).
std::optional<xb::Value> evaluate(xb::WorkAreas& ws, std::string_view expr, const Origin& where,
                                  char want = 0);

}  // namespace layout
