// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input for `korvane-cli terminal`: what has come in, taken without
// waiting, so that one loop serves the keyboard or a pipe and the port.
// One definition per OS, chosen by CMake (input_posix.cpp, input_win32.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace korvane::cli {

struct InputChunk {
  std::string bytes;
  bool ended = false;  // nothing more will come: end of file, a closed pipe, or unreadable
};

// At most max bytes that are there now; none (and not ended) while a
// keyboard or pipe has nothing to give.
InputChunk ReadInputNow(size_t max);

// Everything up to the end of standard input, at most max bytes.
std::string ReadInputWhole(size_t max);

// Whether standard input is a terminal (a console on Windows) rather than a
// file, a pipe or nothing.
bool InputIsTerminal();

// Lets a write to stdout after its reader went away fail as a write, to be
// told, instead of ending the process (POSIX: SIGPIPE ignored).
void KeepOutputFailuresVisible();

}  // namespace korvane::cli
