// On Windows only a console redraws a line; the C runtime's isatty would
// also say yes for NUL and other character devices.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cli/stderr_terminal.h"

namespace korvane::cli {

bool StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace korvane::cli
