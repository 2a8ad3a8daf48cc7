// SPDX-License-Identifier: GPL-3.0-or-later
// An anonymous pipe with a FILE on its write end: what a program's output
// meets when it is piped on to another one. One definition per OS, chosen
// by CMake (pipe_posix.cpp, pipe_win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane::testing {

class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // nullptr when the pipe could not be made.
  std::FILE* writer() const { return writer_; }
  // Closes the write end and returns all that came through. Reads only once
  // everything is written, so what goes in must fit the pipe's buffer.
  std::string CloseAndRead();

 private:
  std::FILE* writer_ = nullptr;
  intptr_t reader_ = -1;  // a descriptor, or on Windows a handle
};

}  // namespace korvane::testing
