// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's boards as the rest of sim/ reaches them (the chip file
// takes a board's chip): which board a port name stands for, and its chip.
// The boards themselves live in sim.cpp.
#pragma once

#include <memory>
#include <string>

#include "parts/parts.h"
#include "sim/isp_chip.h"

namespace korvane::sim {

struct Board;

// The board `device` names (IsBoardName): "sim" the process's, "sim:NAME"
// the board NAME, made with the installed options if it is not there yet;
// nullptr for any other name. Holding it keeps the board, not its place in
// the installed simulator.
std::shared_ptr<Board> BoardFor(const std::string& device);
IspChip& ChipOf(Board& board);
// The part the board was made with; the ATmega8 while it is not installed.
const Part& PartOf(const Board& board);

}  // namespace korvane::sim
