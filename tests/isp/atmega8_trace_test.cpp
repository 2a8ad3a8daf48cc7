// SPDX-License-Identifier: GPL-3.0-or-later
// The ATmega8's view of every job, as it was before other parts were known:
// each instruction, each RESET change and each wait, with its time on the
// virtual clock. Support for more chips must leave this wire unchanged; the
// times are kept in the files to read, and may change with the pace of the
// link. KORVANE_WRITE_TRACES=1 writes the files afresh (only after a change
// that is meant to alter the wire or its pace).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "sim/sim.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

std::string Trace() {
  std::ostringstream out;
  char line[96];
  for (const sim::Event& e : sim::Events()) {
    const double us = static_cast<double>(e.atNs) / 1e3;
    switch (e.kind) {
      case sim::Event::Instruction:
        std::snprintf(line, sizeof line, "%.3f %02X %02X %02X %02X%s\n", us, e.bytes[0],
                      e.bytes[1], e.bytes[2], e.bytes[3], e.ignored ? " ignored" : "");
        break;
      case sim::Event::ResetLow: std::snprintf(line, sizeof line, "%.3f reset low\n", us); break;
      case sim::Event::ResetHigh: std::snprintf(line, sizeof line, "%.3f reset high\n", us); break;
      case sim::Event::Wait:
        std::snprintf(line, sizeof line, "%.3f wait %.3f\n", us, static_cast<double>(e.waitNs) / 1e3);
        break;
    }
    out << line;
  }
  return out.str();
}

class Atmega8Trace : public testing::SimTarget {
 protected:
  void Begin() {
    sim::RecordWaits(true);
    sim::ClearEvents();
  }

  // A line without its time.
  static std::string Untimed(const std::string& line) {
    const size_t space = line.find(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
  }

  static void Compare(const std::string& name) {
    // Whatever the pace, nothing comes before what precedes it, and every
    // wait has passed before the chip sees the next thing.
    const std::vector<sim::Event>& events = sim::Events();
    for (size_t i = 1; i < events.size(); ++i) {
      const sim::Event& before = events[i - 1];
      const int64_t earliest = before.atNs + (before.kind == sim::Event::Wait ? before.waitNs : 0);
      ASSERT_GE(events[i].atNs, earliest) << name << " event " << i + 1;
    }

    const std::string path = std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/traces/" + name;
    const std::string seen = Trace();
    if (const char* write = std::getenv("KORVANE_WRITE_TRACES"); write && std::string(write) == "1") {
      std::ofstream(path, std::ios::binary) << seen;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::ostringstream expected;
    expected << in.rdbuf();
    // Compared line by line so that a failure names the first difference.
    std::istringstream a(expected.str()), b(seen);
    std::string lineA, lineB;
    for (int n = 1;; ++n) {
      const bool moreA = static_cast<bool>(std::getline(a, lineA));
      const bool moreB = static_cast<bool>(std::getline(b, lineB));
      if (!moreA && !moreB) break;
      ASSERT_EQ(moreA ? Untimed(lineA) : "<end>", moreB ? Untimed(lineB) : "<end>")
          << name << " line " << n << " (seen: " << (moreB ? lineB : "<end>") << ")";
    }
  }

  void LoadFixture(const char* file) {
    const HexLoad load = HexLoadFile(std::string(KORVANE_FIXTURES) + "/" + file);
    ASSERT_TRUE(load.ok) << load.error;
    image_ = *load.image;
  }

  FlashImage image_;
};

TEST_F(Atmega8Trace, flashWithTheWindowsWaits) {
  LoadFixture("blink_2k.hex");
  Begin();
  ASSERT_EQ(FlashWrite(job, image_, IspReport{}, kWindowTiming).outcome, FlashOutcome::Written);
  Compare("atmega8_flash_window.txt");
}

TEST_F(Atmega8Trace, flashWithTheChipsOwnWaits) {
  LoadFixture("code_8k.hex");
  Begin();
  ASSERT_EQ(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
  Compare("atmega8_flash_fast.txt");
}

TEST_F(Atmega8Trace, fusePresets) {
  Begin();
  FuseState fuses;
  RunFusePreset(job, fuses, FusePreset::ExternalCrystal, FuseReport{});
  RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
  ASSERT_EQ(fuses.FuseError(), 0);
  Compare("atmega8_fuses.txt");
}

TEST_F(Atmega8Trace, readingTheChip) {
  Begin();
  ASSERT_TRUE(ReadChipInfo(job).answered);
  ASSERT_EQ(ReadFlash(job, IspReport{}).outcome, ReadOutcome::Read);
  Compare("atmega8_read.txt");
}

}  // namespace
}  // namespace korvane
