// SPDX-License-Identifier: GPL-3.0-or-later
// The type is looked at twice: on the path, before anything is opened, and
// on the opened handle, in case the path changed in between.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "image/file_read.h"

namespace korvane {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

FileRead Outcome(FileReadOutcome outcome) {
  FileRead result;
  result.outcome = outcome;
  return result;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, size_t limit) {
  // Opening a device name such as COM1 already reaches the device.
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none)
    return Outcome(FileReadOutcome::CannotOpen);
  if (type != std::filesystem::file_type::regular) return Outcome(FileReadOutcome::NotRegular);

  const Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return Outcome(FileReadOutcome::CannotOpen);
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return Outcome(FileReadOutcome::NotRegular);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return Outcome(FileReadOutcome::CannotRead);
  if (static_cast<uint64_t>(size.QuadPart) > limit) return Outcome(FileReadOutcome::TooLarge);

  // One byte beyond the size seen, so that reaching the end is seen as such;
  // a file grown since is read on only until it has passed the bound.
  FileRead result;
  std::string& bytes = result.bytes;
  bytes.resize(std::min(static_cast<size_t>(size.QuadPart), limit) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have > limit) return Outcome(FileReadOutcome::TooLarge);
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - have, MAXDWORD));
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + have, want, &got, nullptr))
      return Outcome(FileReadOutcome::CannotRead);
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  result.outcome = FileReadOutcome::Read;
  return result;
}

}  // namespace korvane
