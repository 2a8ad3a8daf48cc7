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

// Simulator options as a front end takes them from its environment:
// KORVANE_SIM_CLOCK=virtual runs on the virtual clock (tests), otherwise in
// real time; KORVANE_SIM_FAULT=unplugged|nosupply|failing-writes|
// failing-erase|other-signature plays that fault, any other value none.
Options OptionsFromEnvironment();

// Takes the chip file for one command: locks it against other processes and
// loads it into the installed simulator. false with the reason in *error.
bool BeginSharedChip(const std::string& path, std::string* error);
// Writes the simulator's chip back and releases the lock.
bool EndSharedChip(std::string* error);

}  // namespace korvane::sim
