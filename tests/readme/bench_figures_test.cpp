// SPDX-License-Identifier: GPL-3.0-or-later
// The README's figures that come from korvane-bench are the figures the
// bench prints now: the test runs it and reads each one off its tables, so
// that a change to the link or the wire models cannot leave the README
// telling the old ones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

// One row of a bench table: its label and its columns as printed.
struct Row {
  std::string heading;  // the table's heading line (a file, "full-size …")
  std::string label;
  std::vector<std::string> cells;
};

// Columns are set apart by two spaces or more; a single space stays inside a
// label or a cell ("ok, no violation", "2155.0 / 4228.4").
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  static const std::regex gap(" {2,}");
  const std::string trimmed = std::regex_replace(line, std::regex("^ +| +$"), "");
  for (std::sregex_token_iterator it(trimmed.begin(), trimmed.end(), gap, -1), end; it != end;
       ++it)
    if (it->length() > 0) columns.push_back(*it);
  return columns;
}

std::vector<Row> ParseBench(const std::string& output) {
  std::vector<Row> rows;
  std::istringstream lines(output);
  std::string heading;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      heading = line;
      continue;
    }
    std::vector<std::string> columns = Columns(line);
    if (columns.size() < 2) continue;
    Row row{heading, columns[0], {}};
    row.cells.assign(columns.begin() + 1, columns.end());
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string RunBench() {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(KORVANE_BENCH " 2>&1", "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
    output.append(buffer.data(), got);
  return output;
}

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

const Figure kFigures[] = {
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

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(BenchFigures, theReadmeTellsWhatTheBenchPrints) {
  const std::string output = RunBench();
  const std::vector<Row> rows = ParseBench(output);
  ASSERT_FALSE(rows.empty()) << "no table from " << KORVANE_BENCH << ":\n" << output;
  const std::string readme = ReadmeText();
  for (const Figure& figure : kFigures) {
    SCOPED_TRACE(figure.what);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(readme, said, std::regex(figure.phrase)))
        << "the README no longer says /" << figure.phrase << "/";
    const Row* row = nullptr;
    int seen = 0;
    for (const Row& candidate : rows)
      if (EndsWith(candidate.heading, figure.heading) && candidate.label == figure.label &&
          seen++ == figure.occurrence) {
        row = &candidate;
        break;
      }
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
