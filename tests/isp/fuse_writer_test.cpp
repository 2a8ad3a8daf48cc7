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

const std::vector<Instruction> kSignatureReads = {
    {0x30, 0x00, 0x00, 0x00}, {0x30, 0x00, 0x01, 0x00}, {0x30, 0x00, 0x02, 0x00}};

// A wire-level stand-in: echoes byte 2 of every instruction during byte 3,
// answers Read Signature as `signature` and the fuse reads as given.
testing::SpiWire::MisoScript Answers(std::array<uint8_t, 3> signature, uint8_t readLow,
                                     uint8_t readHigh, bool echoFuseHigh = true) {
  return [=](size_t n, const std::vector<uint8_t>& before) -> uint8_t {
    if (n % 4 == 2) {
      const bool fuseHigh = before[n - 2] == 0xAC && before[n - 1] == 0xA8;
      return fuseHigh && !echoFuseHigh ? 0x00 : before[n - 1];
    }
    if (n % 4 != 3) return 0x00;
    const uint8_t op = before[n - 3];
    if (op == 0x30) return signature[before[n - 1] % 3];
    if (op == 0x50) return readLow;
    if (op == 0x58 && before[n - 2] == 0x08) return readHigh;
    return 0x00;
  };
}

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
    std::vector<Instruction> expected{{0xAC, 0x53, 0x00, 0x00}};
    expected.insert(expected.end(), kSignatureReads.begin(), kSignatureReads.end());
    expected.insert(expected.end(), {{0xAC, 0xA8, 0xDF, 0xDF},
                                     {0xAC, 0xA0, c.low, c.low},
                                     {0x50, 0x00, 0x00, 0x00},
                                     {0x58, 0x08, 0x00, 0x00}});
    EXPECT_EQ(Instructions(), expected);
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

TEST_F(FuseWriter, anotherChipGetsNoFuseWrite) {
  // The ATmega8's clock presets mean something else on any other chip.
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    Fields fields;
    RunFusePreset(FusePreset::Internal8MHz, fields.Report());

    EXPECT_EQ(fields.edit5, "Fehler");
    EXPECT_EQ(LastFuseWrite().failure, FuseFailure::WrongChip);
    EXPECT_EQ(LastFuseWrite().signature, signature);
    std::vector<Instruction> expected{{0xAC, 0x53, 0x00, 0x00}};
    expected.insert(expected.end(), kSignatureReads.begin(), kSignatureReads.end());
    EXPECT_EQ(Instructions(), expected);
    EXPECT_EQ(sim::Chip().fuseLow, 0xE1);
    EXPECT_EQ(sim::Chip().fuseHigh, 0xD9);
  }
}

TEST(FuseWriterWire, anyFuseThatDoesNotReadBackIsAFailure) {
  const std::array<uint8_t, 3> atmega8{0x1E, 0x93, 0x07};
  struct Case {
    uint8_t readLow, readHigh;
    bool echoFuseHigh;
    int error;
  };
  for (const Case c :
       {Case{0xA4, 0xDF, true, 0}, Case{0xE1, 0xDF, true, 1}, Case{0xA4, 0xD9, true, 1},
        Case{0xE1, 0xD9, true, 1}, Case{0xA4, 0xDF, false, 1}}) {
    testing::SpiRecorder port;
    port.wire.miso = Answers(atmega8, c.readLow, c.readHigh, c.echoFuseHigh);
    Fields fields;
    RunFusePreset(FusePreset::Internal8MHz, fields.Report());
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.readLow, c.readHigh, c.echoFuseHigh}));
    EXPECT_EQ(FuseError(), c.error);
    EXPECT_EQ(fields.edit5, c.error ? "Fehler" : " ok ");
    EXPECT_EQ(LastFuseWrite().failure, c.error ? FuseFailure::NotTaken : FuseFailure::None);
    EXPECT_EQ(LastFuseWrite().readLow, c.readLow);
    EXPECT_EQ(LastFuseWrite().readHigh, c.readHigh);
    // The whole sequence is sent either way, the low byte and the read-back
    // included: Programming Enable, the signature, both writes, both reads.
    ASSERT_EQ(port.wire.mosiBytes.size(), 32u);
    EXPECT_EQ(
        (std::vector<uint8_t>(port.wire.mosiBytes.begin() + 20, port.wire.mosiBytes.begin() + 24)),
        (std::vector<uint8_t>{0xAC, 0xA0, 0xA4, 0xA4}));
    EXPECT_EQ(port.wire.mosiBytes[28], 0x58);
  }
}

}  // namespace
}  // namespace korvane
