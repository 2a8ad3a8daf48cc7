// The simulated chip's state file and its lock: what separate commands rely
// on to see one chip. Runs on every OS, where saving (a rename over the old
// file) and locking are done differently.
#include "sim/chip_file.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/file_lock.h"
#include "sim/sim.h"
#include "tests/support/environment.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;

bool SameChip(const ChipState& a, const ChipState& b) {
  return a.flash == b.flash && a.eeprom == b.eeprom && a.fuseLow == b.fuseLow &&
         a.fuseHigh == b.fuseHigh && a.lockBits == b.lockBits && a.calibration == b.calibration;
}

// A chip that differs from the factory one in every part of the file.
ChipState Programmed(uint8_t mark) {
  ChipState chip = FactoryChip();
  chip.flash[0] = mark;
  chip.flash[chip.flash.size() - 1] = static_cast<uint8_t>(mark + 1);
  chip.eeprom[7] = static_cast<uint8_t>(mark + 2);
  chip.fuseLow = 0xDF;
  chip.fuseHigh = 0xBF;
  chip.lockBits = 0xFC;
  chip.calibration = {1, 2, 3, mark};
  return chip;
}

class ChipFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("korvane-chip-" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directories(dir_));
  }
  void TearDown() override {
    std::string ignored;
    EndSharedChip(&ignored);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(ChipFileTest, SavedChipLoadsBackAndASecondSaveReplacesIt) {
  const std::string path = Path("state/chip.bin");  // the folder is made on the way
  std::string error;
  ASSERT_TRUE(SaveChipFile(path, Programmed(0x11), &error)) << error;
  ASSERT_TRUE(SaveChipFile(path, Programmed(0x22), &error)) << error;

  ChipState loaded;
  ASSERT_TRUE(LoadChipFile(path, &loaded, &error)) << error;
  EXPECT_TRUE(SameChip(loaded, Programmed(0x22)));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(ChipFileTest, MissingFileIsAFactoryFreshChip) {
  ChipState loaded = Programmed(0x33);
  std::string error;
  ASSERT_TRUE(LoadChipFile(Path("none.bin"), &loaded, &error)) << error;
  EXPECT_TRUE(SameChip(loaded, FactoryChip()));
}

TEST_F(ChipFileTest, ForeignOrCutFileIsRefusedWithItsName) {
  const std::string good = Path("good.bin");
  std::string error;
  ASSERT_TRUE(SaveChipFile(good, Programmed(0x44), &error)) << error;
  const auto size = fs::file_size(good);

  const std::string foreign = Path("foreign.bin");
  { std::ofstream(foreign, std::ios::binary) << std::string(size, 'x'); }
  const std::string cut = Path("cut.bin");
  fs::copy_file(good, cut);
  fs::resize_file(cut, size - 1);

  for (const std::string& path : {foreign, cut}) {
    ChipState loaded;
    error.clear();
    EXPECT_FALSE(LoadChipFile(path, &loaded, &error)) << path;
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
  }
}

TEST_F(ChipFileTest, SharedChipIsLoadedAndWrittenBack) {
  const std::string path = Path("shared.bin");
  std::string error;
  ASSERT_TRUE(SaveChipFile(path, Programmed(0x55), &error)) << error;

  ASSERT_TRUE(BeginSharedChip(path, &error)) << error;
  EXPECT_TRUE(SameChip(Chip(), Programmed(0x55)));
  Chip().flash[100] = 0x5A;
  ASSERT_TRUE(EndSharedChip(&error)) << error;

  ChipState loaded;
  ASSERT_TRUE(LoadChipFile(path, &loaded, &error)) << error;
  ChipState expected = Programmed(0x55);
  expected.flash[100] = 0x5A;
  EXPECT_TRUE(SameChip(loaded, expected));
}

TEST_F(ChipFileTest, SharedChipOverAForeignFileTakesNoLock) {
  const std::string path = Path("foreign.bin");
  { std::ofstream(path, std::ios::binary) << "not a chip"; }
  std::string error;
  EXPECT_FALSE(BeginSharedChip(path, &error));
  EXPECT_FALSE(error.empty());

  // Had the failed begin kept its lock, this would wait forever.
  FileLock lock;
  EXPECT_TRUE(lock.Acquire(path + ".lock", &error)) << error;
}

// A second holder, on a handle of its own, has to wait for the first; the
// same holds between processes, which is what the lock is for.
TEST_F(ChipFileTest, LockKeepsASecondHolderWaitingUntilReleased) {
  const std::string path = Path("chip.bin.lock");
  std::string error;
  FileLock first;
  ASSERT_TRUE(first.Acquire(path, &error)) << error;
  EXPECT_TRUE(first.Held());

  std::atomic<bool> taken{false};
  std::atomic<bool> ok{false};
  std::thread second([&] {
    FileLock lock;
    std::string secondError;
    ok = lock.Acquire(path, &secondError);
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken) << "the second holder did not wait";
  first.Release();
  EXPECT_FALSE(first.Held());
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(ok);
}

TEST_F(ChipFileTest, LockInAMissingFolderFailsWithThePath) {
  const std::string path = Path("no/such/folder/chip.bin.lock");
  std::string error;
  FileLock lock;
  EXPECT_FALSE(lock.Acquire(path, &error));
  EXPECT_FALSE(lock.Held());
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
}

// The simulator's two variables set for one test, and afterwards back to
// what they were.
class SimOptionsFromEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      testing::SetEnvironment(name, *value);
    } else {
      testing::UnsetEnvironment(name);
    }
  }
  static constexpr const char* kNames[] = {"KORVANE_SIM_CLOCK", "KORVANE_SIM_FAULT"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(SimOptionsFromEnvironment, ClockAndFaultFollowTheirVariables) {
  struct Case {
    std::optional<std::string> clock, fault;
    bool virtualClock;
    Fault expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, Fault::None},  // people get real time
      {"virtual", std::nullopt, true, Fault::None},      // the end-to-end tests
      {"real", std::nullopt, false, Fault::None},
      {std::nullopt, "unplugged", false, Fault::Unplugged},
      {"virtual", "nosupply", true, Fault::NoSupply},
      {"virtual", "failing-writes", true, Fault::FailingPageWrites},
      {"virtual", "failing-erase", true, Fault::FailingChipErase},
      {"virtual", "other-signature", true, Fault::OtherSignature},
      {"virtual", "kaputt", true, Fault::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock.value_or("(unset)") + " / " + c.fault.value_or("(unset)"));
    Set("KORVANE_SIM_CLOCK", c.clock);
    Set("KORVANE_SIM_FAULT", c.fault);
    const Options options = OptionsFromEnvironment();
    EXPECT_EQ(options.virtualClock, c.virtualClock);
    EXPECT_EQ(options.fault, c.expected);
    // The other part answers with a signature that is not the ATmega8's.
    EXPECT_NE(options.signature, (std::array<uint8_t, 3>{0x1E, 0x93, 0x07}));
  }
}

}  // namespace
}  // namespace korvane::sim
