// SPDX-License-Identifier: GPL-3.0-or-later
// What the chip sees of each job through the FT232R model is what it sees
// through the serial backend: the same instructions, taken or ignored, the
// same RESET changes, the same memories afterwards, on both kinds of cable.
// Also the faults of a cable that goes away, and what an 8 KB write costs.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "isp/chip_reader.h"
#include "isp/eeprom.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "tests/ftdi/ftdi_fixture.h"

namespace korvane {
namespace {

class FtdiChipView : public testing::FtdiTarget {
 protected:
  // A chip with something in every memory, so that reads have news.
  static void Seed() {
    sim::ChipState& chip = sim::Chip();
    for (size_t i = 0; i < 8192; ++i) chip.flash[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = 0; i < 512; ++i) chip.eeprom[i] = static_cast<uint8_t>(i ^ 0x5A);
  }
};

struct Job {
  const char* name;
  std::function<bool(IspJob& job)> run;  // true when the job reports success
};

const Job kJobs[] = {
    {"flash and verify, the chip's own waits",
     [](IspJob& job) {
       const HexLoad load = HexLoadFile(std::string(KORVANE_FIXTURES) + "/blink_2k.hex");
       if (!load.ok) return false;
       return FlashWrite(job, *load.image, IspReport{}, kFastTiming).outcome ==
              FlashOutcome::Written;
     }},
    {"flash and verify, the window's waits",
     [](IspJob& job) {
       const HexLoad load = HexLoadFile(std::string(KORVANE_FIXTURES) + "/toolchain_7k.hex");
       if (!load.ok) return false;
       return FlashWrite(job, *load.image, IspReport{}, kWindowTiming).outcome ==
              FlashOutcome::Written;
     }},
    {"both fuse presets",
     [](IspJob& job) {
       FuseState fuses;
       RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
       RunFusePreset(job, fuses, FusePreset::ExternalCrystal, FuseReport{});
       return fuses.FuseError() == 0;
     }},
    {"signature, fuses and lock bits", [](IspJob& job) { return ReadChipInfo(job).IsAtmega8(); }},
    {"read the flash",
     [](IspJob& job) { return ReadFlash(job, IspReport{}).outcome == ReadOutcome::Read; }},
    {"EEPROM written and read",
     [](IspJob& job) {
       std::vector<int> image(300, -1);
       for (size_t i = 0; i < image.size(); i += 3) image[i] = static_cast<int>(i & 0xFF);
       return WriteEeprom(job, image, IspReport{}).outcome == EepromOutcome::Done &&
              ReadEeprom(job, IspReport{}).outcome == EepromOutcome::Done;
     }},
    {"fuses at 8 MHz, then read at the faster rate",
     [](IspJob& job) {
       FuseState fuses;
       RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
       return fuses.FuseError() == 0 && ReadFlash(job, IspReport{}).outcome == ReadOutcome::Read;
     }},
};

TEST_F(FtdiChipView, everyJobLooksTheSameToTheChipAsOnTheSerialPort) {
  for (const Job& command : kJobs) {
    ASSERT_EQ(StartSerial(), 1);
    Seed();
    ASSERT_TRUE(command.run(job)) << command.name << " on the serial port";
    const std::vector<std::string> serialView = ChipView();
    const sim::ChipState serialChip = sim::Chip();
    for (bool ttl : {false, true}) {
      SCOPED_TRACE(std::string(command.name) + (ttl ? ", TTL cable" : ", RS-232 cable"));
      ftdi::ModelOptions model;
      model.ttlCable = ttl;
      ASSERT_EQ(StartFtdi(model, ttl ? "ftdi,ttl" : "ftdi"), 1);
      Seed();
      EXPECT_TRUE(command.run(job));
      EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
      const std::vector<std::string> view = ChipView();
      EXPECT_EQ(view.size(), serialView.size());
      for (size_t i = 0; i < view.size() && i < serialView.size(); ++i)
        ASSERT_EQ(view[i], serialView[i]) << "event " << i;
      EXPECT_TRUE(sim::Chip() == serialChip);
      port.PortClose();
      EXPECT_TRUE(sim::ProcessChip().Running());
    }
  }
}

// The cable comes out at different points of a write: the job fails, says
// the library's reason, takes no time-out on the way, and the target runs.
TEST_F(FtdiChipView, aCablePulledDuringAWriteFailsTheJobAndLeavesTheTargetRunning) {
  for (int64_t after : {2'000, 20'000, 150'000}) {
    SCOPED_TRACE(after);
    ftdi::ModelOptions model;
    model.pullAfterSamples = after;
    ASSERT_EQ(StartFtdi(model), 1);
    LoadFixture("code_8k.hex");
    const int64_t before = sim::NowNs();
    const FlashResult result = FlashWrite(job, image_, IspReport{}, kFastTiming);
    EXPECT_NE(result.outcome, FlashOutcome::Written);
    EXPECT_LT(sim::NowNs() - before, 5'000'000'000) << "no USB time-out waited";
    const std::string op = port.PortLastError().op;
    EXPECT_EQ(op, "ftdi_read_data (No such device (it may have been disconnected))");
    EXPECT_TRUE(sim::ProcessChip().Running());
    port.PortClose();
    EXPECT_TRUE(sim::ProcessChip().Running());
    // The port's last failure is still read once the port and its model are gone.
    ftdi::UninstallModel();
    EXPECT_EQ(std::string(port.PortLastError().op).substr(0, 5), "ftdi_");
  }
}

// USB transfers per flash byte and the modelled time of an 8 KB write and
// verify at 1 ms per transfer, each read returning only the samples clocked
// by its end: with `--fast` and with the window's waits, the chip's SCK
// levels never under 2.5 us and no write ever stalled.
TEST_F(FtdiChipView, anEightKilobyteWriteStaysWithinItsTransferAndTimeBudget) {
  struct Case {
    const char* what;
    FlashTiming timing;
    double perByte, seconds;  // at most
  };
  // Samples and waits are 3.32 s; each verify run (two pages) waits about
  // 1.8 ms for its first write to land and its last read to end. Transfers
  // one after the other would take over 6 s.
  const Case cases[] = {
      {"--fast", kFastTiming, 0.7, 3.5},
      {"window", kWindowTiming, 0.7, 6.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(StartFtdi(ftdi::ModelOptions{}), 1);
    LoadFixture("code_8k.hex");
    const int64_t before = sim::NowNs();
    ASSERT_EQ(FlashWrite(job, image_, IspReport{}, c.timing).outcome, FlashOutcome::Written);
    const double seconds = static_cast<double>(sim::NowNs() - before) / 1e9;
    const ftdi::ModelCounters& count = ftdi::ModelCount();
    const uint64_t transfers = count.writes + count.reads + count.other;
    const double perByte = static_cast<double>(transfers) / 8192.0;
    std::printf(
        "ftdi %s: %llu transfers (%llu writes, %llu reads, %llu control), %.3f per flash byte, "
        "%llu samples, %.3f s modelled, shortest SCK level %.3f us\n",
        c.what, static_cast<unsigned long long>(transfers),
        static_cast<unsigned long long>(count.writes), static_cast<unsigned long long>(count.reads),
        static_cast<unsigned long long>(count.other), perByte,
        static_cast<unsigned long long>(count.samples), seconds,
        static_cast<double>(std::min(sim::Count().shortestSckLowNs, sim::Count().shortestSckHighNs)) /
            1e3);
    EXPECT_LE(perByte, c.perByte);
    EXPECT_LE(seconds, c.seconds);
    EXPECT_EQ(count.writeTimeouts, 0u);
    EXPECT_GE(sim::Count().shortestSckLowNs, 2500);
    EXPECT_GE(sim::Count().shortestSckHighNs, 2500);
    EXPECT_EQ(sim::Count().violations, 0u);
    EXPECT_TRUE(
        std::equal(image_.Data().begin(), image_.Data().begin() + 8192, sim::Chip().flash.begin()));
  }
}

}  // namespace
}  // namespace korvane
