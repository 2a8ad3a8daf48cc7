// SPDX-License-Identifier: GPL-3.0-or-later
// Our model of an FT232R cable on the simulated adapter, below the FTDI
// backend's seam: sync bit-bang with its FIFO limits and one-behind sampling,
// the cable's inversions, a clock set by the baud argument, and faults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftdi/ftdi_usb.h"

namespace korvane::ftdi {

struct ModelDevice {
  std::string serial = "KV000001";
  ChipType type = ChipType::R;
  bool noPermission = false;
  // Another program has it open (a terminal on its serial port): listed,
  // but it cannot be claimed.
  bool inUse = false;
  int bus = 1, address = 7;
};

struct ModelOptions {
  std::vector<ModelDevice> devices = {ModelDevice{}};
  bool ttlCable = false;           // the cable has no RS-232 transceiver (no inversions)
  int clockFactor = 16;            // bit-bang sample rate = clockFactor × baud argument
  int64_t transferNs = 1'000'000;  // one USB transfer
  int64_t pullAfterSamples = -1;   // the cable comes out after this many samples (-1: never)
  // A write and its read in flight together take one transfer's time; false:
  // one after the other, as libftdi's plain calls do.
  bool overlappedTransfers = true;
};

struct ModelCounters {
  uint64_t writes = 0, reads = 0, writeReads = 0, samples = 0, other = 0;
};

// Registers the family "ftdi" on the simulated adapter (sim::Install first),
// on the sim's clock, with the FTDI backend over the model below its seam:
// PortOpen("ftdi…") then runs the real backend code.
void InstallModel(const ModelOptions& options = ModelOptions{});
void UninstallModel();
// A cable of the installed model as the bare seam, for tests that make the
// calls themselves.
std::unique_ptr<Usb> NewModelUsb();
const ModelCounters& ModelCount();
void ResetModelCounters();

}  // namespace korvane::ftdi
