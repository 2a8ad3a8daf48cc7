// SPDX-License-Identifier: GPL-3.0-or-later
// The chip file's lock on Windows: LockFileEx on a handle of its own, which
// also keeps out a second handle within this process. Windows locks bar
// reading the locked bytes, so the lock sits on one byte far past the end
// and the holder's process id at the start stays readable to everyone.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "i18n/language.h"
#include "serial/platform.h"
#include "sim/file_io.h"
#include "sim/file_lock.h"

namespace korvane::sim {
namespace {

// Byte 2^62: past any content, and the same byte for every holder.
OVERLAPPED LockedByte() {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x40000000;
  return at;
}

bool Truncate(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

int64_t ReadHolder(HANDLE file) {
  char text[32] = {};
  OVERLAPPED start{};
  DWORD n = 0;
  if (!ReadFile(file, text, sizeof text - 1, &n, &start) || n == 0) return 0;
  char* end = nullptr;
  const long long pid = std::strtoll(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

void WriteHolder(HANDLE file) {
  const std::string text = std::to_string(GetCurrentProcessId()) + "\n";
  // Only a hint for whoever finds the lock taken; the lock holds without it.
  if (!Truncate(file)) return;
  OVERLAPPED start{};
  DWORD n = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, &start);
}

}  // namespace

FileLock::Result FileLock::TryAcquire(const std::string& path, int64_t* holder,
                                      std::string* error) {
  Release();
  *holder = 0;
  // A device under the lock's name (COM1.lock is COM1) would be opened.
  if (fileio::CheckRegular(path).kind == fileio::Failure::NotRegular) {
    *error = Format(Tr("%1: keine reguläre Datei"), path);
    return Result::Failed;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Format(Tr("%1: lässt sich nicht öffnen (%2)"), path,
                    platform::SystemErrorText(static_cast<int>(GetLastError())));
    return Result::Failed;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    *error = Format(Tr("%1: keine reguläre Datei"), path);
    return Result::Failed;
  }
  OVERLAPPED at = LockedByte();
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
      *holder = ReadHolder(file);
      CloseHandle(file);
      return Result::Busy;
    }
    CloseHandle(file);
    *error = Format(Tr("%1: lässt sich nicht sperren (%2)"), path,
                    platform::SystemErrorText(static_cast<int>(code)));
    return Result::Failed;
  }
  WriteHolder(file);
  handle_ = reinterpret_cast<intptr_t>(file);
  return Result::Taken;
}

void FileLock::Release() {
  if (handle_ == kNone) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  Truncate(file);
  // Closing alone frees the lock only once the system gets round to it;
  // unlocking first lets the next process in at once.
  OVERLAPPED at = LockedByte();
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
  handle_ = kNone;
}

}  // namespace korvane::sim
