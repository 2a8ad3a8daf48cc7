// SPDX-License-Identifier: GPL-3.0-or-later
// The pipe on Windows: CreatePipe, with the write end made a C runtime
// descriptor and then a FILE, as a program's redirected stdout is.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tests/support/pipe.h"

namespace korvane::testing {

Pipe::Pipe() {
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 1 << 16)) return;
  reader_ = reinterpret_cast<intptr_t>(read);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(write);
    return;
  }
  // Text mode, as stdout starts out: a CR before each LF would come from there.
  writer_ = _fdopen(fd, "wt");
  if (writer_ == nullptr) _close(fd);
}

Pipe::~Pipe() {
  if (writer_ != nullptr) std::fclose(writer_);
  if (reader_ != -1) CloseHandle(reinterpret_cast<HANDLE>(reader_));
}

std::string Pipe::CloseAndRead() {
  if (writer_ != nullptr) std::fclose(writer_);
  writer_ = nullptr;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (reader_ != -1 &&
         ReadFile(reinterpret_cast<HANDLE>(reader_), buffer, sizeof buffer, &got, nullptr) &&
         got > 0)
    bytes.append(buffer, got);
  return bytes;
}

}  // namespace korvane::testing
