// An exclusive lock on a file that other processes honour, for the chip
// file that separate commands share. One implementation per OS, chosen by
// CMake (file_lock_posix.cpp, file_lock_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace korvane::sim {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `path`, creating it when missing, and waits until no other holder
  // is left. A lock held before is given up first. false with the reason in
  // *error.
  bool Acquire(const std::string& path, std::string* error);
  void Release();
  bool Held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a file descriptor or a HANDLE
};

}  // namespace korvane::sim
