// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "Korvane.ini" in the working directory: one line, "COM"
// and the chosen port number, which the window reads at start-up and writes
// whenever it closes.
#pragma once

#include <string_view>

namespace korvane {

inline constexpr const char* kSettingsFile = "Korvane.ini";

// The port number a settings text names by the fourth character of its
// first line (which ends at CR): that digit, or 0 when the character is
// missing or no digit.
int SettingsPortFromText(std::string_view text);

// SettingsPortFromText of the file; whenMissing when the file does not open,
// is no regular file (a device, a FIFO or a folder of that name) or is far
// larger than a settings file (64 KiB).
int SettingsReadPort(int whenMissing);

// Creates or truncates the file and writes "COM<n>" with CR LF. False when
// the file could not be written; nothing is shown either way.
bool SettingsWritePort(int portNumber);

}  // namespace korvane
