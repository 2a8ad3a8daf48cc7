// SPDX-License-Identifier: GPL-3.0-or-later
// Two boards written at once from one process: each job runs on a port of
// its own (a serial port object whose lines reach a chip of its own, on a
// clock of its own), from its own thread, with images of its own. Both
// chips end up holding their own flash and EEPROM exactly, with no timing
// rule broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/eeprom.h"
#include "isp/flash_writer.h"
#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "serial/serial_port.h"
#include "sim/isp_chip.h"
#include "sim/sim.h"
#include "tests/support/lines_only_port.h"
#include "tests/support/ns_clock.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

using platform::Escape;
using platform::Status;


// A board behind the adapter: its chip, powered, and the clock its port
// runs on.
struct Board {
  Board() {
    chip.Attach(&counters, nullptr, &violations);
    chip.Renew(sim::FactoryChip());
    chip.SetPowered(true, clock.now);
  }
  testing::NsClock clock;
  sim::IspChip chip;
  sim::Counters counters;
  std::vector<std::string> violations;
};

// The port's lines on the chip's pins as the adapter wires them (DTR MOSI,
// RTS RESET, the break SCK, CTS MISO), each line call taking a microsecond.
class BoardPort final : public testing::LinesOnlyPort {
 public:
  explicit BoardPort(Board* board) : board_(board) {}
  Status EscapeFunction(Escape code) override {
    board_->clock.now += kCallNs;
    const int64_t now = board_->clock.now;
    switch (code) {
      case Escape::SetDtr:
        board_->chip.SetMosi(true, now);
        break;
      case Escape::ClrDtr:
        board_->chip.SetMosi(false, now);
        break;
      case Escape::SetRts:
        board_->chip.SetReset(true, now);
        break;
      case Escape::ClrRts:
        board_->chip.SetReset(false, now);
        break;
      case Escape::SetBreak:
        board_->chip.SetSck(true, now);
        break;
      case Escape::ClrBreak:
        board_->chip.SetSck(false, now);
        break;
    }
    return Status::Ok();
  }
  Status ModemStatus(uint32_t* bits) override {
    board_->clock.now += kCallNs;
    *bits = board_->chip.Miso() ? platform::kModemCtsOn : 0;
    return Status::Ok();
  }
  // The board's time, which its calls advance.
  platform::Clock* OwnClock() override { return &board_->clock; }

 private:
  static constexpr int64_t kCallNs = 1'000;
  Board* board_;
};

class TwoBoards : public ::testing::Test {
 protected:
  testing::RegistryScope registry;
};

TEST_F(TwoBoards, twoImagesGoIntoTwoChipsFromTwoThreadsAtOnce) {
  Board boards[2];
  const std::string names[2] = {"board-a", "board-b"};
  for (int i = 0; i < 2; ++i) {
    Board* board = &boards[i];
    registry.Backend(names[i], [board](Status* status) -> std::unique_ptr<platform::Port> {
      *status = Status::Ok();
      return std::make_unique<BoardPort>(board);
    });
  }
  const HexLoad files[2] = {HexLoadFile(KORVANE_FIXTURES "/blink_2k.hex"),
                            HexLoadFile(KORVANE_FIXTURES "/code_8k.hex")};
  ASSERT_TRUE(files[0].image && files[1].image);

  // And an EEPROM image of each board's own.
  std::vector<int> eeproms[2];
  for (int i = 0; i < 2; ++i)
    for (int a = 0; a < 64; ++a) eeproms[i].push_back((a * 7 + 40 * i) & 0xFF);

  FlashResult results[2];
  EepromResult eepromResults[2];
  ChipInfo infos[2];
  std::thread jobs[2];
  for (int i = 0; i < 2; ++i) {
    jobs[i] = std::thread([&, i] {
      ComPort port;
      if (port.PortOpenNamed(names[i], "9600,N,8,1") != 1) return;
      IspJob job = JobOn(port);
      job.LineRts(true);
      job.ClockStart();
      results[i] = FlashWrite(job, *files[i].image, IspReport{}, kFastTiming);
      eepromResults[i] = WriteEeprom(job, eeproms[i], IspReport{});
      infos[i] = ReadChipInfo(job);
    });
  }
  for (std::thread& job : jobs) job.join();

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(results[i].outcome, FlashOutcome::Written);
    EXPECT_EQ(eepromResults[i].outcome, EepromOutcome::Done);
    EXPECT_TRUE(infos[i].answered);
    EXPECT_EQ(infos[i].part, &kAtmega8);
    EXPECT_TRUE(boards[i].violations.empty()) << boards[i].violations.front();
    const sim::ChipState& chip = boards[i].chip.Memories();
    const FlashImage& image = *files[i].image;
    const int bytes = image.HighestAddress() + 1;
    int differing = 0;
    for (int a = 0; a < bytes; ++a) differing += chip.flash[a] != image[static_cast<size_t>(a)];
    EXPECT_EQ(differing, 0) << "of " << bytes << " bytes";
    // Nothing of the other board's image: past its own, the chip is erased.
    for (int a = bytes; a < 8192; ++a) ASSERT_EQ(chip.flash[a], 0xFF) << a;
    for (int a = 0; a < 64; ++a) ASSERT_EQ(chip.eeprom[a], eeproms[i][a]) << "EEPROM " << a;
  }
}

// The same through the simulator: "sim:a" and "sim:b" are boards of their
// own, each on its own virtual clock, and the process's own chip ("sim")
// is none of them.
TEST_F(TwoBoards, theSimulatorsNamedBoardsAreWrittenAtOnceEachWithItsOwnImage) {
  sim::Options options;
  options.recordEvents = false;
  sim::Install(options);
  const std::string names[2] = {"sim:a", "sim:b"};
  const HexLoad files[2] = {HexLoadFile(KORVANE_FIXTURES "/code_8k.hex"),
                            HexLoadFile(KORVANE_FIXTURES "/blink_2k.hex")};
  ASSERT_TRUE(files[0].image && files[1].image);
  FlashResult results[2];
  std::string reasons[2];
  std::thread jobs[2];
  for (int i = 0; i < 2; ++i) {
    jobs[i] = std::thread([&, i] {
      ComPort port;
      const int opened = port.PortOpenNamed(names[i], "9600,N,8,1");
      reasons[i] = port.PortOpenErrorText();
      if (opened != 1) return;
      IspJob job = JobOn(port);
      job.LineRts(true);
      job.ClockStart();
      results[i] = FlashWrite(job, *files[i].image, IspReport{}, kFastTiming);
    });
  }
  for (std::thread& job : jobs) job.join();

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(results[i].outcome, FlashOutcome::Written) << reasons[i];
    EXPECT_TRUE(sim::Violations(names[i]).empty());
    const FlashImage& image = *files[i].image;
    const sim::ChipState& chip = sim::Chip(names[i]);
    for (int a = 0; a < 8192; ++a) {
      const uint8_t wanted = a <= image.HighestAddress() ? image[static_cast<size_t>(a)] : 0xFF;
      ASSERT_EQ(chip.flash[a], wanted) << a;
    }
  }
  // The process's own board saw nothing of it.
  EXPECT_EQ(sim::Count().instructions, 0u);
  EXPECT_TRUE(std::all_of(sim::Chip().flash.begin(), sim::Chip().flash.end(),
                          [](uint8_t b) { return b == 0xFF; }));

  // A board needs a name.
  const PortOpening unnamed = OpenSerialPort("sim:", "9600,N,8,1");
  EXPECT_EQ(unnamed.port, nullptr);
  EXPECT_EQ(unnamed.reason, "\"sim:\" nennt keinen simulierten Chip (sim:NAME)");
  sim::Uninstall();
}

}  // namespace
}  // namespace korvane
