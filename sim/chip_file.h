// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the simulated chip's memories in a small file between runs, so that
// separate commands (and the window) see the same chip, and hands that chip
// to one command at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sim/sim.h"

namespace korvane::sim {

// A chip file holds a tag line naming the part, then the part's flash,
// EEPROM, low fuse, high fuse, extended fuse (where the part has one), lock
// bits and its calibration bytes. The ATmega8's tag is "KORVANE ATMEGA8 1",
// which makes its file the one it has been from the start; every other
// part's is "KORVANE CHIP <id> 1" ("KORVANE CHIP m328p 1").
size_t ChipFileSize(const Part& part);
// The ATmega8's file size.
inline constexpr size_t kChipFileBytes = 18 + 8192 + 512 + 3 + 4;

// The chip's file unless a front end is given another: $KORVANE_SIM_STATE,
// else UserChipFile. "" when neither names one, with the reason in *error.
std::string DefaultChipFile(std::string* error = nullptr);

// This user's own place for the installed part's chip (ChipFileName), one
// definition per OS (chip_file_posix.cpp, chip_file_win32.cpp):
// $XDG_STATE_HOME/korvane/sim-atmega8.bin, else
// ~/.local/state/korvane/sim-atmega8.bin; on Windows
// %LOCALAPPDATA%\Korvane\sim-atmega8.bin. Only an absolute folder counts, so
// that the chip never lands in whatever folder a program was started in:
// otherwise "" with the reason in *error.
std::string UserChipFile(std::string* error);
// "sim-" and the part's name in lower case: sim-atmega8.bin, sim-atmega328p.bin.
std::string ChipFileName(const Part& part);

// The chip as a chip file holds it.
std::string ChipFileBytes(const ChipState& chip);
// The contents of a chip file of any part, checked; false with the reason in
// *error (without a file name) and *chip untouched. Without a known tag the
// size is measured against the installed part's file.
bool ParseChipFile(std::string_view bytes, ChipState* chip, std::string* error);

// Reads a chip file of any part. A missing file gives a factory-fresh chip
// of the installed part and true. Anything that is not a regular file of a
// chip file's size is refused without being read (or, for a device or pipe,
// opened for long): false with the reason and the path in *error.
bool LoadChipFile(const std::string& path, ChipState* chip, std::string* error);

// Writes the chip through a temporary file and a rename, creating the folder.
// A symbolic link stays and its target is written; the file keeps its
// permissions; a file without owner write permission is refused.
bool SaveChipFile(const std::string& path, const ChipState& chip, std::string* error);

// Simulator options as a front end takes them from its environment:
// KORVANE_SIM_CLOCK=virtual runs on the virtual clock (tests), =real or
// unset in real time; KORVANE_SIM_FAULT plays a fault (unplugged, nosupply,
// failing-writes, failing-erase, other-signature, miso-high, miso-low,
// weak-byte, pulled-mid-page, stays-busy, weak-eeprom-byte, failing-lock,
// flipped-fuse-bit), unset none; KORVANE_SIM_PART
// picks the chip by id or name in any case (m328p, ATmega328P), unset or
// empty the ATmega8; KORVANE_SIM_TARGET=echo keeps the echoing stand-in,
// =firmware or unset runs the chip's flash (FirmwareAvailable);
// KORVANE_SIM_CRYSTAL_HZ gives the crystal's or external clock's frequency,
// 1 to 20000000 Hz, unset 8 MHz. Events are not recorded. Any other value gives
// false with the valid ones in *error, and *options untouched.
bool OptionsFromEnvironment(Options* options, std::string* error);

// How BeginSharedChip waits while another process has the chip.
struct ChipWait {
  double seconds = 5;  // 0: one try only
  // Once, when the chip is first found taken (not with seconds = 0).
  std::function<void(const std::string& message)> waiting;
  // Between two tries, every 25 ms or so.
  std::function<void()> poll;
};

// Takes the chip file for one command: locks it against other processes,
// waiting as `wait` says, and loads it into the installed simulator. From
// then on every change to the chip's memories is saved at once, so that a
// process killed halfway leaves the file as a real chip would be. false with
// the reason in *error (then nothing is held): the file is read-only, not a
// chip file, holds another part than the installed one, or is still taken
// when the wait is over. A symbolic link is
// followed to the file it names, which is what gets locked and replaced. An
// empty path stands for DefaultChipFile.
bool BeginSharedChip(const std::string& path, std::string* error, const ChipWait& wait = {});
// Saves the chip once more and releases the lock. false when that save or
// any save since BeginSharedChip failed, with the first failure in *error.
bool EndSharedChip(std::string* error);
// The first failed save since BeginSharedChip; empty while all worked.
std::string SharedChipSaveError();

}  // namespace korvane::sim
