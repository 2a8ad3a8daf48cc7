// SPDX-License-Identifier: GPL-3.0-or-later
// The boards behind "sim:NAME": each made from the installed options, with a
// chip, a clock, a program and a state file of its own, so that two of them
// can be written and run from two threads at once.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial.h"
#include "serial/serial_port.h"
#include "sim/chip_file.h"
#include "sim/file_lock.h"
#include "sim/sim.h"
#include "tests/sim/avr_image.h"
#include "tests/sim/temp_folder.h"
#include "tests/support/environment.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;

using Bytes = std::array<uint8_t, 4>;

// A bare SPI master on a port object of its own, for the few instructions
// these tests need, taken from the data sheet rather than the programmer.
class Programmer {
 public:
  explicit Programmer(SerialPort& port) : port_(port) {}

  // RESET pulsed low with SCK low, the data sheet's 20 ms, Programming Enable.
  bool Enter() {
    port_.LineTxd(false);
    port_.LineDtr(false);
    port_.LineRts(true);
    port_.ClockDelay(1);
    port_.LineRts(false);
    port_.ClockDelay(25);
    return Send({0xAC, 0x53, 0x00, 0x00})[2] == 0x53;
  }

  void Erase() {
    Send({0xAC, 0x80, 0x00, 0x00});
    port_.ClockDelay(10);
  }

  // Every page the image reaches into, each word loaded, then written.
  void Write(const std::vector<uint8_t>& image, const Part& part) {
    const size_t pageBytes = 2 * part.flashPageWords;
    for (size_t page = 0; page * pageBytes < image.size(); ++page) {
      for (size_t i = 0; i < part.flashPageWords; ++i) {
        const size_t at = page * pageBytes + 2 * i;
        const auto index = static_cast<uint8_t>(i);
        Send({0x40, 0x00, index, at < image.size() ? image[at] : uint8_t{0xFF}});
        Send({0x48, 0x00, index, at + 1 < image.size() ? image[at + 1] : uint8_t{0xFF}});
      }
      const auto word = static_cast<uint16_t>(page * part.flashPageWords);
      Send({0x4C, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0x00});
      port_.ClockDelay(5);
    }
  }

 private:
  // Mode 0, MSB first, a microsecond on each level.
  Bytes Send(const Bytes& instruction) {
    Bytes answer{};
    for (size_t i = 0; i < answer.size(); ++i) {
      int in = 0;
      for (int bit = 7; bit >= 0; --bit) {
        port_.LineDtr(((instruction[i] >> bit) & 1) != 0);
        port_.ClockDelay(0.001);
        port_.LineTxd(true);
        port_.ClockDelay(0.001);
        in = (in << 1) | port_.LineCts();
        port_.LineTxd(false);
      }
      answer[i] = static_cast<uint8_t>(in);
    }
    return answer;
  }

  SerialPort& port_;
};

// What arrives within the port's read time-out after each byte, up to max bytes.
std::string Received(SerialPort& port, size_t max) {
  std::string text;
  for (int c; text.size() < max && (c = port.ReadByte()) >= 0;) text += static_cast<char>(c);
  return text;
}

std::vector<uint8_t> FlashOf(const ChipState& chip) {
  const Part& part = chip.part != nullptr ? *chip.part : kAtmega8;
  return std::vector<uint8_t>(chip.flash.begin(), chip.flash.begin() + part.flashBytes);
}

// The image as the chip's whole flash holds it once written.
std::vector<uint8_t> AsFlash(std::vector<uint8_t> image, const Part& part) {
  image.resize(part.flashBytes, 0xFF);
  return image;
}

class NamedBoards : public ::testing::Test {
 protected:
  void TearDown() override { Uninstall(); }

  static Options Firmware() {
    Options options;
    options.target = TargetProgram::Firmware;
    options.recordEvents = false;
    return options;
  }

  TempFolder folder_;
  const std::string defaultFile_ = folder_.Path("sim-atmega8.bin");
  testing::ScopedVariable state_{"KORVANE_SIM_STATE", defaultFile_};
};

// Each thread takes its board's chip file, writes the board's flash through
// a port of its own, releases RESET and talks to the program it wrote, while
// the other does the same: both cores run at once. Where the build has no
// core, both boards echo instead.
TEST_F(NamedBoards, twoAreWrittenAndRunFromTwoThreadsAtOnceEachIntoAFileOfItsOwn) {
  Install(Firmware());
  const bool runs = FirmwareAvailable();
  struct Job {
    std::string device;
    std::vector<uint8_t> image;
    std::string greeting;  // what the program says on its release
    std::string file;
  };
  const Job jobs[2] = {
      {"sim:a", AvrImage("hello"), "hello\r\n", folder_.Path("sim-atmega8-a.bin")},
      {"sim:board_B-2", AvrImage("other"), "other\r\n", folder_.Path("sim-atmega8-board_B-2.bin")},
  };
  struct Outcome {
    Result taken, ended;
    bool entered = false;
    std::string said, echoed;
  };
  Outcome outcomes[2];
  const std::string sent(200, 'k');
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&job = jobs[i], &out = outcomes[i], &sent] {
      SharedChip chip;
      out.taken = chip.Begin("", job.device);
      if (!out.taken) return;
      {
        PortOpening opening = OpenSerialPort(job.device, "9600,N,8,1");
        if (!opening.port) return;
        SerialPort& port = *opening.port;
        port.ClockStart();
        Programmer programmer(port);
        out.entered = programmer.Enter();
        programmer.Erase();
        programmer.Write(job.image, kAtmega8);
        port.SetTimeouts(50);
        port.LineRts(true);
        out.said = Received(port, 16);
        // The echoing program hears every byte, the other one none; both
        // run on meanwhile, three seconds of their time each.
        for (const char c : sent) port.WriteByte(static_cast<uint8_t>(c));
        out.echoed = Received(port, sent.size() + 1);
        port.ClockDelay(3000);
      }
      out.ended = chip.End();
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < 2; ++i) {
    const Job& job = jobs[i];
    const Outcome& out = outcomes[i];
    SCOPED_TRACE(job.device);
    ASSERT_EQ(out.taken.Text(), "");
    EXPECT_TRUE(out.entered);
    EXPECT_EQ(out.said, runs ? job.greeting : "");
    EXPECT_EQ(out.echoed, runs && i == 1 ? "" : sent) << "only the second program stays silent";
    EXPECT_EQ(out.ended.Text(), "");
    EXPECT_TRUE(Violations(job.device).empty()) << Violations(job.device).front();
    EXPECT_EQ(TargetError(job.device), "");
    if (runs) {
      EXPECT_GT(TargetCycles(job.device), 3'000'000u) << "three seconds and more at 1 MHz";
    }
    EXPECT_EQ(FlashOf(Chip(job.device)), AsFlash(job.image, kAtmega8));
    ChipState saved;
    ASSERT_EQ(LoadChipFile(job.file, &saved).Text(), "");
    EXPECT_EQ(FlashOf(saved), AsFlash(job.image, kAtmega8)) << "the board's own file holds it";
  }
  EXPECT_FALSE(fs::exists(defaultFile_)) << "the process's board was not taken";
  EXPECT_EQ(Count().instructions, 0u);
  EXPECT_EQ(TargetCycles(), 0u);
}

// Each Install makes its boards afresh; a port opened on one of an earlier
// Install, or kept past an Uninstall, does nothing and closes safely.
TEST_F(NamedBoards, comeFromTheInstalledOptionsAndAPortOfAnEarlierInstallReachesNone) {
  for (const std::string device : {"sim", "sim:x"}) {
    SCOPED_TRACE(device);
    Options m328p = Firmware();
    m328p.part = &kAtmega328P;
    Install(m328p);
    EXPECT_EQ(Chip(device), FactoryChip(kAtmega328P));
    PortOpening old = OpenSerialPort(device, "9600,N,8,1");
    ASSERT_NE(old.port, nullptr) << old.reason;
    Chip(device).flash[0] = 0x12;

    Install(Firmware());
    EXPECT_EQ(Chip(device), FactoryChip(kAtmega8)) << "made afresh";
    old.port->LineRts(true);
    old.port->LineTxd(true);
    old.port->WriteByte('x');
    EXPECT_EQ(old.port->LineCts(), 0);
    const Counters& counted = Count(device);
    EXPECT_EQ(counted.rtsCalls + counted.breakCalls + counted.bytesWritten, 0u);
    old.port.reset();

    PortOpening now = OpenSerialPort(device, "9600,N,8,1");
    ASSERT_NE(now.port, nullptr) << now.reason;
    now.port->LineRts(true);
    EXPECT_EQ(counted.rtsCalls, 1u);
    Uninstall();
    now.port->LineRts(false);
    EXPECT_EQ(counted.rtsCalls, 1u) << "nothing after the Uninstall";
    now.port.reset();
  }
}

// NAME: 1 to 32 letters, digits, '-' and '_'; any other name reaches no
// board, by port, by chip file or by its file's name.
TEST_F(NamedBoards, aNameOutsideTheRuleIsRefusedEverywhereWithOneText) {
  Install(Options{});
  const std::string longest(32, 'n');
  const std::vector<std::string> goods = {"sim:a", "sim:A-z_09", "sim:" + longest};
  for (const std::string& good : goods) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(IsBoardName(good));
    PortOpening opening = OpenSerialPort(good, "9600,N,8,1");
    EXPECT_NE(opening.port, nullptr) << opening.reason;
  }
  const std::vector<std::string> bads = {"sim:",    "sim:a b", "sim:\xC3\xA4", "sim:a/b",
                                         "sim:a:b", "sim:..",  "sim,a",         "sim:" + longest + "n"};
  for (const std::string& bad : bads) {
    SCOPED_TRACE(bad);
    const std::string says = "\"" + bad + "\" nennt keinen simulierten Chip (sim:NAME)";
    EXPECT_FALSE(IsBoardName(bad));
    const PortOpening opening = OpenSerialPort(bad, "9600,N,8,1");
    EXPECT_EQ(opening.port, nullptr);
    EXPECT_EQ(opening.reason, says);
    SharedChip chip;
    EXPECT_EQ(chip.Begin("", bad).Text(), says);
    EXPECT_FALSE(chip.Held());
    EXPECT_EQ(ChipFileFor(defaultFile_, bad), "");
  }
  EXPECT_TRUE(fs::is_empty(folder_.path())) << "no file made for any of them";
}

TEST(ChipFileFor, isTheDefaultForTheProcesssBoardAndBesideItForANamedOne) {
  struct Case {
    std::string defaultPath, device, file;
  };
  const Case cases[] = {
      {"/home/anna/.local/state/korvane/sim-atmega8.bin", "sim",
       "/home/anna/.local/state/korvane/sim-atmega8.bin"},
      {"/home/anna/.local/state/korvane/sim-atmega8.bin", "sim:a",
       "/home/anna/.local/state/korvane/sim-atmega8-a.bin"},
      {"/tmp/x.bin", "sim:a", "/tmp/x-a.bin"},
      {"/tmp/x.bin", "sim:Board_2", "/tmp/x-Board_2.bin"},
      {"/tmp/chip.v2.bin", "sim:b", "/tmp/chip.v2-b.bin"},
      {"/tmp/chip", "sim:b", "/tmp/chip-b"},
      {"chip.bin", "sim:b", "chip-b.bin"},
      {"", "sim:a", ""},
      {"/tmp/x.bin", "ftdi", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultPath + " " + c.device);
    EXPECT_EQ(ChipFileFor(c.defaultPath, c.device), c.file);
  }
}

// The lock is the file's: boards with files of their own are held at once,
// and a second holder of the same board waits for it as one in another
// process would.
TEST_F(NamedBoards, eachBoardsFileIsTakenOnItsOwnAndOneBoardOnlyOnce) {
  Install(Options{});
  struct Seed {
    const char* device;
    uint8_t mark;
  };
  for (const Seed& seed : {Seed{"sim", 0x10}, Seed{"sim:a", 0x11}, Seed{"sim:b", 0x12}}) {
    ChipState chip = FactoryChip();
    chip.flash[0] = seed.mark;
    ASSERT_EQ(SaveChipFile(ChipFileFor(defaultFile_, seed.device), chip).Text(), "");
  }
  SharedChip process, a, b;
  ASSERT_EQ(a.Begin("", "sim:a").Text(), "");
  ASSERT_EQ(b.Begin("", "sim:b").Text(), "");
  ASSERT_EQ(process.Begin("", "sim").Text(), "");
  EXPECT_EQ(Chip("sim").flash[0], 0x10);
  EXPECT_EQ(Chip("sim:a").flash[0], 0x11);
  EXPECT_EQ(Chip("sim:b").flash[0], 0x12);

  const std::string fileA = folder_.Path("sim-atmega8-a.bin");
  int64_t holder = 0;
  std::string error;
  FileLock probe;
  ASSERT_EQ(probe.TryAcquire(fileA + ".lock", &holder, &error), FileLock::Result::Busy);
  ChipWait wait;
  wait.seconds = 0.1;
  std::vector<std::string> waited;
  wait.waiting = [&waited](const std::string& message) { waited.push_back(message); };
  SharedChip again;
  EXPECT_EQ(again.Begin("", "sim:a", wait).Text(),
            fileA + ": von Prozess " + std::to_string(holder) + " belegt, nach 0,1 s aufgegeben");
  EXPECT_EQ(waited.size(), 1u);

  Chip("sim:a").flash[1] = 0x21;
  ASSERT_EQ(a.End().Text(), "");
  wait.seconds = 0;
  ASSERT_EQ(again.Begin("", "sim:a", wait).Text(), "") << "free once the first let go";
  EXPECT_EQ(Chip("sim:a").flash[1], 0x21);
  ASSERT_EQ(again.End().Text(), "");
  ASSERT_EQ(b.End().Text(), "");
  ASSERT_EQ(process.End().Text(), "");

  ChipState saved;
  ASSERT_EQ(LoadChipFile(ChipFileFor(defaultFile_, "sim:b"), &saved).Text(), "");
  EXPECT_EQ(saved.flash[0], 0x12);
  EXPECT_EQ(saved.flash[1], 0xFF) << "nothing of board a's";
}

}  // namespace
}  // namespace korvane::sim
