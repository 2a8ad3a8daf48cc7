// SPDX-License-Identifier: GPL-3.0-or-later
// An exclusive lock on a file that other processes honour, for the chip
// file that separate commands share. It never waits: whoever wants to wait
// tries again. One implementation per OS, chosen by CMake
// (file_lock_posix.cpp, file_lock_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace korvane::sim {

class FileLock {
 public:
  enum class Result {
    Taken,   // held now; the file names this process as the holder
    Busy,    // someone else holds it
    Failed,  // the file cannot be used as a lock; the reason is in *error
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `path` (a regular file, created when missing) and takes the lock
  // if nobody holds it. When Busy, *holder is the process id the holder
  // wrote into the file, or 0 when it has not written one (yet). A lock held
  // before is given up first. A second FileLock on the same file in the same
  // process finds it Busy too.
  Result TryAcquire(const std::string& path, int64_t* holder, std::string* error);
  // Also empties the file, so that no one reads a holder that has gone.
  void Release();
  bool Held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a file descriptor or a HANDLE
};

}  // namespace korvane::sim
