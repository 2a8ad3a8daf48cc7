// SPDX-License-Identifier: GPL-3.0-or-later
// How the text a user types for a port ("COM1:9600,N,8,1") becomes a device
// name, a settings text and finally a path or backend name. Internal to
// serial/ and its tests; everyone else goes through serial.h.
#pragma once

#include <string>

namespace korvane {

// Splits a port text at its colon. The name keeps the device-namespace
// prefix for names of five or six characters, the way such names have to be
// written for the system to find them. Returns false (and empties both) when
// no colon stands where a port name could end.
bool SplitPortText(const std::string& text, std::string* name, std::string* settings);

// The device the operating system itself has for COM<n>. One definition per
// OS, chosen by CMake (com_device_posix.cpp, com_device_win32.cpp).
std::string SystemComDevice(int n);

}  // namespace korvane
