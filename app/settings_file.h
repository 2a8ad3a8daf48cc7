// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "Korvane.ini" in the working directory: "COM" and the
// chosen port number, which the window reads at start-up and writes whenever
// it closes; when a port found on the machine was chosen instead, a second
// line "PORT=" with that port's name; and a line "HEXDIR=" with the folder
// the file dialog opens in.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* kSettingsFile = "Korvane.ini";

// The port number a settings text names by the fourth character of its
// first line (which ends at CR): that digit, or 0 when the character is
// missing or no digit.
int SettingsPortFromText(std::string_view text);

// The name on a second line "PORT=<name>"; "" when there is no such line,
// or when it holds nothing, a control character or more than a path's length.
std::string SettingsPortNameFromText(std::string_view text);

// The folder on the first line "HEXDIR=<folder>" after the first line; ""
// when there is none, or it holds what SettingsPortNameFromText refuses.
std::string SettingsHexFolderFromText(std::string_view text);

struct Settings {
  int portNumber = 0;
  std::string portName;   // "" when the file names no found port
  std::string hexFolder;  // "" when it names no folder
};

// The settings of the file. When the file does not open, is no regular file
// (a device, a FIFO or a folder of that name) or is far larger than a
// settings file (64 KiB): port `whenMissing`, no name and no folder.
Settings SettingsRead(int whenMissing);

// Creates or truncates the file and writes "COM<n>" with CR LF, then
// "PORT=<name>" and "HEXDIR=<folder>", each with CR LF, for a name or
// folder that is given and reads back as written. False when the file could
// not be written; nothing is shown either way.
bool SettingsWrite(int portNumber, const std::string& portName = "",
                   const std::string& hexFolder = "");

}  // namespace korvane
