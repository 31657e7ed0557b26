#pragma once
// The printer set-up of the run.

namespace settings {

// PRNSET: refused (with the message) without the system settings right;
// otherwise the platform's printer set-up dialog on the current printer. What is
// chosen there (printer, paper, orientation) stays the printer set-up of every
// later print job of this run (kit::applyPrinterChoice); nothing is printed
// and nothing is written to the settings file. Without an installed printer
// the kit says so and nothing else happens.
void PRNSET();

}  // namespace settings
