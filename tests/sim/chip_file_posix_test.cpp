// SPDX-License-Identifier: GPL-3.0-or-later
// The state file against what only POSIX offers: devices and FIFOs where
// the file should be, and a second process that holds the chip, stops, or is
// killed halfway through a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "serial/serial.h"
#include "sim/chip_file.h"
#include "sim/file_lock.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"
#include "tests/sim/temp_folder.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;

// A forked copy of this process that runs `body`, reports how that went on
// a pipe, and then stays until it is killed.
class Child {
 public:
  explicit Child(const std::function<bool()>& body) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      const char report = body() ? 'y' : 'n';
      [[maybe_unused]] const ssize_t n = ::write(ends[1], &report, 1);
      for (;;) ::pause();
    }
    ::close(ends[1]);
    report_ = ends[0];
  }
  ~Child() {
    Kill();
    if (report_ >= 0) ::close(report_);
  }

  pid_t pid() const { return pid_; }

  // What the body said: 'y', 'n', or 0 when nothing came within ten seconds.
  char Report() {
    pollfd ready{report_, POLLIN, 0};
    char report = 0;
    if (::poll(&ready, 1, 10'000) != 1 || ::read(report_, &report, 1) != 1) return 0;
    return report;
  }

  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

class ChipFilePosix : public ::testing::Test {
 protected:
  TempFolder folder_;
  SharedChip shared_;  // ends before the folder goes
};

// Reading /dev/zero once grew the process by gigabytes, and a FIFO without
// a writer kept the command waiting for ever.
TEST_F(ChipFilePosix, DevicesFifosAndLinksToThemAreRefusedWithoutWaiting) {
  const std::string fifo = folder_.Path("fifo.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string linkToZero = folder_.Path("zero-link.bin");
  fs::create_symlink("/dev/zero", linkToZero);
  for (const std::string& path : {std::string("/dev/zero"), fifo, linkToZero}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    ChipState chip = FactoryChip();
    chip.fuseLow = 0x12;
    EXPECT_EQ(LoadChipFile(path, &chip).Text(), path + ": keine reguläre Datei");
    EXPECT_EQ(chip.fuseLow, 0x12);

    EXPECT_EQ(shared_.Begin(path, "sim").Text(), path + ": keine reguläre Datei");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  EXPECT_FALSE(fs::exists(fifo + ".lock")) << "refused before the lock was made";
}

TEST_F(ChipFilePosix, FifoWhereTheLockFileGoesIsRefused) {
  const std::string path = folder_.Path("chip.bin");
  ASSERT_EQ(::mkfifo((path + ".lock").c_str(), 0644), 0);
  EXPECT_EQ(shared_.Begin(path, "sim").Text(), path + ".lock: keine reguläre Datei");
}

// What a command sees of another one that holds the chip, also when that
// one was stopped with Ctrl-Z and will not let go by itself.
TEST_F(ChipFilePosix, ChipHeldByAnotherProcessIsReportedWithItsPid) {
  const std::string path = folder_.Path("chip.bin");
  SharedChip held;  // the child's, which it keeps until it is killed
  Child holder([&] { return held.Begin(path, "sim").ok(); });
  ASSERT_EQ(holder.Report(), 'y');
  ASSERT_EQ(::kill(holder.pid(), SIGSTOP), 0);
  const std::string pid = std::to_string(holder.pid());

  ChipWait wait;
  wait.seconds = 0.2;
  std::vector<std::string> messages;
  wait.waiting = [&](const std::string& message) { messages.push_back(message); };
  std::string error = shared_.Begin(path, "sim", wait).Text();
  EXPECT_EQ(error, path + ": von Prozess " + pid + " belegt, nach 0,2 s aufgegeben");
  EXPECT_EQ(messages, std::vector<std::string>{"Der simulierte Chip wird von Prozess " + pid +
                                               " benutzt; warte bis zu 0,2 s …"});

  FileLock probe;
  int64_t seen = 0;
  EXPECT_EQ(probe.TryAcquire(path + ".lock", &seen, &error), FileLock::Result::Busy);
  EXPECT_EQ(seen, holder.pid());

  // Killed, it holds nothing any more.
  holder.Kill();
  wait.seconds = 0;
  EXPECT_EQ(shared_.Begin(path, "sim", wait).Text(), "");
}

// A command killed halfway through writing leaves the chip file as the chip
// would be: erased, with the pages written so far and nothing of the page
// that was still in the buffer.
class KilledWriter : public SimTest {
 protected:
  TempFolder folder_;
  SharedChip shared_;
};

TEST_F(KilledWriter, LeavesAnErasedChipWithExactlyThePagesWrittenSoFar) {
  const std::string path = folder_.Path("chip.bin");
  ChipState old = FactoryChip();
  old.flash.fill(0x00);
  old.eeprom.fill(0x00);
  old.fuseLow = 0xE4;
  ASSERT_EQ(SaveChipFile(path, old).Text(), "");
  const auto word = [](int page, int i) { return static_cast<uint16_t>(0x0101 * (page + 1) + i); };
  constexpr int kWritten = 5;

  Child writer([&] {
    if (!shared_.Begin(path, "sim") || !EnterProgramming()) return false;
    ChipErase();
    for (int page = 0; page < kWritten; ++page) {
      for (int i = 0; i < 32; ++i) LoadWord(i, word(page, i));
      WritePage(page * 32);
    }
    for (int i = 0; i < 16; ++i) LoadWord(i, 0x0000);  // half of the next page
    return true;
  });
  ASSERT_EQ(writer.Report(), 'y');
  writer.Kill();

  ChipState left;
  ASSERT_EQ(LoadChipFile(path, &left).Text(), "");
  for (int page = 0; page < 128; ++page) {
    for (int i = 0; i < 32; ++i) {
      const uint16_t expected = page < kWritten ? word(page, i) : 0xFFFF;
      const int at = page * 64 + i * 2;
      ASSERT_EQ(left.flash[at] | left.flash[at + 1] << 8, expected) << "page " << page;
    }
  }
  EXPECT_EQ(left.eeprom[0], 0xFF);
  EXPECT_EQ(left.fuseLow, 0xE4);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // The lock went with the process.
  ChipWait once;
  once.seconds = 0;
  EXPECT_EQ(shared_.Begin(path, "sim", once).Text(), "");
  EXPECT_EQ(shared_.End().Text(), "");
}

}  // namespace
}  // namespace korvane::sim
