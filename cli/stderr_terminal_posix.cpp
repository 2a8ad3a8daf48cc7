// Whether stderr is a terminal, on POSIX: a tty is one, pipes and files
// are not, and isatty tells them apart.
#include <unistd.h>

#include "cli/stderr_terminal.h"

namespace korvane::cli {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

}  // namespace korvane::cli
