// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R cable as a serial port: the adapter's lines driven in sync
// bit-bang, a line schedule packed into samples, and the chip's UART mode
// for the terminal. Portable C++ over the seam in ftdi_usb.h.
#pragma once

#include <memory>
#include <string>

#include "ftdi/ftdi_usb.h"
#include "serial/platform.h"

namespace korvane::ftdi {

// Registers the family "ftdi" ("ftdi", "ftdi:SERIAL", "ftdi:BUS:ADDR", each
// with an optional ",ttl") over the real library.
void RegisterFtdiBackend();

// Opens the cable `name` stands for over `usb`, measuring its sample rate on
// `clock` (nullptr: the system's); a port opened on a clock has it as its
// own (platform::Port::OwnClock). On a failure returns nullptr, fills
// *status and, when `why` is given, the reason in the current language.
std::unique_ptr<platform::Port> OpenFtdiPort(const std::string& name, std::unique_ptr<Usb> usb,
                                             platform::Status* status, std::string* why = nullptr,
                                             platform::Clock* clock = nullptr);

}  // namespace korvane::ftdi
