// SPDX-License-Identifier: GPL-3.0-or-later
// The README's figures that come from korvane-bench are the figures the
// bench prints now: the test runs it and reads each one off its tables, so
// that a change to the link or the wire models cannot leave the README
// telling the old ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bench_table.h"

namespace korvane {
namespace {

using bench_table::Row;

// The README with every run of white space one space, so that a figure may
// stand across a line break.
std::string ReadmeText() {
  std::ifstream in(KORVANE_README, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// Where a README figure comes from: the table whose heading ends with
// `heading`, the `occurrence`-th row with `label`, column `column` (0 the
// first after the label), the number at the start of that cell divided by
// `divisor` and written with `decimals` places.
struct Figure {
  const char* what;
  const char* phrase;  // a regex with the figure as its one group
  const char* heading;
  const char* label;
  int occurrence;
  int column;
  double divisor;
  int decimals;
};

constexpr const char* kFirmware = "examples/firmware.hex";
constexpr const char* kAtmega328p = "into a simulated ATmega328P";
constexpr int kFastLink = 1, kFastWaits = 2;

constexpr const char* kWires = "code_8k.hex, fast + --fast waits: line schedules on each wire";
constexpr const char* kFastChip =
    "code_8k.hex, fast + --fast waits, the chip on its internal 8 MHz oscillator";
constexpr int kFtdiFast = 3;

const Figure kFigures[] = {
    {"8 KB on the FT232R, --fast", "the bench's ([0-9.]+) ms for `tests/fixtures/code_8k.hex`",
     kWires, "total ms (modelled)", 0, kFtdiFast, 1, 1},
    {"8 KB on the FT232R, transfers per byte", "([0-9.]+) USB transfers per flash byte", kWires,
     "USB transfers per flash byte", 0, kFtdiFast, 1, 3},
    {"8 KB on the FT232R, 8 MHz chip", "and in about ([0-9.]+) s on a chip that runs on its",
     kFastChip, "total ms (modelled)", 0, 1, 1000, 1},
    {"8 KB on a native UART", "An 8 KB image is written and verified in about ([0-9.]+) s,",
     kFirmware, "native UART (2 us/op): total ms", 0, kFastLink, 1000, 1},
    {"8 KB on a native UART, --fast", "verified in about [0-9.]+ s, ([0-9.]+) s with `--fast`",
     kFirmware, "native UART (2 us/op): total ms", 0, kFastWaits, 1000, 1},
    {"8 KB on USB-serial, minutes", "image then takes about ([0-9]+) minutes", kFirmware,
     "USB-serial (1 ms/op): total s", 0, kFastLink, 60, 0},
    {"8 KB on USB-serial, seconds", "\\(the bench's ([0-9]+) s for `examples/firmware.hex`\\)",
     kFirmware, "USB-serial (1 ms/op): total s", 0, kFastLink, 1, 0},
    {"32 KB, line operations per byte", "32 KB: ([0-9.]+) line operations per byte on the fast",
     kAtmega328p, "line operations per flash byte", 0, kFastLink, 1, 1},
    {"32 KB on a native UART, --fast", "([0-9.]+) s on a native UART with `--fast`, about",
     kAtmega328p, "native UART (2 us/op): total ms", 0, kFastWaits, 1000, 1},
    {"32 KB on USB-serial, minutes", "about ([0-9]+) minutes on a USB-serial adapter", kAtmega328p,
     "USB-serial (1 ms/op): total s", 0, kFastWaits, 60, 0},
    {"polled page write", "([0-9.]+) against [0-9.]+ ms from a page write", kAtmega328p,
     "page write to next load, ms", 0, 0, 1, 2},
    {"page write with the fixed wait", "[0-9.]+ against ([0-9.]+) ms from a page write",
     kAtmega328p, "page write to next load, ms", 0, 1, 1, 2},
};

TEST(BenchFigures, theReadmeTellsWhatTheBenchPrints) {
  const std::string output = bench_table::Run(KORVANE_BENCH);
  const std::vector<Row> rows = bench_table::Parse(output);
  ASSERT_FALSE(rows.empty()) << "no table from " << KORVANE_BENCH << ":\n" << output;
  const std::string readme = ReadmeText();
  for (const Figure& figure : kFigures) {
    SCOPED_TRACE(figure.what);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(readme, said, std::regex(figure.phrase)))
        << "the README no longer says /" << figure.phrase << "/";
    const Row* row = bench_table::Find(rows, figure.heading, figure.label, figure.occurrence);
    ASSERT_NE(row, nullptr) << "no row \"" << figure.label << "\" under \"" << figure.heading
                            << "\" in:\n"
                            << output;
    ASSERT_LT(static_cast<size_t>(figure.column), row->cells.size()) << row->label;
    const double value = std::stod(row->cells[figure.column]) / figure.divisor;
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.*f", figure.decimals, value);
    EXPECT_EQ(said[1].str(), printed) << "the bench prints " << row->cells[figure.column]
                                      << " (\"" << row->label << "\", " << row->heading << ")";
  }
}

}  // namespace
}  // namespace korvane
