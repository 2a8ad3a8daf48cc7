// SPDX-License-Identifier: GPL-3.0-or-later
// Our model of an FT232R cable on the simulated adapter, below the FTDI
// backend's seam: sync bit-bang with its FIFO limits and one-behind sampling,
// USB transfers in flight together, each landing or returning no earlier
// than it could (a read brings only what was clocked by its end), the
// cable's inversions, a clock set by the baud argument, and faults.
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
  bool ttlCable = false;  // the cable has no RS-232 transceiver (no inversions)
  // Bit-bang sample rate = clockFactor × baud argument; 64 is the fastest
  // reading of the documents (16 × the baud rate libftdi sets, which is four
  // times its argument).
  int clockFactor = 64;
  int64_t transferNs = 1'000'000;  // one USB transfer, from its start
  // Each transfer takes up to this much longer, drawn from `seed`: a bus or
  // host that is busy.
  int64_t jitterNs = 0;
  uint64_t seed = 1;
  int64_t pullAfterSamples = -1;  // the cable comes out after this many samples (-1: never)
};

// Every USB transfer counts once: bulk writes and reads, bit-bang ones as
// well as the UART's, and control requests (other).
struct ModelCounters {
  uint64_t writes = 0, reads = 0, samples = 0, other = 0;
  // The most bulk transfers in flight at one time, and the writes that timed
  // out because the chip's FIFOs were full with no read to empty them.
  uint64_t mostInFlight = 0, writeTimeouts = 0;
};

// One FT232R of the model, below the seam: the chip a port opened on the
// model drives, with FIFOs, pins and transfers in flight of its own.
class ModelChip : public Usb {
 public:
  // The transfers this chip has made; the installed model's counts
  // (ModelCount) are every chip's together.
  virtual ModelCounters Count() const = 0;
};

// Registers the family "ftdi" on the simulated adapter (sim::Install first)
// with the FTDI backend over the model below its seam: PortOpen("ftdi…")
// then runs the real backend code, each port on a chip of its own and on the
// sim's clock when that is virtual. The options, the counts and the cable
// being out are the installed model's, kept in the serial registry until
// UninstallModel; a port opened before that keeps them and stays usable.
void InstallModel(const ModelOptions& options = ModelOptions{});
void UninstallModel();
// A chip of the installed model as the bare seam, for tests that make the
// calls themselves; with none installed, of a model of its own with the
// default options.
std::unique_ptr<ModelChip> NewModelUsb();
// The installed model's counts since InstallModel or ResetModelCounters;
// zero when none is installed.
ModelCounters ModelCount();
void ResetModelCounters();

}  // namespace korvane::ftdi
