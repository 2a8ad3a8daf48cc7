// SPDX-License-Identifier: GPL-3.0-or-later
// The chip file's lock on POSIX: flock on a descriptor of its own, which
// also keeps out a second open of the same file within this process. The
// holder's pid is the file's content; flock does not stop anyone reading it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "i18n/language.h"
#include "serial/platform.h"
#include "sim/file_io.h"
#include "sim/file_lock.h"

namespace korvane::sim {
namespace {

std::string OsText(int error) { return platform::SystemErrorText(error); }

int64_t ReadHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long long pid = std::strtoll(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

void WriteHolder(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  // Only a hint for whoever finds the lock taken; the lock holds without it.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
  }
}

}  // namespace

FileLock::Result FileLock::TryAcquire(const std::string& path, int64_t* holder,
                                      std::string* error) {
  Release();
  *holder = 0;
  // A device under the lock's name would be opened, and its lines moved.
  if (fileio::CheckRegular(path).kind == fileio::Failure::NotRegular) {
    *error = Format(Tr("%1: keine reguläre Datei"), path);
    return Result::Failed;
  }
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Format(Tr("%1: lässt sich nicht öffnen (%2)"), path, OsText(errno));
    return Result::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = Format(Tr("%1: keine reguläre Datei"), path);
    return Result::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    if (lockError == EWOULDBLOCK) {
      *holder = ReadHolder(fd);
      ::close(fd);
      return Result::Busy;
    }
    ::close(fd);
    *error = Format(Tr("%1: lässt sich nicht sperren (%2)"), path, OsText(lockError));
    return Result::Failed;
  }
  WriteHolder(fd);
  handle_ = fd;
  return Result::Taken;
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  const int fd = static_cast<int>(handle_);
  [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
  // Closing the only descriptor of the open file drops the flock with it.
  ::close(fd);
  handle_ = kNone;
}

}  // namespace korvane::sim
