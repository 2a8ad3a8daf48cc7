// SPDX-License-Identifier: GPL-3.0-or-later
// The type is looked at twice: on the path, before anything is opened, and
// on the opened descriptor, in case the path changed in between.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "image/file_read.h"

namespace korvane {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

FileRead Outcome(FileReadOutcome outcome) {
  FileRead result;
  result.outcome = outcome;
  return result;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, size_t limit) {
  // Opening a FIFO waits for a writer, and opening a serial device already
  // moves its lines; neither may happen for a file that is refused anyway.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Outcome(FileReadOutcome::CannotOpen);
  if (!S_ISREG(info.st_mode)) return Outcome(FileReadOutcome::NotRegular);
  if (static_cast<uintmax_t>(info.st_size) > limit) return Outcome(FileReadOutcome::TooLarge);

  // O_NONBLOCK: should the path have become a FIFO since, the open still
  // returns at once; on a regular file it changes nothing.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return Outcome(FileReadOutcome::CannotOpen);
  if (::fstat(file.get(), &info) != 0) return Outcome(FileReadOutcome::CannotRead);
  if (!S_ISREG(info.st_mode)) return Outcome(FileReadOutcome::NotRegular);

  // One byte beyond the size seen, so that reaching the end is seen as such;
  // a file grown since is read on only until it has passed the bound.
  FileRead result;
  std::string& bytes = result.bytes;
  bytes.resize(std::min(static_cast<size_t>(info.st_size), limit) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have > limit) return Outcome(FileReadOutcome::TooLarge);
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Outcome(FileReadOutcome::CannotRead);
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  bytes.resize(have);
  result.outcome = FileReadOutcome::Read;
  return result;
}

}  // namespace korvane
