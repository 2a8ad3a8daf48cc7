// SPDX-License-Identifier: GPL-3.0-or-later
// Missing standard handles on Windows: NUL in their place, both as the
// process's standard handle (which the console input and output use) and as
// the C runtime's descriptor. The runtime's stdin, stdout and stderr streams
// keep no descriptor then: writes to them fail, and nothing else is written.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "cli/standard_streams.h"

namespace korvane {
namespace {

bool Missing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

}  // namespace

MissingStreams FillMissingStandardStreams() {
  MissingStreams missing;
  bool* const flags[] = {&missing.input, &missing.output, &missing.error};
  constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    const bool reading = fd == 0;
    if (Missing(GetStdHandle(kWhich[fd]))) {
      *flags[fd] = true;
      SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      const HANDLE nul =
          CreateFileW(L"NUL", reading ? GENERIC_READ : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
      if (Missing(nul) || !SetStdHandle(kWhich[fd], nul)) missing.unfilled = true;
    }
    // The runtime marks a descriptor that started without a handle -2 and keeps
    // it from other files; on NUL a write to it succeeds as on POSIX.
    const intptr_t os = _get_osfhandle(fd);
    if (os == -1 || os == -2) {
      *flags[fd] = true;
      const int nul = _open("NUL", (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
      if (nul < 0) {
        missing.unfilled = true;
      } else if (nul != fd) {
        if (_dup2(nul, fd) != 0) missing.unfilled = true;
        _close(nul);
      }
    }
  }
  return missing;
}

}  // namespace korvane
