// Keeps the simulated chip's memories in a small file between runs, so that
// separate commands (and the window) see the same chip.
#pragma once

#include <string>

#include "sim/sim.h"

namespace korvane::sim {

// $KORVANE_SIM_STATE, else $XDG_STATE_HOME/korvane/sim-atmega8.bin, else
// ~/.local/state/korvane/sim-atmega8.bin.
std::string DefaultChipFile();

// Reads a chip file. A missing file gives a factory-fresh chip and true; a
// file that is not a chip file gives false with the reason in *error.
bool LoadChipFile(const std::string& path, ChipState* chip, std::string* error);

// Writes the chip through a temporary file and a rename, creating the folder.
bool SaveChipFile(const std::string& path, const ChipState& chip, std::string* error);

}  // namespace korvane::sim
