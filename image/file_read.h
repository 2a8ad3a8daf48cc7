// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an input file whole, for the HEX loader: only a regular file, and
// only up to a bound, so that a device, a FIFO or a huge file can neither
// block the caller nor exhaust its memory.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

enum class FileReadOutcome { Read, CannotOpen, NotRegular, TooLarge, CannotRead };

struct FileRead {
  FileReadOutcome outcome = FileReadOutcome::CannotOpen;
  std::string bytes;  // the whole file, for Read only
};

// A file of more than `limit` bytes is TooLarge; at most limit + 1 bytes are
// ever read, however large the file is or grows while it is read.
FileRead ReadRegularFile(const std::string& path, size_t limit);

}  // namespace korvane
