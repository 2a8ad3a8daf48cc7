// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a simulated board's chip in a small file between runs, so that
// separate commands (and the window) see the same chip, and hands that chip
// to one command at a time: one file per board.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/result.h"
#include "sim/file_lock.h"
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

// The file of the board `device` names (IsBoardName), given the process's
// board's: that one for "sim", and for "sim:NAME" one beside it whose name
// has "-NAME" before the extension (sim-atmega8.bin: sim-atmega8-NAME.bin).
// "" for a name that is no board's.
std::string ChipFileFor(const std::string& defaultPath, const std::string& device);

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
// The contents of a chip file of any part, checked into *chip; a failure
// says why (without a file name) and leaves *chip untouched. Without a known
// tag the size is measured against the installed part's file.
Result ParseChipFile(std::string_view bytes, ChipState* chip);

// Reads a chip file of any part. A missing file gives a factory-fresh chip
// of the installed part. Anything that is not a regular file of a chip
// file's size is refused without being read (or, for a device or pipe,
// opened for long), with the reason and the path.
Result LoadChipFile(const std::string& path, ChipState* chip);

// Writes the chip through a temporary file and a rename, creating the folder.
// A symbolic link stays and its target is written; the file keeps its
// permissions; a file without owner write permission is refused.
Result SaveChipFile(const std::string& path, const ChipState& chip);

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
// 1 to 20000000 Hz, unset 8 MHz. Events are not recorded. Any other value
// fails, naming the valid ones, with *options untouched.
Result OptionsFromEnvironment(Options* options);

// How SharedChip::Begin waits while another process has the chip.
struct ChipWait {
  double seconds = 5;  // 0: one try only
  // Once, when the chip is first found taken (not with seconds = 0).
  std::function<void(const std::string& message)> waiting;
  // Between two tries, every 25 ms or so.
  std::function<void()> poll;
};

struct Board;

// A board's chip taken with its file for one command. Begin locks the file
// against other processes (and other holders of it in this one), waiting as
// `wait` says, and loads it into the board `device` names. From then on
// every change to the chip's memories is saved at once, so that a process
// killed halfway leaves the file as a real chip would be. End, or the
// destructor, saves once more and lets go. One holder per board at a time.
class SharedChip {
 public:
  SharedChip() = default;
  ~SharedChip();
  SharedChip(const SharedChip&) = delete;
  SharedChip& operator=(const SharedChip&) = delete;

  // Fails with the reason (then nothing is held): the file is read-only,
  // not a chip file, holds another part than the board's, or is still taken
  // when the wait is over; `device` names no board (IsBoardName). A
  // symbolic link is followed to the file it names, which is what gets
  // locked and replaced. An empty path stands for the board's file beside
  // DefaultChipFile (ChipFileFor). Whatever this holder held before is ended
  // first.
  Result Begin(const std::string& path, const std::string& device, const ChipWait& wait = {});
  // Saves the chip once more and releases the lock. Fails when that save or
  // any save since Begin failed, with the first failure.
  Result End();
  // The first failed save since Begin; empty while all worked.
  std::string SaveError() const { return firstSaveFailure_.Text(); }
  bool Held() const { return lock_.Held(); }

 private:
  void Save();

  FileLock lock_;
  std::shared_ptr<Board> board_;
  std::string real_;   // the file that is locked and replaced
  std::string shown_;  // the name the caller gave, for messages
  Result firstSaveFailure_;
};

}  // namespace korvane::sim
