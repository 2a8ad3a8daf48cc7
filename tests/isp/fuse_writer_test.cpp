#include "isp/fuse_writer.h"

#include <gtest/gtest.h>

#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/isp/spi_recorder.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using Instruction = std::array<uint8_t, 4>;

// The two result fields as the Fuses page holds them, plus their history.
struct Fields {
  std::string edit4 = "?", edit5 = "?";
  std::vector<std::string> history;
  int eventRuns = 0;

  FuseReport Report() {
    FuseReport r;
    r.edit4 = [this](const std::string& s) { edit4 = s; history.push_back("4:" + s); };
    r.edit5 = [this](const std::string& s) { edit5 = s; history.push_back("5:" + s); };
    r.processEvents = [this] { ++eventRuns; };
    return r;
  }
};

class FuseWriter : public testing::SimTarget {};

TEST_F(FuseWriter, eachPresetLandsInTheChipAndShowsOkInItsOwnField) {
  struct Case {
    FusePreset preset;
    uint8_t low;
    std::vector<std::string> history;
  };
  const Case cases[] = {
      {FusePreset::ExternalCrystal, 0xBF, {"4: ", "4: ok ", "5: "}},
      {FusePreset::Internal8MHz, 0xA4, {"4: ", "5: ok ", "4: "}},
  };
  for (const Case& c : cases) {
    Start(sim::Options{});
    Fields fields;
    RunFusePreset(c.preset, fields.Report());

    EXPECT_EQ(fields.history, c.history);
    EXPECT_EQ(FuseError(), 0);
    EXPECT_EQ(sim::Chip().fuseHigh, 0xDF);
    EXPECT_EQ(sim::Chip().fuseLow, c.low);
    EXPECT_EQ(Instructions(), (std::vector<Instruction>{{0xAC, 0x53, 0x00, 0x00},
                                                         {0xAC, 0xA8, 0xDF, 0xDF},
                                                         {0xAC, 0xA0, c.low, c.low},
                                                         {0x50, 0x00, 0x00, 0x00},
                                                         {0x58, 0x08, 0x00, 0x00}}));
    EXPECT_EQ(sim::Count().violations, 0u);
    EXPECT_EQ(fields.eventRuns, 2);
  }
}

TEST_F(FuseWriter, presetAfterAFailedOneBlanksTheOtherField) {
  sim::SetFault(sim::Fault::NoSupply);
  Fields fields;
  RunFusePreset(FusePreset::ExternalCrystal, fields.Report());
  EXPECT_EQ(fields.edit4, "Fehler");
  EXPECT_EQ(FuseError(), 1);

  sim::SetFault(sim::Fault::None);
  RunFusePreset(FusePreset::Internal8MHz, fields.Report());
  EXPECT_EQ(fields.history.at(3), "4: ");  // blanked first
  EXPECT_EQ(fields.edit4, " ");
  EXPECT_EQ(fields.edit5, " ok ");
}

TEST_F(FuseWriter, leavesTheTargetRunningWithSckAndMosiHigh) {
  testing::SpiRecorder port;
  port.wire.miso = [](size_t n, const std::vector<uint8_t>& before) {
    return n % 4 == 2 ? before[n - 1] : uint8_t{0};  // the echo rule alone
  };
  RunFusePreset(FusePreset::Internal8MHz, FuseReport{});
  EXPECT_TRUE(port.wire.rts);
  EXPECT_TRUE(port.wire.sck);
  EXPECT_TRUE(port.wire.dtr);
}

TEST(FuseWriterWire, noAnswerSendsOnlyTheFirstThreeBytes) {
  testing::SpiRecorder port;  // MISO stays low
  Fields fields;
  RunFusePreset(FusePreset::ExternalCrystal, fields.Report());
  EXPECT_EQ(port.wire.mosiBytes, (std::vector<uint8_t>{0xAC, 0x53, 0x00}));
  EXPECT_EQ(fields.edit4, "Fehler");
  EXPECT_EQ(fields.edit5, " ");
}

TEST(FuseWriterWire, chipThatEchoesButKeepsItsFusesIsAFailure) {
  // Echoes every instruction but never changes what it reads back.
  testing::SpiRecorder port;
  port.wire.miso = [](size_t n, const std::vector<uint8_t>& before) {
    return n % 4 == 2 ? before[n - 1] : uint8_t{0xE1};
  };
  Fields fields;
  RunFusePreset(FusePreset::Internal8MHz, fields.Report());
  EXPECT_EQ(FuseError(), 1);
  EXPECT_EQ(fields.edit5, "Fehler");
  // The whole sequence was still sent, the read-back last.
  ASSERT_EQ(port.wire.mosiBytes.size(), 20u);
  EXPECT_EQ(port.wire.mosiBytes[16], 0x58);
}

TEST(FuseWriterWire, wrongHighFuseEchoStillSendsTheLowByte) {
  testing::SpiRecorder port;
  port.wire.miso = [](size_t n, const std::vector<uint8_t>& before) {
    if (n == 2) return uint8_t{0x53};  // only Programming Enable is echoed
    (void)before;
    return uint8_t{0x00};
  };
  Fields fields;
  RunFusePreset(FusePreset::ExternalCrystal, fields.Report());
  EXPECT_EQ(FuseError(), 1);
  ASSERT_GE(port.wire.mosiBytes.size(), 12u);
  EXPECT_EQ((std::vector<uint8_t>(port.wire.mosiBytes.begin() + 8, port.wire.mosiBytes.begin() + 12)),
            (std::vector<uint8_t>{0xAC, 0xA0, 0xBF, 0xBF}));
}

}  // namespace
}  // namespace korvane
