// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input on POSIX: poll(2) says whether read(2) would wait.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/input.h"

namespace korvane::cli {

InputChunk ReadInputNow(size_t max) {
  InputChunk chunk;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&in, 1, 0);
  if (ready < 0) {
    chunk.ended = errno != EINTR;
    return chunk;
  }
  if (ready == 0) return chunk;
  if ((in.revents & POLLNVAL) != 0) {
    chunk.ended = true;
    return chunk;
  }
  chunk.bytes.resize(max);
  const ssize_t got = ::read(STDIN_FILENO, chunk.bytes.data(), max);
  if (got < 0) {
    chunk.bytes.clear();
    chunk.ended = errno != EINTR && errno != EAGAIN;
    return chunk;
  }
  chunk.bytes.resize(static_cast<size_t>(got));
  chunk.ended = got == 0;
  return chunk;
}

std::string ReadInputWhole(size_t max) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < max) {
    const size_t want = std::min(sizeof buffer, max - bytes.size());
    const ssize_t got = ::read(STDIN_FILENO, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

void KeepOutputFailuresVisible() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace korvane::cli
