// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated programming adapter with a chip behind it (the ATmega8
// unless another row of the part table is chosen), as a serial backend.
// Written from the data sheets and the part table alone: it shares no code
// or constants with the programmer, so that the two check each other.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/parts.h"

namespace korvane::platform {
class Clock;
}

namespace korvane::sim {

// Where inside a line call its effect lands: the line changes (or CTS is
// read) as the call begins, or as it returns. A driver may do either; a
// programmer that keeps its holds on both keeps them anywhere between.
enum class CallEffect { AtEnd, AtStart };

// What one operation costs on a given wire, in nanoseconds.
struct WireProfile {
  std::string name;
  int64_t lineChangeNs = 0;   // one DTR/RTS/break escape call
  int64_t modemReadNs = 0;    // one modem-status read
  int64_t queueReadNs = 0;    // one input-queue count or purge
  int64_t byteOverheadNs = 0; // per byte written or read, on top of its bit time
  CallEffect effect = CallEffect::AtEnd;
};

WireProfile NativeUartProfile();  // 16550 on the mainboard: about 2 us per call
WireProfile UsbSerialProfile();   // USB-serial adapter: one USB request, about 1 ms
WireProfile IdealProfile();       // every operation free (only the waits count)

enum class Fault {
  None,
  Unplugged,         // adapter not connected: nothing reaches the chip, CTS reads 0
  NoSupply,          // target unpowered: the chip does nothing, MISO low
  FailingPageWrites, // page writes leave the flash unchanged
  OtherSignature,    // signature bytes are Options::signature
  FailingChipErase,  // Chip Erase is taken but leaves flash, EEPROM and lock bits as they were
  MisoStuckHigh,     // MISO shorted to supply: CTS reads 1 whatever the chip drives
  MisoStuckLow,      // MISO shorted to ground: CTS reads 0 whatever the chip drives
  WeakFlashByte,     // flash byte Options::weakByte keeps its bits through every page write
  PulledMidPage,     // the adapter comes out Options::pulledAfterLoads page loads after the
                     // first Chip Erase since the fault was set, and is Unplugged from then on
  StaysBusy,         // after Chip Erase the chip never gets ready: every later instruction is
                     // ignored (a poll reads busy), until power goes off or the fault is cleared
  WeakEepromByte,    // EEPROM byte Options::weakEepromByte keeps what it holds through every
                     // byte or page write (a chip erase still clears it)
  FailingLockWrites, // Write Lock Bits is taken but leaves the lock bits as they were
  FlippedFuseBit,    // every high fuse write lands with Options::flippedFuseBits inverted
};

// What a running target does: the old echo stand-in, or run its flash.
enum class TargetProgram { Echo, Firmware };

struct Options {
  const Part* part = &kAtmega8;  // the chip behind the adapter
  // Firmware runs the flash on simavr's core of the part; where the build or
  // the part has no core (FirmwareAvailable), the target echoes instead.
  TargetProgram target = TargetProgram::Echo;
  // Real time: host time one port call may spend running the program, so
  // that a window calling in never waits longer; what it cannot run in that
  // time the program loses (TargetFellBehind).
  int64_t hostBudgetNs = 50'000'000;
  WireProfile profile = NativeUartProfile();
  bool virtualClock = true;   // false: operations really take their cost
  Fault fault = Fault::None;
  std::array<uint8_t, 3> signature = {0x1E, 0x93, 0x07};
  uint32_t externalClockHz = 8000000;  // used when the fuses select a crystal, RC or clock
  uint16_t weakByte = 0x0123;          // byte address for Fault::WeakFlashByte
  int pulledAfterLoads = 40;           // page loads taken after the erase, for Fault::PulledMidPage
  uint16_t weakEepromByte = 0x0010;    // byte address for Fault::WeakEepromByte
  uint8_t flippedFuseBits = 0x08;      // for Fault::FlippedFuseBit: EESAVE on every part
  // Keep Events(): every instruction and RESET change, for tests and the
  // bench. A front end that runs for hours leaves it off, or the record
  // would grow by megabytes with every write.
  bool recordEvents = true;
};

// Operation counts, kept from Install or ResetCounters on.
struct Counters {
  uint64_t dtrCalls = 0, rtsCalls = 0, breakCalls = 0;  // escape calls per line
  uint64_t dtrEdges = 0, rtsEdges = 0, sckEdges = 0;    // calls that changed the level
  uint64_t modemReads = 0;
  uint64_t queueReads = 0, purges = 0;
  uint64_t bytesWritten = 0, bytesRead = 0;
  uint64_t spiBytes = 0;        // whole bytes clocked into the chip
  uint64_t instructions = 0;    // whole 4-byte instructions taken by the chip
  int64_t waitNs = 0;           // time spent in ClockDelay / ClockSleep
  int64_t wireNs = 0;           // time spent in operations on the wire
  uint64_t violations = 0;      // timing rules broken (instruction too early, SCK pulse too
                                // short, MOSI set too late or changed too soon), at most one
                                // per instruction
  uint64_t unknownInstructions = 0;  // instructions the chip does not have, or sent out of step
  // The shortest SCK low and high level the chip saw with RESET low, in ns
  // (0: none yet); what the holds came out as, whatever the backend.
  int64_t shortestSckLowNs = 0, shortestSckHighNs = 0;
  // Bytes from the port that reached the running program's USART with a
  // framing error (the port's rate or frame did not match the program's).
  uint64_t targetFramingErrors = 0;
  // Bytes the running program wrote into UDR while its transmitter had no
  // room, which the chip ignores, and bytes that came while the port's
  // receive buffer was full.
  uint64_t targetBytesDropped = 0;
};

// One thing the chip saw, in order: an instruction it received (taken or
// ignored) or a level change of RESET.
struct Event {
  // Wait: the PC waited on the virtual clock for at least 0.1 ms (the waits
  // between instructions; the link's own microsecond holds are not listed).
  // Only recorded after RecordWaits(true).
  enum Kind { Instruction, ResetLow, ResetHigh, Wait } kind = Instruction;
  int64_t atNs = 0;
  int64_t waitNs = 0;              // for Wait
  std::array<uint8_t, 4> bytes{};  // the instruction as clocked in
  bool ignored = false;            // too early, out of step, or unknown
  std::string why;                 // for ignored instructions and violations
};

// The chip's memories. Flash word w is flash[2w] (low byte) and flash[2w+1].
// The arrays have room for the largest part; the chip's own memories are
// the first part->flashBytes and part->eepromBytes of them, the rest stays 0xFF.
struct ChipState {
  const Part* part = &kAtmega8;
  std::array<uint8_t, kLargestFlashBytes> flash{};   // erased: 0xFF
  std::array<uint8_t, kLargestEepromBytes> eeprom{};
  // LB1 (lock bit 0) programmed stops writing flash, EEPROM and fuses; LB1
  // and LB2 (bit 1) both programmed also make flash and EEPROM read 0xFF.
  uint8_t fuseLow = 0xE1, fuseHigh = 0xD9, fuseExtended = 0xFF, lockBits = 0xFF;
  std::array<uint8_t, 4> calibration = {0xA8, 0xA6, 0xA3, 0xA0};  // part->calibrationBytes used

  bool operator==(const ChipState&) const = default;
};
ChipState FactoryChip(const Part& part = kAtmega8);

// Installs the simulator: the process's board behind the device name "sim"
// with a factory-fresh chip, and a board of its own behind every
// "sim:NAME", made with these options the first time it is asked for since
// the Install, on a clock of its own. A port runs on its board's clock while
// that is virtual. Replaces any earlier installation; the ports of that one
// do nothing from then on.
void Install(const Options& options = Options{});
void Uninstall();
// The part Install was given; the ATmega8 while none is installed.
const Part& InstalledPart();

// Whether `device` names a simulated board: "sim" (the process's) or
// "sim:NAME", NAME 1 to 32 letters, digits, '-' and '_'.
bool IsBoardName(const std::string& device);
// Why a name that begins like a board's ("sim:…") names none, in the
// chosen language.
std::string NoBoardText(const std::string& device);

// What a front end shows of the board behind a port name: "sim:NAME" is the
// board NAME; "sim", and any name without a board of its own (a cable on
// the FT232R model drives the process's board), the process's board.

// The chip's memories, to seed or examine.
ChipState& Chip(const std::string& device = "sim");
const Counters& Count(const std::string& device = "sim");
// Violations as text, in order ("page write: next instruction after 1.20 ms,
// needs 4.5 ms" ...); the first 100, Count().violations has them all.
const std::vector<std::string>& Violations(const std::string& device = "sim");
// CPU cycles the target's program has run since RESET was last released.
uint64_t TargetCycles(const std::string& device = "sim");
// Real time: whether the program fell behind the wall clock (the host cannot
// keep up) since the last call; the front ends say so once.
bool TargetFellBehind(const std::string& device = "sim");
// Why the program in the flash did not start at the last release of RESET
// (in the current language); "" when it did or none was due.
std::string TargetError(const std::string& device = "sim");

// The rest acts on the process's board.

// Zeroes the counters and forgets the violation texts with them.
void ResetCounters();
const std::vector<Event>& Events();
void ClearEvents();
// Whether Events() also lists the waits; off after Install.
void RecordWaits(bool on);

// While the chip runs (RESET high), its program echoes every byte the port
// sends. TargetSend makes it send these bytes as well, back to back at the
// port's rate, from now on; nothing is sent while it is held in reset.
void TargetSend(const std::vector<uint8_t>& bytes);
// Bytes the target has sent or is sending that the port has not read yet.
size_t TargetPending();

// Whether Options::target == Firmware runs the flash: false where the build
// has no AVR core (Windows) or the installed part has none; it echoes then.
bool FirmwareAvailable();
// Also starts the fault afresh: a pulled adapter is back in, a stuck chip
// is stuck only after its next erase.
void SetFault(Fault fault);

// Virtual time since Install, in nanoseconds (real time when not virtual).
int64_t NowNs();

// A door for a backend that drives the same adapter another way (the FT232R
// model): its pins instead of a serial port's calls, with the same faults.
// Levels the PC side drives onto the adapter, as the serial port's lines would
// (on = high at the target). Changes count as edges, not as escape calls.
void AdapterDrive(bool dtr, bool rts, bool sckBreak);
// What the adapter's CTS reads now (faults included), as ModemStatus would
// report it; not counted as a modem read.
bool AdapterCts();
// Time spent on the wire (counted as wire time, not as a wait), advancing
// the virtual clock.
void SpendWire(int64_t ns);
// The process's board's clock while it is installed and virtual (else
// nullptr), for a model backend's ports to run on. It stays usable for as
// long as anyone holds it, also after an Install or Uninstall.
std::shared_ptr<platform::Clock> VirtualClockOrNull();
// The adapter's data lines for a backend with a UART of its own (the FTDI
// cable's serial mode): a byte towards the target, which hears it while it
// runs, and the bytes from the target that have arrived by now.
void AdapterSend(uint8_t value);
size_t AdapterReceive(uint8_t* buffer, size_t max);

}  // namespace korvane::sim
