// The chip file's lock on POSIX: flock on a descriptor of its own, which
// also keeps out a second open of the same file within this process.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sim/file_lock.h"

namespace korvane::sim {

bool FileLock::Acquire(const std::string& path, std::string* error) {
  Release();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  // Closing the only descriptor of the open file drops the flock with it.
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

}  // namespace korvane::sim
