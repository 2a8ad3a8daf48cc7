// The settings file "Korvane.ini" in the working directory: one line, "COM"
// and the chosen port number, which the window reads at start-up and writes
// whenever it closes.
#pragma once

namespace korvane {

inline constexpr const char* kSettingsFile = "Korvane.ini";

// The port number the file's first line names by its fourth character: that
// digit, or 0 when the character is missing or no digit. whenMissing when
// the file does not open.
int SettingsReadPort(int whenMissing);

// Creates or truncates the file and writes "COM<n>" with CR LF. False when
// the file could not be written; nothing is shown either way.
bool SettingsWritePort(int portNumber);

}  // namespace korvane
