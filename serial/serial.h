// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of backends every port is opened through, the one table a
// process shares: filled before use, read after. Also how port names become
// devices, and failures in our words. The port itself is a ComPort
// (com_port.h) or a SerialPort (serial_port.h) its owner keeps. Nothing
// here throws or shows a message; results are values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/platform.h"

namespace korvane {

// The n of a COM port name: "COM<n>" or "\\.\COM<n>", any case, n from 1 to
// 256 written without a leading zero. 0 for every other name.
int PortComNumber(const std::string& name);
// Why a name is not a COM name in the sense of PortComNumber, in the chosen
// language ("Nummer 0 liegt nicht zwischen 1 und 256"); "" when it is one.
std::string PortComNameError(const std::string& name);
// The device a port name stands for: a COM name (see PortComNumber) maps to
// the path set with PortMapDevice, else to $KORVANE_COM<n>, else to the
// system's own device: /dev/ttyS<n-1> on POSIX, \\.\COM<n> on Windows. A
// mapping that is itself a COM name stands for that port's system device.
// Any other name is returned unchanged. The result "sim" selects the
// backend registered under that name.
std::string PortDeviceFor(const std::string& name);
// Overrides the device of COM<n>, 1 <= n <= 256, for this process ("" removes
// the override). Part of the registry: set before the ports are opened.
void PortMapDevice(int n, const std::string& device);

// Registers a backend that answers for a device name (e.g. "sim"). A port
// that runs on a clock of its own says so through platform::Port::OwnClock.
void PortRegisterBackend(const std::string& device, platform::PortFactory factory);
void PortUnregisterBackend(const std::string& device);
// Registers a backend for a family of names: `prefix` alone or followed by
// ':' or ',' and more ("ftdi", "ftdi:A5XK3RJT", "ftdi:1:7,ttl"). The factory
// is given the whole name. An exact registration wins over a family. A
// factory that fails may say why in the chosen language through `why` (e.g.
// "kein FT232R-Kabel gefunden"); ComPort::PortOpenErrorText then returns
// that text.
using NamedPortFactory = std::function<std::unique_ptr<platform::Port>(
    const std::string& device, platform::Status* status, std::string* why)>;
void PortRegisterBackendFamily(const std::string& prefix, NamedPortFactory factory);
void PortUnregisterBackendFamily(const std::string& prefix);
// What a backend keeps for as long as it is registered (the simulator's
// boards, a model's cables). The registry holds it, so that nothing of a
// backend lives outside the one table the process shares; the ports it
// opens keep what they use alive by holding it too.
struct BackendState {
  virtual ~BackendState() = default;
};
// Keeps `state` under `name` (nullptr: forgets it).
void PortKeepBackendState(const std::string& name, std::shared_ptr<BackendState> state);
// What was kept under `name`; nullptr when nothing is.
std::shared_ptr<BackendState> PortBackendState(const std::string& name);

// A failure of the system in our words: our reason first ("belegt",
// "keine Berechtigung", "nicht vorhanden", "keine serielle Schnittstelle"),
// then the system's own text in parentheses.
std::string OsErrorText(int osError);
// A failed file operation of the C runtime (streams set errno, which on
// Windows is the runtime's own number, not the system's) in the same manner:
// our reason, then the runtime's own text in parentheses.
std::string FileErrorText(int crtErrno);

// Parses "baud,parity,data bits,stop bits" (parity N, O, E, M, S; stop bits
// 1, 1.5, 2) over `settings`. Returns false and leaves `settings` as it was
// when the text does not parse.
bool ParseModeText(const std::string& text, platform::LineSettings* settings);

}  // namespace korvane
