#pragma once
// Starting another program (the calculator, the text editor) by the Windows
// name the system uses for it. The program is started directly with an
// argument list, never through a shell, so no argument can turn into a
// command; the caller does not wait for it.
//
//   kit::setProgram("Notepad", settingsValue);   // e.g. "mousepad", optional
//   kit::launch("Notepad.exe error.log");
#include <string>
#include <vector>

namespace kit {

// Chooses the Linux program for a Windows program name ("Notepad",
// "Notepad.exe", "notepad" are one name). The value is a program name or path,
// optionally followed by its own fixed arguments ("gedit --new-window"); an
// empty value restores the default list.
void setProgram(const std::string& windowsName, const std::string& program);

// The program and fixed arguments a Windows name maps to: the configured one,
// else the first installed of the defaults (text editors for "Notepad",
// calculators for "Calc"), else the name itself when such a program is
// installed. Empty when nothing is found.
std::vector<std::string> resolveProgram(const std::string& windowsName);

// Splits a command line the Windows way: blanks separate, double quotes group
// (quotes themselves are dropped).
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// Starts the program of a command line ("Notepad.exe error.log") detached, in
// the working folder. An argument naming an existing file is matched to it
// regardless of letter case and backslashes. False when nothing was started.
bool launch(const std::string& commandLine);
bool launch(const std::string& windowsName, const std::vector<std::string>& args);

}  // namespace kit
