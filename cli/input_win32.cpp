// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input on Windows. A console is read as key presses, each the
// character it types; a pipe only as far as PeekNamedPipe says is there; a
// file or NUL is read straight away, as that never waits for long.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "cli/input.h"

namespace korvane::cli {
namespace {

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The characters typed so far, as bytes of the port's 8-bit code page.
void ReadKeys(HANDLE console, size_t max, InputChunk* chunk) {
  DWORD events = 0;
  while (chunk->bytes.size() < max && GetNumberOfConsoleInputEvents(console, &events) &&
         events > 0) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(console, &record, 1, &read) || read == 0) {
      chunk->ended = true;
      return;
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0) continue;  // a key without a character: arrows, Shift
    const char byte = c <= 0xFF ? static_cast<char>(c) : '?';
    const WORD repeats = std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1);
    chunk->bytes.append(std::min<size_t>(repeats, max - chunk->bytes.size()), byte);
  }
}

// Up to want bytes by ReadFile; false at the end or on a failure.
bool ReadSome(HANDLE handle, size_t want, std::string* bytes) {
  char buffer[4096];
  DWORD got = 0;
  const DWORD ask = static_cast<DWORD>(std::min(want, sizeof buffer));
  if (!ReadFile(handle, buffer, ask, &got, nullptr) || got == 0) return false;
  bytes->append(buffer, got);
  return true;
}

}  // namespace

InputChunk ReadInputNow(size_t max) {
  InputChunk chunk;
  const HANDLE handle = Input();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    chunk.ended = true;
  } else if (IsConsole(handle)) {
    ReadKeys(handle, max, &chunk);
  } else if (GetFileType(handle) == FILE_TYPE_PIPE) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
      chunk.ended = true;  // the writer closed its end
    } else if (waiting > 0) {
      chunk.ended = !ReadSome(handle, std::min<size_t>(waiting, max), &chunk.bytes);
    }
  } else {
    chunk.ended = !ReadSome(handle, max, &chunk.bytes);
  }
  return chunk;
}

std::string ReadInputWhole(size_t max) {
  std::string bytes;
  const HANDLE handle = Input();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return bytes;
  while (bytes.size() < max && ReadSome(handle, max - bytes.size(), &bytes)) {
  }
  return bytes;
}

bool InputIsTerminal() { return IsConsole(Input()); }

// A closed pipe makes WriteFile fail; nothing ends the process.
void KeepOutputFailuresVisible() {}

}  // namespace korvane::cli
