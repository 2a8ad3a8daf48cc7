// SPDX-License-Identifier: GPL-3.0-or-later
// The state file on Windows. Names such as COM1 or NUL.bin open devices
// wherever they stand in a path, so they are refused by name before any
// CreateFile; what does get opened must still be a file on a disk.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "serial/platform.h"
#include "sim/file_io.h"

namespace korvane::sim::fileio {
namespace {

bool IsDeviceName(const std::string& path) {
  if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
  const size_t slash = path.find_last_of("/\\:");
  std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
  stem = stem.substr(0, stem.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         std::isdigit(static_cast<unsigned char>(stem[3]));
}

bool NotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

Failure Fail(Failure::Kind kind, const std::string& file, DWORD code) {
  return {kind, file, code != 0 ? platform::SystemErrorText(static_cast<int>(code)) : ""};
}

// Attributes of what is at path; false with the system's code when nothing
// could be learnt.
bool Attributes(const std::string& path, DWORD* attributes, DWORD* code) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    *code = GetLastError();
    return false;
  }
  *attributes = data.dwFileAttributes;
  return true;
}

constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

}  // namespace


Failure CheckRegular(const std::string& path) {
  if (IsDeviceName(path)) return Fail(Failure::NotRegular, path, 0);
  DWORD attributes = 0, code = 0;
  if (!Attributes(path, &attributes, &code)) {
    return Fail(NotFound(code) ? Failure::Missing : Failure::Open, path, code);
  }
  if ((attributes & kNotAFile) != 0) return Fail(Failure::NotRegular, path, 0);
  return {};
}

Failure ReadRegular(const std::string& path, size_t limit, std::string* bytes) {
  bytes->clear();
  if (Failure check = CheckRegular(path); !check.ok()) return check;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return Fail(NotFound(code) ? Failure::Missing : Failure::Open, path, code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & kNotAFile) != 0) {
    CloseHandle(file);
    return Fail(Failure::NotRegular, path, 0);
  }
  bytes->resize(limit);
  size_t got = 0;
  while (got < limit) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(limit - got, 1 << 20));
    DWORD n = 0;
    if (!ReadFile(file, bytes->data() + got, chunk, &n, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(file);
      bytes->clear();
      return Fail(Failure::Read, path, code);
    }
    if (n == 0) break;
    got += n;
  }
  CloseHandle(file);
  bytes->resize(got);
  return {};
}

Failure Replace(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp";
  if (IsDeviceName(path)) return Fail(Failure::NotRegular, path, 0);
  // Hidden or archive stay as they were; read-only files never get here.
  DWORD keep = FILE_ATTRIBUTE_NORMAL;
  DWORD attributes = 0, code = 0;
  if (Attributes(path, &attributes, &code)) {
    if ((attributes & kNotAFile) != 0) return Fail(Failure::NotRegular, path, 0);
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0) keep = kept;
  } else if (!NotFound(code)) {
    return Fail(Failure::Open, path, code);
  }

  // Left behind by a process killed between writing and renaming.
  DeleteFileA(temp.c_str());
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, keep, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(Failure::Create, temp, GetLastError());
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD n = 0;
    const BOOL wrote = WriteFile(file, bytes.data() + done, chunk, &n, nullptr);
    if (!wrote || n == 0) {
      const DWORD error = wrote ? static_cast<DWORD>(ERROR_WRITE_FAULT) : GetLastError();
      CloseHandle(file);
      DeleteFileA(temp.c_str());
      return Fail(Failure::Write, temp, error);
    }
    done += n;
  }
  if (!CloseHandle(file)) {
    const DWORD error = GetLastError();
    DeleteFileA(temp.c_str());
    return Fail(Failure::Write, temp, error);
  }
  if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileA(temp.c_str());
    return Fail(Failure::Rename, path, error);
  }
  return {};
}

}  // namespace korvane::sim::fileio
