// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R cable's faults as korvane-cli meets them, the same on Linux
// (libftdi's seam, played by the model) and on Windows (the D2XX seam, played
// by the stand-in ftd2xx.dll): each with its exit status and its words.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/run_cli.h"

namespace korvane::testing {

struct CableFault {
  const char* what;
  std::vector<std::string> args;
  const char* cable;    // as KORVANE_FTDI_MODEL_CABLE takes it
  const char* devices;  // as KORVANE_FTDI_MODEL_DEVICES takes it
  int exitCode;
  std::vector<const char*> says;
  bool chipUntouched;
};

// `image` an 8 KB HEX file, `out` a file that a failed read must not leave.
inline std::vector<CableFault> CableFaults(const std::string& image, const std::string& out) {
  return {
      {"no cable",
       {"signature", "--port", "ftdi"},
       "",
       "none",
       4,
       {"Port ftdi lässt sich nicht öffnen: "},
       true},
      {"two cables, none named",
       {"flash", image, "--port", "ftdi"},
       "",
       "two",
       4,
       {"KV000001", "KV000002"},
       true},
      {"no such serial",
       {"signature", "--port", "ftdi:KV000009"},
       "",
       "two",
       4,
       {"KV000009"},
       true},
      {"no such bus and address",
       {"signature", "--port", "ftdi:2:9"},
       "",
       "",
       4,
       {"Bus 2, Gerät 9"},
       true},
      {"not an FT232R", {"flash", image, "--port", "ftdi"}, "", "not-r", 4, {"FT232R"}, true},
      {"held by another program",
       {"flash", image, "--port", "ftdi"},
       "",
       "busy",
       4,
       {"Port ftdi lässt sich nicht öffnen: ", "ist belegt, ein anderes Programm nutzt es"},
       true},
      {"a TTL cable taken for RS-232",
       {"signature", "--port", "ftdi"},
       "ttl",
       "",
       5,
       {"antwortet nicht"},
       true},
      {"an RS-232 cable taken for TTL",
       {"flash", image, "--port", "ftdi,ttl"},
       "rs232",
       "",
       5,
       {"antwortet nicht"},
       true},
      {"pulled during the write",
       {"flash", image, "--port", "ftdi"},
       "rs232,pulled:60000",
       "",
       5,
       {"antwortet nicht mehr"},
       false},
      // Zeros from a dead cable must not be saved as the chip's contents.
      {"pulled during a read",
       {"read", out, "--port", "ftdi"},
       "rs232,pulled:20000",
       "",
       5,
       {"Verbindung zum Adapter ging beim Lesen verloren", "nichts gespeichert"},
       true},
      {"pulled during an EEPROM read",
       {"eeprom", "read", out, "--port", "ftdi"},
       "rs232,pulled:20000",
       "",
       5,
       {"Verbindung zum Adapter ging beim Lesen verloren"},
       true},
  };
}

// What every fault leaves behind: its exit status and words, no line that
// says something was done, the chip's state file as it was (`before`) where
// the fault allows no write, and no output file.
inline void ExpectFaultEnded(const CableFault& c, const CliRun& run, const std::string& before,
                             const std::string& state, const std::string& out) {
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  for (const char* text : c.says) EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("geprüft"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Gelesen"), std::string::npos) << run.out;
  if (c.chipUntouched) {
    EXPECT_EQ(ReadWhole(state), before);
  }
  EXPECT_FALSE(std::ifstream(out).good()) << "a failed read saved a file";
}

}  // namespace korvane::testing
