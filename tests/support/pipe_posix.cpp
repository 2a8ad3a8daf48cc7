// SPDX-License-Identifier: GPL-3.0-or-later
// The pipe on POSIX: pipe(2), with the write end under fdopen.
#include <unistd.h>

#include "tests/support/pipe.h"

namespace korvane::testing {

Pipe::Pipe() {
  int ends[2];
  if (::pipe(ends) != 0) return;
  writer_ = ::fdopen(ends[1], "w");
  if (writer_ == nullptr) ::close(ends[1]);
  reader_ = ends[0];
}

Pipe::~Pipe() {
  if (writer_ != nullptr) std::fclose(writer_);
  if (reader_ >= 0) ::close(static_cast<int>(reader_));
}

std::string Pipe::CloseAndRead() {
  if (writer_ != nullptr) std::fclose(writer_);
  writer_ = nullptr;
  std::string bytes;
  char buffer[4096];
  for (ssize_t got;
       reader_ >= 0 && (got = ::read(static_cast<int>(reader_), buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

}  // namespace korvane::testing
