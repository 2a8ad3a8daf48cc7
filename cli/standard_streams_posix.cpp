// SPDX-License-Identifier: GPL-3.0-or-later
// Missing standard descriptors on POSIX: /dev/null in their place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/standard_streams.h"

namespace korvane {

MissingStreams FillMissingStandardStreams() {
  MissingStreams missing;
  bool* const flags[] = {&missing.input, &missing.output, &missing.error};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *flags[fd] = true;
    // The lowest free descriptor is this one, as the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      missing.unfilled = true;
      continue;
    }
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return missing;
}

}  // namespace korvane
