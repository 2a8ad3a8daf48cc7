// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli --help. The port names, the default state file and the
// variables' notation are each system's own; the rest is shared. One
// definition of the system's part per OS, chosen by CMake (help_posix.cpp,
// help_win32.cpp).
#pragma once

#include <string>

namespace korvane::cli {

std::string HelpText();

// The system's part: the lines of --port and --sim-state under "Optionen:",
// the paragraph on what COM<n> stands for, and the port its examples use.
struct SystemHelp {
  const char* portAndStateOptions;
  const char* comPorts;
  const char* examplePort;
};
SystemHelp SystemHelpText();

}  // namespace korvane::cli
