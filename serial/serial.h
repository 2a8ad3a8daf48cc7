// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own serial port (a SerialPort, serial_port.h), its control
// lines and the time base, as procedures that act on it; the registry of
// backends every port is opened through. Nothing here throws or shows a
// message, results are values. Every other layer reaches a port only
// through these or through a SerialPort of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/line_schedule.h"
#include "serial/platform.h"

namespace korvane {

// Opens the port named by a text such as "COM1:9600,N,8,1". Returns 1
// when the device opened and its settings were applied, else 0. The previous
// port is closed first. A settings text that does not parse leaves the
// device's current settings in place.
int PortOpen(const std::string& text);
// The same for a port named as the port list and --port name it (a path,
// "ftdi:A50285BI", a COM name, "sim") and a mode text such as "9600,N,8,1".
int PortOpenNamed(const std::string& name, const std::string& modeText);
void PortSetTimeouts(int ms);
void PortClose();
void PortWriteByte(int value);
// 0..255, or -1 when no byte arrived within the read time-out.
int PortReadByte();
// Takes up to max bytes that have already arrived, without waiting; returns
// how many (0 without a port or on a failure).
size_t PortReadBytes(uint8_t* buffer, size_t max);
void PortPurge();
unsigned int PortBytesWaiting();

// on = signal high at the target.
void LineDtr(bool on);
void LineRts(bool on);
void LineTxd(bool on);
// 1 when CTS is on; 0 when off or when the status cannot be read.
int LineCts();

// The level an output line was last set to on this port: 1 on, 0 off, -1
// unknown (no port, nothing set since the open, or the last change failed).
// Lets a caller leave out a change that would not change anything.
int LineLevel(Line line);

// Runs a line schedule on the open port. A backend that can run it as a
// whole (the FTDI cable packs it into bit-bang samples) does so; on every
// other one each change is one line call, and each hold is counted from the
// moment its level was set, so the calls' own time is part of it and only
// the rest is waited. Without a port every sample reads 0 and ok is false.
// The levels set are what LineLevel reports afterwards, and the holds carry
// over to the next schedule and to the direct Line calls.
ScheduleResult PortRunSchedule(const LineSchedule& schedule);

// The time base runs on the clock of the backend the open port came from,
// if it brought one; otherwise on the ClockUse replacement or the system
// counter. When an open or close changes the clock, ClockMs carries on from
// the value it had, so it never goes backwards.
void ClockStart();
double ClockMs();
// Busy-waits until ClockMs() has advanced by at least ms.
void ClockDelay(double ms);
// Busy-waits until ClockMs() reads at least ms.
void ClockDelayUntil(double ms);
// Gives the processor away for about ms milliseconds (the one real pause of
// the flash writer).
void ClockSleep(uint32_t ms);

// ---- Beyond the core procedures: naming, backends, diagnostics ----------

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
// the override).
void PortMapDevice(int n, const std::string& device);

// Registers a backend that answers for a device name (e.g. "sim"). A port
// that runs on a clock of its own says so through platform::Port::OwnClock.
void PortRegisterBackend(const std::string& device, platform::PortFactory factory);
void PortUnregisterBackend(const std::string& device);
// Registers a backend for a family of names: `prefix` alone or followed by
// ':' or ',' and more ("ftdi", "ftdi:A5XK3RJT", "ftdi:1:7,ttl"). The factory
// is given the whole name. An exact registration wins over a family. A
// factory that fails may say why in the chosen language through `why` (e.g.
// "kein FT232R-Kabel gefunden"); PortOpenErrorText then returns that text.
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
// Replaces the time base for everything but a port with its own clock
// (nullptr: back to the system counter). For tests.
void ClockUse(platform::Clock* clock);

// The device the last PortOpen resolved to, and the last platform failure
// (op == "" when none since that open).
std::string PortDevice();
platform::Status PortLastError();
// A failure of the system in our words: our reason first ("belegt",
// "keine Berechtigung", "nicht vorhanden", "keine serielle Schnittstelle"),
// then the system's own text in parentheses.
std::string OsErrorText(int osError);
// Why the last PortOpen failed, in the same words; "" when it did not.
std::string PortOpenErrorText();
// A failed file operation of the C runtime (streams set errno, which on
// Windows is the runtime's own number, not the system's) in the same manner:
// our reason, then the runtime's own text in parentheses.
std::string FileErrorText(int crtErrno);

// Receive errors (overrun, framing, parity) counted on every port this
// process opened since the start or SerialResetForTest; a reopen does not
// reset them, so a caller keeps its own starting point. `reported` says
// whether the open port's backend tells them at all (false without a port).
platform::ReceiveErrorCounts PortReceiveErrors();

// Whether a port handle is currently usable.
bool PortIsOpen();

// Parses "baud,parity,data bits,stop bits" (parity N, O, E, M, S; stop bits
// 1, 1.5, 2) over `settings`. Returns false and leaves `settings` as it was
// when the text does not parse.
bool ParseModeText(const std::string& text, platform::LineSettings* settings);

// Closes any port, forgets mappings, backends and the clock replacement.
void SerialResetForTest();

}  // namespace korvane
