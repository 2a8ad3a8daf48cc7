// SPDX-License-Identifier: GPL-3.0-or-later
// The state file on POSIX: stat before open, O_NONBLOCK so that a FIFO
// swapped in at the last moment cannot stall the read, and fstat on what was
// actually opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "serial/platform.h"
#include "sim/file_io.h"

namespace korvane::sim::fileio {
namespace {

Failure Fail(Failure::Kind kind, const std::string& file, int osError) {
  return {kind, file, osError != 0 ? platform::SystemErrorText(osError) : ""};
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace


Failure CheckRegular(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return Fail(errno == ENOENT ? Failure::Missing : Failure::Open, path, errno);
  }
  if (!S_ISREG(st.st_mode)) return Fail(Failure::NotRegular, path, 0);
  return {};
}

Failure ReadRegular(const std::string& path, size_t limit, std::string* bytes) {
  bytes->clear();
  if (Failure check = CheckRegular(path); !check.ok()) return check;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(errno == ENOENT ? Failure::Missing : Failure::Open, path, errno);
  struct stat st {};
  const bool examined = ::fstat(fd, &st) == 0;
  const int statError = examined ? 0 : errno;
  if (!examined || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(examined ? Failure::NotRegular : Failure::Open, path, statError);
  }
  bytes->resize(limit);
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, bytes->data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      bytes->clear();
      return Fail(Failure::Read, path, error);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes->resize(got);
  return {};
}

Failure Replace(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp";
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return Fail(Failure::Open, path, errno);
  if (exists && !S_ISREG(old.st_mode)) return Fail(Failure::NotRegular, path, 0);

  // Left behind by a process killed between writing and renaming.
  ::unlink(temp.c_str());
  // O_EXCL and O_NOFOLLOW: whatever is at the temporary name now was put
  // there by someone else, and is not written through.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        exists ? 0600 : 0666);
  if (fd < 0) return Fail(Failure::Create, temp, errno);
  const auto abandon = [&](Failure::Kind kind, const std::string& file) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(kind, file, error);
  };
  // The umask must not narrow what the old file allowed.
  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) return abandon(Failure::Create, temp);
  if (!WriteAll(fd, bytes)) return abandon(Failure::Write, temp);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Fail(Failure::Write, temp, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Fail(Failure::Rename, path, error);
  }
  return {};
}

}  // namespace korvane::sim::fileio
