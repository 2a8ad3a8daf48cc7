// SPDX-License-Identifier: GPL-3.0-or-later
// A chip of the part table as its serial-programming pins see it: RESET, SCK
// and MOSI in, MISO out, behind them the memories, the instruction decoder and
// the timing the chip insists on. The adapter (sim.cpp) decides what reaches
// the pins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace korvane::sim {

// One chip: its memories, pins, instruction decoder and timing state.
class IspChip {
 public:
  IspChip();
  ~IspChip();
  IspChip(const IspChip&) = delete;
  IspChip& operator=(const IspChip&) = delete;

  // Where the chip reports what it saw. The adapter owns the records.
  void Attach(Counters* counters, std::vector<Event>* events, std::vector<std::string>* violations);

  // A chip fresh from the factory with these memories, unpowered, all pins
  // low. It is the part memories.part names (the ATmega8 when none).
  void Renew(const ChipState& memories);
  ChipState& Memories();

  // What the signature bytes read as: the part's own (nullopt), or these.
  void SetOtherSignature(const std::optional<std::array<uint8_t, 3>>& signature);
  // Page writes that are taken but leave the flash as it was.
  void SetFailingPageWrites(bool failing);
  // Chip erases that are taken but leave flash, EEPROM and lock bits as they were.
  void SetFailingChipErase(bool failing);
  // A flash byte (-1: none) that no page write can program.
  void SetWeakFlashByte(int address);
  // An EEPROM byte (-1: none) that byte and page writes leave as it is.
  void SetWeakEepromByte(int address);
  // Write Lock Bits instructions that are taken but leave the lock bits as they were.
  void SetFailingLockWrites(bool failing);
  // Bits a high fuse write lands inverted in (0: none).
  void SetFlippedFuseBits(uint8_t bits);
  // Whether a chip erase leaves the chip busy for good. Setting it either way
  // ends such a busy state.
  void SetStaysBusy(bool on);
  // The frequency of whatever external clock source the fuses may select.
  void SetExternalClockHz(uint32_t hz);

  // Without supply the chip ignores its pins and drives MISO low; coming back
  // it has lost the page buffers and programming mode, like any power-up.
  void SetPowered(bool on, int64_t nowNs);

  // Pin levels as they reach the chip at nowNs. Setting the level a pin
  // already has is no edge and changes nothing.
  void SetReset(bool high, int64_t nowNs);
  void SetSck(bool high, int64_t nowNs);
  void SetMosi(bool high, int64_t nowNs);
  bool Miso();

  // Powered with RESET high: the target's own program has the pins.
  bool Running();
  // The CPU clock the fuses select now, in Hz: what a program started now runs at.
  uint32_t ClockHz();

  // Chip Erase and Load Program Memory Page instructions taken since Renew.
  uint64_t ChipErasesTaken();
  uint64_t PageLoadsTaken();

  // Called after every taken instruction that changed the memories, as the
  // chip would hold them if it lost power right then. Empty: nobody is told.
  void OnMemoryChanged(std::function<void()> hook);
  // Tells that hook of a change made by the chip's own program (its EEPROM).
  void MemoryChangedByProgram();

 private:
  struct State;
  State& Core() const { return *state_; }
  std::unique_ptr<State> state_;
};

// The chip behind the simulator's adapter (the process's board, sim.cpp),
// which every module that looks at the simulated chip shares.
IspChip& ProcessChip();

}  // namespace korvane::sim
