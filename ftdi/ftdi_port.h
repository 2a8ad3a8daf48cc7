// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R cable as a serial port: the adapter's lines driven in sync
// bit-bang, a line schedule packed into samples, and the chip's UART mode
// for the terminal. Portable C++ over the seam in ftdi_usb.h.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ftdi/ftdi_usb.h"
#include "serial/platform.h"
#include "serial/serial.h"

namespace korvane::ftdi {

// Where the texts of an FTDI port's failures live: platform::Status::op
// points into them, and a status is still read once its port has closed
// (the serial layer keeps the last one), so the registry keeps them for the
// life of the process and every port holds them as well. A cable produces a
// handful of different texts, each kept once.
class StatusTexts final : public BackendState {
 public:
  const char* Keep(const std::string& text);

 private:
  std::mutex mutex_;
  std::set<std::string> texts_;
};

// The registry's texts, put there by the first call: make it where a backend
// is registered, before ports open on several threads.
std::shared_ptr<StatusTexts> FtdiStatusTexts();

// Registers the family "ftdi" ("ftdi", "ftdi:SERIAL", "ftdi:BUS:ADDR", each
// with an optional ",ttl") over the real library.
void RegisterFtdiBackend();

// Opens the cable `name` stands for over `usb`, its failure texts kept in
// `texts` (nullptr: a store of the port's own). With a `clock` the port
// measures its sample rate on it and runs on it (OwnClock); without one it
// measures on the system's and brings none. On a failure returns nullptr,
// fills *status and, when `why` is given, the reason in the current language.
std::unique_ptr<platform::Port> OpenFtdiPort(const std::string& name, std::unique_ptr<Usb> usb,
                                             std::shared_ptr<StatusTexts> texts,
                                             platform::Status* status, std::string* why = nullptr,
                                             platform::Clock* clock = nullptr);

}  // namespace korvane::ftdi
