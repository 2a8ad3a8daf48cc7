// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-bench's tables as the tests read them: the bench is run as a
// program and its rows are looked up by heading and label.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::bench_table {

// One row of a bench table: its label and its columns as printed.
struct Row {
  std::string heading;  // the table's heading line (a file, "full-size …")
  std::string label;
  std::vector<std::string> cells;
};

// Columns are set apart by two spaces or more; a single space stays inside a
// label or a cell ("ok, no violation", "2155.0 / 4228.4").
inline std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  static const std::regex gap(" {2,}");
  const std::string trimmed = std::regex_replace(line, std::regex("^ +| +$"), "");
  for (std::sregex_token_iterator it(trimmed.begin(), trimmed.end(), gap, -1), end; it != end;
       ++it)
    if (it->length() > 0) columns.push_back(*it);
  return columns;
}

inline std::vector<Row> Parse(const std::string& output) {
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

// What the command (the bench and its arguments) printed, stderr included.
inline std::string Run(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
    output.append(buffer.data(), got);
  return output;
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The `occurrence`-th row labelled `label` in a table whose heading ends
// with `heading`; nullptr when there is none.
inline const Row* Find(const std::vector<Row>& rows, const std::string& heading,
                       const std::string& label, int occurrence = 0) {
  int seen = 0;
  for (const Row& row : rows)
    if (EndsWith(row.heading, heading) && row.label == label && seen++ == occurrence) return &row;
  return nullptr;
}

}  // namespace korvane::bench_table
