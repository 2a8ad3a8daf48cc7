// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli's output on POSIX: terminals take UTF-8 as it is.
#include <unistd.h>

#include "cli/output.h"

namespace korvane::cli {

bool WriteText(std::FILE* out, std::string_view text) {
  const bool whole = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && whole;
}

bool IsTerminal(std::FILE* out) { return ::isatty(::fileno(out)) != 0; }

}  // namespace korvane::cli
