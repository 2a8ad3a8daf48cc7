// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli's output on Windows. A console shows bytes in its own code
// page (850 in a German cmd.exe), so it is handed UTF-16; anything else gets
// the bytes through WriteFile, past the C runtime's text mode, which would
// add a CR to every line.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "cli/output.h"

namespace korvane::cli {
namespace {

// Keeps each call well below what older consoles take at once.
constexpr size_t kChunk = 8192;

HANDLE HandleOf(std::FILE* out) {
  const int fd = _fileno(out);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Length of the well-formed UTF-8 sequence at text[at]; 0 when there is none.
size_t SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < kLeast[length] || code > 0x10FFFF || surrogate ? 0 : length;
}

void Append(UINT codePage, std::string_view part, std::wstring* wide) {
  if (part.empty()) return;
  const int size = static_cast<int>(part.size());
  const int count = MultiByteToWideChar(codePage, 0, part.data(), size, nullptr, 0);
  if (count <= 0) return;
  const size_t old = wide->size();
  wide->resize(old + static_cast<size_t>(count));
  MultiByteToWideChar(codePage, 0, part.data(), size, wide->data() + old, count);
}

// Our texts are UTF-8. A byte that starts no UTF-8 sequence came from the
// system in its own code page (a path from the command line or from
// %LOCALAPPDATA% with a user's name in it) and is read in that one.
std::wstring Wide(std::string_view text) {
  std::wstring wide;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    for (size_t length; end < text.size() && (length = SequenceAt(text, end)) > 0;) end += length;
    Append(CP_UTF8, text.substr(at, end - at), &wide);
    if (end < text.size()) Append(CP_ACP, text.substr(end++, 1), &wide);
    at = end;
  }
  return wide;
}

bool WriteToConsole(HANDLE console, const std::wstring& text) {
  for (size_t done = 0; done < text.size();) {
    size_t want = std::min(text.size() - done, kChunk);
    // A pair of surrogates stays together.
    if (want > 1 && IS_HIGH_SURROGATE(text[done + want - 1])) --want;
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(want), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

bool WriteBytes(HANDLE handle, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const DWORD want = static_cast<DWORD>(std::min(text.size() - done, kChunk));
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + done, want, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

}  // namespace

bool WriteText(std::FILE* out, std::string_view text) {
  // Whatever the C runtime still holds for this stream goes out first.
  if (std::fflush(out) != 0) return false;
  const HANDLE handle = HandleOf(out);
  if (handle == INVALID_HANDLE_VALUE) return false;
  return IsConsole(handle) ? WriteToConsole(handle, Wide(text)) : WriteBytes(handle, text);
}

bool IsTerminal(std::FILE* out) { return IsConsole(HandleOf(out)); }

}  // namespace korvane::cli
