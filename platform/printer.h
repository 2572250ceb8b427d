// The printer, in place of the PC's first parallel port. Print jobs are collected in memory
// and handed over whole when they end, so that a job is either printed or not at all.
//
// Where the output goes, in order of preference:
//   1. the file or device named by the environment variable QUILLON_PRINTER (appended to; a
//      device such as /dev/usb/lp0 works as well as a file);
//   2. the system's spooler: the program lp, found on PATH and run directly (never through a
//      shell) with the fixed arguments "-s" and "-" and the job on its standard input.
// With neither, the printer is not ready, which the reader reports as "Printer not available".
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when a print job can be handed over now (the file can be opened for appending, or lp
// is on PATH).
bool printerReady();

// Hands text (bytes as they are, line ends included) to the printer. Returns false when it
// could not be printed.
bool printText(std::string_view text);

// Where printerReady found the printer, for messages: the file or "lp"; empty when none.
std::string printerName();

}  // namespace platform
