// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated chip's state file and its lock: what separate commands rely
// on to see one chip. Runs on every OS, where saving (a rename over the old
// file) and locking are done differently.
#include "sim/chip_file.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "i18n/language.h"
#include "parts/parts.h"
#include "serial/serial.h"
#include "sim/file_lock.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"
#include "tests/sim/temp_folder.h"
#include "tests/support/environment.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;

// A chip that differs from the factory one in every part of the file.
ChipState Programmed(uint8_t mark) {
  ChipState chip = FactoryChip();
  chip.flash[0] = mark;
  chip.flash[chip.part->flashBytes - 1] = static_cast<uint8_t>(mark + 1);
  chip.eeprom[7] = static_cast<uint8_t>(mark + 2);
  chip.fuseLow = 0xDF;
  chip.fuseHigh = 0xBF;
  chip.lockBits = 0xFC;
  chip.calibration = {1, 2, 3, mark};
  return chip;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

bool CanMakeLinks(const TempFolder& folder) {
  std::error_code ec;
  fs::create_symlink("nowhere", folder.Path("probe-link"), ec);
  return !ec;
}

class ChipFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }

  TempFolder folder_;
  SharedChip shared_;  // ends before the folder goes
};

TEST_F(ChipFileTest, SavedChipLoadsBackAndASecondSaveReplacesIt) {
  const std::string path = Path("state/chip.bin");  // the folder is made on the way
  ASSERT_EQ(SaveChipFile(path, Programmed(0x11)).Text(), "");
  ASSERT_EQ(SaveChipFile(path, Programmed(0x22)).Text(), "");

  ChipState loaded;
  ASSERT_EQ(LoadChipFile(path, &loaded).Text(), "");
  EXPECT_EQ(loaded, Programmed(0x22));
  EXPECT_EQ(fs::file_size(path), kChipFileBytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(ChipFileTest, MissingFileIsAFactoryFreshChip) {
  ChipState loaded = Programmed(0x33);
  ASSERT_EQ(LoadChipFile(Path("none.bin"), &loaded).Text(), "");
  EXPECT_EQ(loaded, FactoryChip());
}

// Every refusal names the file and says what it is instead, and leaves the
// chip as it was.
TEST_F(ChipFileTest, AnythingButAChipFileIsRefusedWithItsName) {
  const std::string good = ChipFileBytes(Programmed(0x44));
  std::string otherTag = good;
  otherTag[16] = '2';  // a later layout of the file
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"foreign.bin", std::string(kChipFileBytes, 'x'), "(Kennung fehlt)"},
      {"other-tag.bin", otherTag, "(Kennung fehlt)"},
      {"cut.bin", good.substr(0, kChipFileBytes - 1), "(8728 statt 8729 Bytes)"},
      {"empty.bin", "", "(0 statt 8729 Bytes)"},
      {"one-more.bin", good + "x", "(mehr als 8729 Bytes)"},
      {"large.bin", good + std::string(1 << 20, '\0'), "(mehr als 8729 Bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    Write(path, c.bytes);
    ChipState loaded = Programmed(0x55);
    const std::string error = LoadChipFile(path, &loaded).Text();
    EXPECT_TRUE(StartsWith(error, path + ": keine Zustandsdatei des simulierten Chips")) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(loaded, Programmed(0x55));
  }

  // A folder used to end in an exception out of the stream library.
  const std::string folder = Path("folder.bin");
  fs::create_directory(folder);
  ChipState loaded = Programmed(0x55);
  const std::string error = LoadChipFile(folder, &loaded).Text();
  EXPECT_EQ(error, folder + ": keine reguläre Datei");
  EXPECT_EQ(loaded, Programmed(0x55));
}

TEST_F(ChipFileTest, ParserTakesExactlyWhatTheWriterWrites) {
  const ChipState chip = Programmed(0x66);
  const std::string bytes = ChipFileBytes(chip);
  ASSERT_EQ(bytes.size(), kChipFileBytes);
  ChipState parsed;
  std::string error;
  ASSERT_EQ(ParseChipFile(bytes, &parsed).Text(), "");
  EXPECT_EQ(parsed, chip);

  // Each part of the file lands in its own field.
  std::string shifted = bytes;
  shifted[18 + 8192 + 512 + 2] = 0x3C;  // the lock byte, after flash, EEPROM, two fuses
  ASSERT_EQ(ParseChipFile(shifted, &parsed).Text(), "");
  EXPECT_EQ(parsed.lockBits, 0x3C);
  EXPECT_EQ(parsed.fuseHigh, chip.fuseHigh);
  EXPECT_EQ(parsed.calibration, chip.calibration);

  ChipState untouched = FactoryChip();
  error = ParseChipFile(std::string_view(bytes).substr(1), &untouched).Text();
  EXPECT_EQ(error, "keine Zustandsdatei des simulierten Chips (8728 statt 8729 Bytes)");
  EXPECT_EQ(untouched, FactoryChip());
}

// Files written before other parts existed must still load, and an ATmega8
// is still written exactly so: tag, flash, EEPROM, fuses, lock, calibration.
TEST_F(ChipFileTest, Atmega8FileKeepsItsLayoutByteForByte) {
  ChipState chip = FactoryChip();
  for (size_t i = 0; i < 8192; ++i) chip.flash[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < 512; ++i) chip.eeprom[i] = static_cast<uint8_t>(i * 5 + 1);
  chip.fuseLow = 0xE4;
  chip.fuseHigh = 0xC9;
  chip.lockBits = 0xFC;
  chip.calibration = {0x9A, 0x9B, 0x9C, 0x9D};
  std::string expected = "KORVANE ATMEGA8 1\n";
  for (size_t i = 0; i < 8192; ++i) expected += static_cast<char>(i * 7);
  for (size_t i = 0; i < 512; ++i) expected += static_cast<char>(i * 5 + 1);
  expected += "\xE4\xC9\xFC\x9A\x9B\x9C\x9D";
  ASSERT_EQ(expected.size(), 8729u);
  EXPECT_EQ(ChipFileBytes(chip), expected);

  ChipState parsed;
  ASSERT_EQ(ParseChipFile(expected, &parsed).Text(), "");
  EXPECT_EQ(parsed, chip);
  EXPECT_EQ(parsed.part, &kAtmega8);
}

// Each file holds just its part's memories; a chip that differs from the
// factory one in every one of them comes back whole.
TEST_F(ChipFileTest, EveryPartsChipComesBackFromAFileOfItsOwnSize) {
  struct Case {
    const Part* part;
    const char* tag;
    size_t size;  // tag, flash, EEPROM, fuses, lock, calibration
  };
  const Case cases[] = {
      {&kAtmega8, "KORVANE ATMEGA8 1\n", 18 + 8192 + 512 + 3 + 4},
      {&kAtmega48, "KORVANE CHIP m48 1\n", 19 + 4096 + 256 + 4 + 1},
      {&kAtmega88, "KORVANE CHIP m88 1\n", 19 + 8192 + 512 + 4 + 1},
      {&kAtmega168, "KORVANE CHIP m168 1\n", 20 + 16384 + 512 + 4 + 1},
      {&kAtmega168PA, "KORVANE CHIP m168pa 1\n", 22 + 16384 + 512 + 4 + 1},
      {&kAtmega328P, "KORVANE CHIP m328p 1\n", 21 + 32768 + 1024 + 4 + 1},
      {&kAtmega16, "KORVANE CHIP m16 1\n", 19 + 16384 + 512 + 3 + 4},
      {&kAtmega32, "KORVANE CHIP m32 1\n", 19 + 32768 + 1024 + 3 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part->name);
    ChipState chip = FactoryChip(*c.part);
    chip.flash[0] = 0x01;
    chip.flash[c.part->flashBytes - 1] = 0x02;
    chip.eeprom[0] = 0x03;
    chip.eeprom[c.part->eepromBytes - 1] = 0x04;
    chip.fuseLow = 0x05;
    chip.fuseHigh = 0x06;
    if (c.part->extended.present) chip.fuseExtended = 0x07;
    chip.lockBits = 0x08;
    chip.calibration[c.part->calibrationBytes - 1] = 0x09;

    const std::string bytes = ChipFileBytes(chip);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(StartsWith(bytes, c.tag)) << bytes.substr(0, 24);
    ChipState parsed;
    std::string error;
    ASSERT_EQ(ParseChipFile(bytes, &parsed).Text(), "");
    EXPECT_EQ(parsed, chip);

    const std::string path = Path(std::string(c.part->id) + ".bin");
    ASSERT_EQ(SaveChipFile(path, chip).Text(), "");
    ChipState loaded;
    ASSERT_EQ(LoadChipFile(path, &loaded).Text(), "");
    EXPECT_EQ(loaded, chip);

    const std::string size = std::to_string(c.size);
    ChipState untouched = FactoryChip();
    error = ParseChipFile(bytes.substr(0, c.size - 1), &untouched).Text();
    EXPECT_EQ(error, "keine Zustandsdatei des simulierten Chips (" + std::to_string(c.size - 1) +
                         " statt " + size + " Bytes)");
    Write(path, bytes + "x");
    error = LoadChipFile(path, &untouched).Text();
    EXPECT_EQ(error,
              path + ": keine Zustandsdatei des simulierten Chips (mehr als " + size + " Bytes)");
    EXPECT_EQ(untouched, FactoryChip());
  }

  // A tag naming no known part is no tag.
  std::string unknown = ChipFileBytes(FactoryChip(kAtmega328P));
  unknown.replace(0, 21, "KORVANE CHIP m329p 1\n");
  ChipState untouched = FactoryChip();
  const std::string error = ParseChipFile(unknown, &untouched).Text();
  EXPECT_EQ(error, "keine Zustandsdatei des simulierten Chips (33818 statt 8729 Bytes)");
}

// Installs the simulated chip as this part for one test.
class InstalledAs {
 public:
  explicit InstalledAs(const Part& part) {
    Options options;
    options.part = &part;
    Install(options);
  }
  ~InstalledAs() { Uninstall(); }
};

TEST_F(ChipFileTest, MissingFileIsAFactoryFreshChipOfTheInstalledPart) {
  const InstalledAs installed(kAtmega328P);
  ChipState loaded;
  ASSERT_EQ(LoadChipFile(Path("none.bin"), &loaded).Text(), "");
  EXPECT_EQ(loaded, FactoryChip(kAtmega328P));

  const std::string path = Path("new.bin");
  ASSERT_EQ(shared_.Begin(path, "sim").Text(), "");
  EXPECT_EQ(Chip().part, &kAtmega328P);
  Chip().fuseExtended = 0xFD;
  ASSERT_EQ(shared_.End().Text(), "");
  EXPECT_TRUE(StartsWith(Contents(path), "KORVANE CHIP m328p 1\n"));
  ASSERT_EQ(LoadChipFile(path, &loaded).Text(), "");
  EXPECT_EQ(loaded.fuseExtended, 0xFD);
}

// A chip taken for another part would answer with the wrong signature, or
// lose the memories its file has no room for.
TEST_F(ChipFileTest, SharedChipOfAnotherPartThanTheInstalledOneIsRefused) {
  struct Case {
    const Part* installed;
    const Part* inFile;
    const char* says;
  };
  const Case cases[] = {
      {&kAtmega8, &kAtmega328P,
       ": hält einen ATmega328P, simuliert wird ein ATmega8 (KORVANE_SIM_PART=m328p wählt den "
       "ATmega328P)"},
      {&kAtmega328P, &kAtmega8,
       ": hält einen ATmega8, simuliert wird ein ATmega328P (KORVANE_SIM_PART=m8 wählt den "
       "ATmega8)"},
      {&kAtmega48PA, &kAtmega48P,
       ": hält einen ATmega48P, simuliert wird ein ATmega48PA (KORVANE_SIM_PART=m48p wählt den "
       "ATmega48P)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const std::string path = Path(std::string(c.inFile->id) + ".bin");
    std::string error;
    ASSERT_EQ(SaveChipFile(path, FactoryChip(*c.inFile)).Text(), "");
    const std::string before = Contents(path);
    const InstalledAs installed(*c.installed);
    error = shared_.Begin(path, "sim").Text();
    EXPECT_EQ(error, path + c.says);
    EXPECT_EQ(Chip(), FactoryChip(*c.installed));
    EXPECT_EQ(Contents(path), before);
    FileLock lock;
    int64_t holder = 0;
    EXPECT_EQ(lock.TryAcquire(path + ".lock", &holder, &error), FileLock::Result::Taken) << error;
  }
}

TEST_F(ChipFileTest, SharedChipIsLoadedAndWrittenBack) {
  const std::string path = Path("shared.bin");
  ASSERT_EQ(SaveChipFile(path, Programmed(0x55)).Text(), "");

  ASSERT_EQ(shared_.Begin(path, "sim").Text(), "");
  EXPECT_EQ(Chip(), Programmed(0x55));
  Chip().flash[100] = 0x5A;
  ASSERT_EQ(shared_.End().Text(), "");
  EXPECT_EQ(shared_.SaveError(), "");

  ChipState loaded;
  ASSERT_EQ(LoadChipFile(path, &loaded).Text(), "");
  ChipState expected = Programmed(0x55);
  expected.flash[100] = 0x5A;
  EXPECT_EQ(loaded, expected);
}

TEST_F(ChipFileTest, SharedChipOverAForeignFileOrFolderTakesNoLock) {
  const std::string foreign = Path("foreign.bin");
  Write(foreign, "not a chip");
  const std::string folder = Path("folder.bin");
  fs::create_directory(folder);
  for (const std::string& path : {foreign, folder}) {
    SCOPED_TRACE(path);
    std::string error = shared_.Begin(path, "sim").Text();
    EXPECT_TRUE(StartsWith(error, path + ": keine ")) << error;

    FileLock lock;
    int64_t holder = 0;
    EXPECT_EQ(lock.TryAcquire(path + ".lock", &holder, &error), FileLock::Result::Taken) << error;
  }
}

// Root may write anywhere; the file's own mode still says no.
TEST_F(ChipFileTest, ReadOnlyStateFileIsRefusedAndStaysAsItWas) {
  const std::string path = Path("readonly.bin");
  std::string error;
  ASSERT_EQ(SaveChipFile(path, Programmed(0x21)).Text(), "");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  const std::string before = Contents(path);

  error = shared_.Begin(path, "sim").Text();
  EXPECT_EQ(error, path + ": schreibgeschützt");
  error.clear();
  error = SaveChipFile(path, FactoryChip()).Text();
  EXPECT_EQ(error, path + ": schreibgeschützt");

  EXPECT_EQ(Contents(path), before);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
  FileLock lock;
  int64_t holder = 0;
  EXPECT_EQ(lock.TryAcquire(path + ".lock", &holder, &error), FileLock::Result::Taken) << error;
}

TEST_F(ChipFileTest, SavingKeepsTheFilesPermissions) {
  const std::string path = Path("private.bin");
  ASSERT_EQ(SaveChipFile(path, Programmed(0x31)).Text(), "");
  // Neither what a new file gets nor what a careful writer would pick.
  const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(path, chosen);
  const fs::perms expected = fs::status(path).permissions();  // what this OS makes of it

  ASSERT_EQ(SaveChipFile(path, Programmed(0x32)).Text(), "");
  EXPECT_EQ(fs::status(path).permissions(), expected);
  ASSERT_EQ(shared_.Begin(path, "sim").Text(), "");
  Chip().flash[1] = 0x00;
  ASSERT_EQ(shared_.End().Text(), "");
  EXPECT_EQ(fs::status(path).permissions(), expected);
}

// Through a link, the lock and the replaced file are the ones the link
// names: a command through the link and one through the target exclude each
// other, and the link is still a link afterwards.
TEST_F(ChipFileTest, LinkedStateFileIsLockedAndReplacedWhereItPoints) {
  if (!CanMakeLinks(folder_)) GTEST_SKIP() << "no symbolic links here";
  fs::create_directories(Path("real/sub"));
  fs::create_directory_symlink(folder_.path() / "real", Path("folder-link"));
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it says
    std::string used;
    std::string target;
    bool targetExists;
  };
  const Case cases[] = {
      {"absolute", {{"a.bin", Path("real/a-target.bin")}}, "a.bin", "real/a-target.bin", true},
      {"relative, target not made yet",
       {{"b.bin", "real/sub/b-target.bin"}},
       "b.bin",
       "real/sub/b-target.bin",
       false},
      {"two links in a row",
       {{"c1.bin", "c2.bin"}, {"c2.bin", "real/c-target.bin"}},
       "c1.bin",
       "real/c-target.bin",
       false},
      {"through a linked folder", {}, "folder-link/d.bin", "real/d.bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Path(c.target);
    std::string error;
    if (c.targetExists) {
      ASSERT_EQ(SaveChipFile(target, Programmed(0x41)).Text(), "");
    }
    for (const auto& [link, points] : c.links) fs::create_symlink(points, Path(link));
    const std::string used = Path(c.used);

    {
      FileLock other;  // a command that came in through the target's own name
      int64_t holder = 0;
      ASSERT_EQ(other.TryAcquire(target + ".lock", &holder, &error), FileLock::Result::Taken);
      ChipWait once;
      once.seconds = 0;
      error = shared_.Begin(used, "sim", once).Text();
      EXPECT_NE(error.find(" belegt"), std::string::npos) << error;
    }
    ASSERT_EQ(shared_.Begin(used, "sim").Text(), "");
    {
      FileLock other;
      int64_t holder = 0;
      EXPECT_EQ(other.TryAcquire(target + ".lock", &holder, &error), FileLock::Result::Busy);
    }
    Chip().flash[7] = 0x77;
    ASSERT_EQ(shared_.End().Text(), "");
    ASSERT_EQ(SaveChipFile(used, Chip()).Text(), "");  // and once more without the lock

    for (const auto& [link, points] : c.links) {
      EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
      EXPECT_FALSE(fs::exists(fs::symlink_status(Path(link + ".lock")))) << link;
      EXPECT_FALSE(fs::exists(fs::symlink_status(Path(link + ".tmp")))) << link;
    }
    ChipState loaded;
    ASSERT_EQ(LoadChipFile(target, &loaded).Text(), "");
    EXPECT_EQ(loaded.flash[7], 0x77);
  }
}

// flock and LockFileEx both treat a second open of the file in the same
// process as another holder, which is what lets one process test the lock.
TEST_F(ChipFileTest, SecondHolderFindsTheLockBusyAndLearnsWhoHasIt) {
  const std::string path = Path("chip.bin.lock");
  std::string error;
  int64_t holder = -1;
  FileLock first;
  ASSERT_EQ(first.TryAcquire(path, &holder, &error), FileLock::Result::Taken) << error;
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(holder, 0);

  FileLock second;
  EXPECT_EQ(second.TryAcquire(path, &holder, &error), FileLock::Result::Busy);
  EXPECT_FALSE(second.Held());
  EXPECT_GT(holder, 0);
  EXPECT_EQ(std::to_string(holder) + "\n", Contents(path));

  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(Contents(path), "") << "a holder that has gone is not named";
  EXPECT_EQ(second.TryAcquire(path, &holder, &error), FileLock::Result::Taken) << error;
}

TEST_F(ChipFileTest, LockInAMissingFolderOrOnAFolderFailsWithThePath) {
  fs::create_directory(Path("folder.lock"));
  for (const std::string& path : {Path("no/such/folder/chip.bin.lock"), Path("folder.lock")}) {
    SCOPED_TRACE(path);
    std::string error;
    int64_t holder = 0;
    FileLock lock;
    EXPECT_EQ(lock.TryAcquire(path, &holder, &error), FileLock::Result::Failed);
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(StartsWith(error, path + ": ")) << error;
  }
}

// What a waiting command sees while another one holds the chip.
class SharedChipWait : public ChipFileTest {
 protected:
  void SetUp() override {
    path_ = Path("chip.bin");
    std::string error;
    ASSERT_EQ(other_.TryAcquire(path_ + ".lock", &otherPid_, &error), FileLock::Result::Taken);
    FileLock probe;  // learns the pid the lock file names
    ASSERT_EQ(probe.TryAcquire(path_ + ".lock", &otherPid_, &error), FileLock::Result::Busy);
    ASSERT_GT(otherPid_, 0);
    wait_.waiting = [this](const std::string& message) { messages_.push_back(message); };
    wait_.poll = [this] {
      ++polls_;
      if (polls_ == releaseAtPoll_) other_.Release();
    };
  }

  std::string Pid() const { return std::to_string(otherPid_); }

  std::string path_;
  FileLock other_;
  int64_t otherPid_ = 0;
  ChipWait wait_;
  std::vector<std::string> messages_;
  int polls_ = 0;
  int releaseAtPoll_ = -1;
};

TEST_F(SharedChipWait, GivesUpAfterItsTimeNamingTheHolder) {
  wait_.seconds = 0.3;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  error = shared_.Begin(path_, "sim", wait_).Text();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_EQ(error, path_ + ": von Prozess " + Pid() + " belegt, nach 0,3 s aufgegeben");
  EXPECT_EQ(messages_, std::vector<std::string>{"Der simulierte Chip wird von Prozess " + Pid() +
                                                " benutzt; warte bis zu 0,3 s …"});
  EXPECT_GE(seconds, 0.3);
  EXPECT_LT(seconds, 3.0);
  // Tries every 25 ms: about twelve in 0.3 s, however slow the machine. A
  // system whose sleeps end a little early (wine's) tries a few more times;
  // a loop that forgot to sleep would try thousands.
  EXPECT_GE(polls_, 3);
  EXPECT_LE(polls_, 30);
  EXPECT_TRUE(other_.Held());
}

TEST_F(SharedChipWait, ZeroSecondsIsOneTryAndNoWaitingMessage) {
  wait_.seconds = 0;
  std::string error = shared_.Begin(path_, "sim", wait_).Text();
  EXPECT_EQ(error, path_ + ": von Prozess " + Pid() + " belegt");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(polls_, 0);

  // A holder that has not written its pid yet is still a holder.
  fs::resize_file(path_ + ".lock", 0);
  error = shared_.Begin(path_, "sim", wait_).Text();
  EXPECT_EQ(error, path_ + ": von einem anderen Prozess belegt");
}

// The sentences built from a path, a pid, a list or sizes must read as
// English sentences, not German ones with English pieces.
TEST_F(SharedChipWait, AssembledMessagesComeOutWholeInEnglish) {
  struct English {
    English() { SetLanguage(Language::English); }
    ~English() { SetLanguage(Language::German); }
  } english;
  wait_.seconds = 0.05;
  const std::string busy = shared_.Begin(path_, "sim", wait_).Text();

  const std::string other = Path("m328p.bin");
  ASSERT_EQ(SaveChipFile(other, FactoryChip(kAtmega328P)).Text(), "");
  std::string wrongPart;
  {
    const InstalledAs installed(kAtmega8);
    wrongPart = shared_.Begin(other, "sim").Text();
  }

  std::string badFault;
  {
    const testing::ScopedVariable clock("KORVANE_SIM_CLOCK", std::nullopt);
    const testing::ScopedVariable fault("KORVANE_SIM_FAULT", "unplugd");
    Options options;
    badFault = OptionsFromEnvironment(&options).Text();
  }

  std::string cut;
  ChipState chip;
  cut = ParseChipFile("", &chip).Text();

  const std::pair<std::string, std::string> cases[] = {
      {busy, path_ + ": in use by process " + Pid() + ", gave up after 0.05 s"},
      {messages_.empty() ? "" : messages_.front(),
       "The simulated chip is in use by process " + Pid() + "; waiting up to 0.05 s …"},
      {wrongPart, other + ": holds an ATmega328P, but an ATmega8 is simulated "
                          "(KORVANE_SIM_PART=m328p selects the ATmega328P)"},
      {badFault,
       "KORVANE_SIM_FAULT=unplugd: expected unplugged, nosupply, failing-writes, "
       "failing-erase, other-signature, miso-high, miso-low, weak-byte, "
       "pulled-mid-page, stays-busy, weak-eeprom-byte, failing-lock or flipped-fuse-bit"},
      {cut, "not a state file of the simulated chip (0 instead of 8729 bytes)"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST_F(SharedChipWait, TakesTheChipOnceTheHolderLetsGo) {
  ASSERT_EQ(SaveChipFile(path_, Programmed(0x71)).Text(), "");
  releaseAtPoll_ = 3;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(shared_.Begin(path_, "sim", wait_).Text(), "");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(polls_, 3);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(Chip(), Programmed(0x71));
}

// The chip file follows the chip while a command runs, not only at its end.
class SharedChipSaving : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    path_ = folder_.Path("chip.bin");
    ChipState old = Programmed(0x13);
    old.flash.fill(0x00);
    ASSERT_EQ(SaveChipFile(path_, old).Text(), "");
    ASSERT_EQ(shared_.Begin(path_, "sim").Text(), "");
    ASSERT_TRUE(EnterProgramming());
  }
  void TearDown() override {
    static_cast<void>(shared_.End());
    SimTest::TearDown();
  }

  ChipState OnDisk() const {
    ChipState chip;
    EXPECT_EQ(LoadChipFile(path_, &chip).Text(), "");
    return chip;
  }

  TempFolder folder_;
  std::string path_;
  SharedChip shared_;
};

TEST_F(SharedChipSaving, EveryChangeToTheMemoriesIsInTheFileAtOnce) {
  ChipErase();
  EXPECT_EQ(OnDisk(), Chip());
  EXPECT_EQ(OnDisk().flash[0], 0xFF);
  EXPECT_EQ(OnDisk().lockBits, 0xFF);

  LoadWholePage(0x1234);
  EXPECT_EQ(OnDisk().flash[3 * 64], 0xFF) << "the page buffer is not flash";
  WritePage(3 * 32);
  EXPECT_EQ(OnDisk().flash[3 * 64], 0x34);

  struct Case {
    const char* what;
    Bytes instruction;
    double waitMs;
  };
  const Case cases[] = {
      {"EEPROM", {0xC0, 0x00, 0x09, 0x5A}, 10},
      {"fuse low", {0xAC, 0xA0, 0x00, 0xE4}, 5},
      {"fuse high", {0xAC, 0xA8, 0x00, 0xC9}, 5},
      {"lock bits", {0xAC, 0xE0, 0x00, 0xFE}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChipState before = Chip();
    Send(c.instruction);
    port.ClockDelay(c.waitMs);
    ASSERT_NE(Chip(), before);
    EXPECT_EQ(OnDisk(), Chip());
  }
  EXPECT_EQ(shared_.SaveError(), "");
}

TEST_F(SharedChipSaving, FirstFailedSaveIsKeptAndEndsTheCommandInFailure) {
  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::remove);
  ChipErase();
  const std::string first = path_ + ": schreibgeschützt";
  EXPECT_EQ(shared_.SaveError(), first);

  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
  fs::remove(path_);
  fs::create_directory(path_);  // fails differently from now on
  LoadWholePage(0x0000);
  WritePage(0);
  EXPECT_EQ(shared_.SaveError(), first);

  fs::remove(path_);
  const std::string error = shared_.End().Text();
  EXPECT_EQ(error, first);
  // The last save worked, and the file holds what the chip holds.
  EXPECT_EQ(OnDisk(), Chip());
}

// The simulator's variables set for one test, and afterwards back to what
// they were.
class SimOptionsFromEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      Set(name, std::nullopt);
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
  static constexpr const char* kNames[] = {"KORVANE_SIM_CLOCK", "KORVANE_SIM_FAULT",
                                           "KORVANE_SIM_PART", "KORVANE_SIM_TARGET",
                                           "KORVANE_SIM_CRYSTAL_HZ"};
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
      {"virtual", "miso-high", true, Fault::MisoStuckHigh},
      {"virtual", "miso-low", true, Fault::MisoStuckLow},
      {"virtual", "weak-byte", true, Fault::WeakFlashByte},
      {"virtual", "pulled-mid-page", true, Fault::PulledMidPage},
      {"virtual", "stays-busy", true, Fault::StaysBusy},
      {"virtual", "weak-eeprom-byte", true, Fault::WeakEepromByte},
      {"virtual", "failing-lock", true, Fault::FailingLockWrites},
      {"virtual", "flipped-fuse-bit", true, Fault::FlippedFuseBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock.value_or("(unset)") + " / " + c.fault.value_or("(unset)"));
    Set("KORVANE_SIM_CLOCK", c.clock);
    Set("KORVANE_SIM_FAULT", c.fault);
    Options options;
    ASSERT_EQ(OptionsFromEnvironment(&options).Text(), "");
    EXPECT_EQ(options.virtualClock, c.virtualClock);
    EXPECT_EQ(options.fault, c.expected);
    // Front ends run for long; a record of every instruction would only grow.
    EXPECT_FALSE(options.recordEvents);
    // The other part answers with a signature that is not the ATmega8's.
    EXPECT_NE(options.signature, (std::array<uint8_t, 3>{0x1E, 0x93, 0x07}));
    EXPECT_EQ(FindPartBySignature(options.signature), nullptr) << "nor any other known part's";
    EXPECT_EQ(options.part, &kAtmega8);
  }
}

TEST_F(SimOptionsFromEnvironment, UnknownValuesAreRefusedWithTheValidOnes) {
  const std::string faults =
      "unplugged, nosupply, failing-writes, failing-erase, other-signature, miso-high, "
      "miso-low, weak-byte, pulled-mid-page, stays-busy, weak-eeprom-byte, failing-lock oder "
      "flipped-fuse-bit";
  struct Case {
    std::optional<std::string> clock, fault;
    std::string error;
  };
  const Case cases[] = {
      {"virtual", "unplugd", "KORVANE_SIM_FAULT=unplugd: erwartet " + faults},
      {std::nullopt, "Unplugged", "KORVANE_SIM_FAULT=Unplugged: erwartet " + faults},
      {"Virtual", std::nullopt, "KORVANE_SIM_CLOCK=Virtual: erwartet virtual oder real"},
      {"fast", "unplugged", "KORVANE_SIM_CLOCK=fast: erwartet virtual oder real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Set("KORVANE_SIM_CLOCK", c.clock);
    Set("KORVANE_SIM_FAULT", c.fault);
    Options options;
    options.fault = Fault::NoSupply;
    const std::string error = OptionsFromEnvironment(&options).Text();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(options.fault, Fault::NoSupply) << "options left as they were";
  }
}

TEST_F(SimOptionsFromEnvironment, PartIsChosenByIdOrNameInAnyCase) {
  struct Case {
    std::optional<std::string> value;
    const Part* part;
  };
  const Case cases[] = {
      {std::nullopt, &kAtmega8},    {"", &kAtmega8},          {"m8", &kAtmega8},
      {"m328p", &kAtmega328P},      {"M328P", &kAtmega328P},  {"ATmega328P", &kAtmega328P},
      {"atmega328p", &kAtmega328P}, {"m328", &kAtmega328},    {"m48pa", &kAtmega48PA},
      {"ATMEGA16", &kAtmega16},     {"atmega32", &kAtmega32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    Set("KORVANE_SIM_PART", c.value);
    Options options;
    ASSERT_EQ(OptionsFromEnvironment(&options).Text(), "");
    EXPECT_EQ(options.part, c.part);
  }

  const std::string ids =
      "m8, m48, m88, m168, m48p, m88p, m168p, m48pa, m88pa, m168pa, m328, m328p, m16 oder m32";
  for (const std::string value : {"m2560", "atmega", "328p", " m328p", "ATmega328P ", "m8a"}) {
    SCOPED_TRACE(value);
    Set("KORVANE_SIM_PART", value);
    Options options;
    options.part = &kAtmega16;
    const std::string error = OptionsFromEnvironment(&options).Text();
    EXPECT_EQ(error, "KORVANE_SIM_PART=" + value + ": erwartet " + ids);
    EXPECT_EQ(options.part, &kAtmega16) << "options left as they were";
  }
}

TEST_F(SimOptionsFromEnvironment, TargetAndCrystalFollowTheirVariables) {
  struct Case {
    std::optional<std::string> target, crystal;
    TargetProgram program;
    uint32_t hz;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, TargetProgram::Firmware, 8'000'000},  // people run their flash
      {"firmware", "1", TargetProgram::Firmware, 1},
      {"echo", "16000000", TargetProgram::Echo, 16'000'000},
      {"", "20000000", TargetProgram::Firmware, 20'000'000},
      {std::nullopt, "3686400", TargetProgram::Firmware, 3'686'400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.value_or("(unset)") + " / " + c.crystal.value_or("(unset)"));
    Set("KORVANE_SIM_TARGET", c.target);
    Set("KORVANE_SIM_CRYSTAL_HZ", c.crystal);
    Options options;
    ASSERT_EQ(OptionsFromEnvironment(&options).Text(), "");
    EXPECT_EQ(options.target, c.program);
    EXPECT_EQ(options.externalClockHz, c.hz);
  }

  const std::string range = ": erwartet eine Frequenz in Hz von 1 bis 20000000";
  struct Bad {
    std::optional<std::string> target, crystal;
    std::string error;
  };
  const Bad bad[] = {
      {"Firmware", std::nullopt, "KORVANE_SIM_TARGET=Firmware: erwartet firmware oder echo"},
      {"avr", "8000000", "KORVANE_SIM_TARGET=avr: erwartet firmware oder echo"},
      {std::nullopt, "0", "KORVANE_SIM_CRYSTAL_HZ=0" + range},
      {std::nullopt, "20000001", "KORVANE_SIM_CRYSTAL_HZ=20000001" + range},
      {std::nullopt, "8 MHz", "KORVANE_SIM_CRYSTAL_HZ=8 MHz" + range},
      {std::nullopt, "-8000000", "KORVANE_SIM_CRYSTAL_HZ=-8000000" + range},
      {std::nullopt, "99999999999999999999", "KORVANE_SIM_CRYSTAL_HZ=99999999999999999999" + range},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.error);
    Set("KORVANE_SIM_TARGET", c.target);
    Set("KORVANE_SIM_CRYSTAL_HZ", c.crystal);
    Options options;
    options.externalClockHz = 7;
    const std::string error = OptionsFromEnvironment(&options).Text();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(options.externalClockHz, 7u) << "options left as they were";
  }
}

}  // namespace
}  // namespace korvane::sim
