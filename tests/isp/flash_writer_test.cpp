// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/flash_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/messages.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using testing::Data;
using testing::HexFile;
using testing::kEnd;
using testing::Pattern;

// Everything the writer reported, in order.
struct Seen {
  std::vector<std::string> status;
  std::vector<int> maximum;
  std::vector<int> position;
  int eventRuns = 0;

  IspReport Report() {
    IspReport r;
    r.status = [this](const std::string& s) { status.push_back(s); };
    r.progressMaximum = [this](int v) { maximum.push_back(v); };
    r.progressPosition = [this](int v) { position.push_back(v); };
    r.processEvents = [this] { ++eventRuns; };
    return r;
  }
};

// The image a test writes is its own, as the window's or the command's is.
class ImageOwner : public testing::SimTarget {
 protected:
  void Load(const std::string& text) { Take(HexLoadText(text)); }
  void Take(const HexLoad& load) {
    ASSERT_TRUE(load.ok) << load.error;
    image_ = *load.image;
  }

  FlashImage image_;
};

class FlashWriter : public ImageOwner {
 protected:
  // Word addresses of the Write Program Memory Page instructions the chip saw.
  static std::vector<int> PageWriteAddresses() {
    std::vector<int> out;
    for (const auto& i : Instructions())
      if (i[0] == 0x4C) out.push_back(i[1] << 8 | i[2]);
    return out;
  }
};

TEST_F(FlashWriter, writesThePagesUpToTheHighestAddress) {
  struct Case { int highest; int pages; };
  for (const Case c : {Case{0, 1}, Case{63, 1}, Case{64, 2}, Case{65, 2}, Case{2047, 32},
                       Case{8191, 128}}) {
    Start(sim::Options{});
    const std::string first = c.highest == 0 ? "" : Data(0, {0x12}) + "\n";
    Load(first + Data(c.highest, {0x34}) + "\n" + kEnd + "\n");
    ASSERT_EQ(image_.HighestAddress(), c.highest);
    Seen seen;
    const FlashResult result = FlashWrite(job, image_, seen.Report());

    EXPECT_EQ(result.outcome, FlashOutcome::Written) << "highest " << c.highest;
    EXPECT_EQ(result.pages, c.pages);
    EXPECT_EQ(seen.maximum, std::vector<int>{c.pages});
    std::vector<int> expected;
    for (int p = 0; p < c.pages; ++p) expected.push_back(32 * p);
    EXPECT_EQ(PageWriteAddresses(), expected) << "highest " << c.highest;
    EXPECT_EQ(sim::Chip().flash[c.highest], 0x34);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

TEST_F(FlashWriter, pageEightCarriesWordAddress256) {
  Load(Data(8 * 64, {0xAB}) + "\n" + kEnd + "\n");
  FlashWrite(job, image_, IspReport{});
  bool found = false;
  for (const auto& i : Instructions())
    found |= i == std::array<uint8_t, 4>{0x4C, 0x01, 0x00, 0x00};
  EXPECT_TRUE(found);
}

TEST_F(FlashWriter, landsAToolchainFileByteForByteAndReportsOk) {
  Take(HexLoadFile(KORVANE_FIXTURES "/toolchain_7k.hex"));
  std::ifstream bin(KORVANE_FIXTURES "/toolchain_7k.bin", std::ios::binary);
  const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(bin)), {});
  ASSERT_GT(expected.size(), 6000u);

  Seen seen;
  const FlashResult result = FlashWrite(job, image_, seen.Report());

  EXPECT_EQ(result.outcome, FlashOutcome::Written);
  EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "   ok"}));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sim::Chip().flash.begin()));
  EXPECT_EQ(sim::Count().violations, 0u);
  EXPECT_EQ(sim::Count().unknownInstructions, 0u);
  // Events let through before the reset pulse and before erasing.
  EXPECT_EQ(seen.eventRuns, 2);
  // The target runs again afterwards.
  ASSERT_FALSE(sim::Events().empty());
  EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
}

TEST_F(FlashWriter, progressClimbsForWritingThenForVerifyingThenReturnsToZero) {
  Load(HexFile(Pattern(3 * 64)));
  Seen seen;
  FlashWrite(job, image_, seen.Report());
  EXPECT_EQ(seen.position, (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0}));
}

TEST_F(FlashWriter, keepsTheChipsWaitsBetweenInstructions) {
  Load(HexFile(Pattern(4 * 64)));
  FlashWrite(job, image_, IspReport{});
  EXPECT_EQ(sim::Count().violations, 0u);
  // Each page write is followed by at least the 10 ms the command allows it,
  // and the first page load comes after the erase, its 10 ms and the 100 ms pause.
  const auto& events = sim::Events();
  for (size_t k = 0; k + 1 < events.size(); ++k) {
    if (events[k].kind != sim::Event::Instruction) continue;
    const uint8_t op = events[k].bytes[0];
    const int64_t gap = events[k + 1].atNs - events[k].atNs;
    if (op == 0x4C) {
      EXPECT_GE(gap, 10'000'000) << "after page write " << k;
    }
    if (op == 0xAC && events[k].bytes[1] == 0x80) {
      EXPECT_GE(gap, 110'000'000);
    }
  }
}

TEST_F(FlashWriter, unpluggedAdapterFailsAfterTheResetPulseAndTheReleaseWithoutErasing) {
  sim::Options options;
  options.fault = sim::Fault::Unplugged;
  Start(options);
  sim::Chip().flash.fill(0x5A);
  Load(HexFile(Pattern(64)));
  Seen seen;
  const int64_t start = sim::NowNs();

  const FlashResult result = FlashWrite(job, image_, seen.Report());

  const double ms = static_cast<double>(sim::NowNs() - start) / 1e6;
  EXPECT_EQ(result.outcome, FlashOutcome::NoAnswer);
  EXPECT_EQ(seen.status, std::vector<std::string>{"  Fehler"});
  EXPECT_GE(ms, 750.0);
  EXPECT_LT(ms, 760.0);
  EXPECT_EQ(sim::Chip().flash[0], 0x5A);
  EXPECT_EQ(sim::Chip().flash[8191], 0x5A);
  EXPECT_EQ(seen.position, std::vector<int>{0});
}

TEST_F(FlashWriter, chipThatFailsPageWritesEndsInFehlerNeverOk) {
  sim::Options options;
  options.fault = sim::Fault::FailingPageWrites;
  Start(options);
  Load(HexFile(Pattern(128), 0x1A40));
  Seen seen;

  const FlashResult result = FlashWrite(job, image_, seen.Report());

  EXPECT_EQ(result.outcome, FlashOutcome::VerifyFailed);
  EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
  EXPECT_EQ(result.badAddress, 0x1A40);
  EXPECT_EQ(result.expected, Pattern(128)[0]);
  EXPECT_EQ(result.actual, 0xFF);
  EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
}

TEST_F(FlashWriter, anotherChipIsNeitherErasedNorWritten) {
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    sim::Chip().flash.fill(0x5A);
    Load(HexFile(Pattern(64)));
    Seen seen;

    const FlashResult result = FlashWrite(job, image_, seen.Report());

    EXPECT_EQ(result.outcome, FlashOutcome::WrongChip);
    EXPECT_EQ(result.signature, signature);
    EXPECT_EQ(result.chip.check, PartCheck::Unknown);
    EXPECT_EQ(FlashFailureText(result),
              "Signatur " + SignatureText(signature) +
                  ": kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts gelöscht "
                  "oder geschrieben");
    EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
    for (const auto& i : Instructions()) EXPECT_TRUE(i[0] == 0xAC || i[0] == 0x30) << int(i[0]);
    EXPECT_EQ(Instructions().size(), 4u);  // Programming Enable, then the signature
    EXPECT_EQ(sim::Chip().flash[0], 0x5A);
    ASSERT_FALSE(sim::Events().empty());
    EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
  }
}

TEST_F(FlashWriter, eraseThatDidNotTakeIsFoundWhereTheImageLeavesPagesErased) {
  // Old contents in one byte of a page the verify does not read, each time
  // where the check looks: the first word of the page beside the image, of
  // one of those spread over the flash, of the last.
  for (const int old : {64, 65, 96 * 64, 127 * 64 + 1}) {
    sim::Options options;
    options.fault = sim::Fault::FailingChipErase;
    Start(options);
    sim::Chip().flash.fill(0xFF);
    sim::Chip().flash[old] = 0x0C;
    Load(HexFile(Pattern(40)));
    Seen seen;

    const FlashResult result = FlashWrite(job, image_, seen.Report());

    EXPECT_EQ(result.outcome, FlashOutcome::EraseFailed) << old;
    EXPECT_EQ(result.badAddress, old);
    EXPECT_EQ(result.expected, 0xFF);
    EXPECT_EQ(result.actual, 0x0C);
    EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
  }
}

TEST_F(FlashWriter, chipThatStopsAnsweringPartwayIsNotCalledABadWrite) {
  // Zeros read back after the cable came out would look like a failed
  // erase or a failed page; the writer asks the chip who it is again.
  struct Case {
    const Part* part;
    sim::Fault fault;
  };
  // A polled part that stays busy says so itself (see the Busy test).
  for (const Case c :
       {Case{&kAtmega8, sim::Fault::PulledMidPage}, Case{&kAtmega8, sim::Fault::StaysBusy},
        Case{&kAtmega328P, sim::Fault::PulledMidPage}}) {
    const sim::Fault fault = c.fault;
    sim::Options options;
    options.part = c.part;
    options.fault = fault;
    Start(options);
    Load(HexFile(Pattern(4 * 64)));
    Seen seen;

    const FlashResult result = FlashWrite(job, image_, seen.Report());

    EXPECT_EQ(result.outcome, FlashOutcome::LostContact) << static_cast<int>(fault);
    EXPECT_NE(result.signature, c.part->signature);
    EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
  }
}

TEST_F(FlashWriter, stopBetweenPagesLeavesTheChipAsAStoppedWriteDoes) {
  using Point = FlashResult::StopPoint;
  struct Case { int stopAt; Point point; int pagesDone; int written; const char* says; };
  // Asked once before the erase, then before each of four pages written and
  // before each run of checks (two of these pages each).
  for (const Case c :
       {Case{0, Point::BeforeErase, 0, 0, "Abgebrochen vor dem Löschen: der Chip ist unverändert"},
        Case{4, Point::Writing, 3, 3, "Abgebrochen nach 3 von 4 Seiten: der Chip ist gelöscht"},
        Case{6, Point::Checking, 2, 4,
             "Abgebrochen beim Prüfen: alle 4 Seiten geschrieben, aber nur 2 geprüft"}}) {
    Start(sim::Options{});
    sim::Chip().flash.fill(0x5A);
    Load(HexFile(Pattern(4 * 64)));
    Seen seen;
    IspReport report = seen.Report();
    int asked = 0;
    report.stopRequested = [&] { return asked++ == c.stopAt; };

    const FlashResult result = FlashWrite(job, image_, report);

    EXPECT_EQ(result.outcome, FlashOutcome::Stopped);
    EXPECT_EQ(result.stoppedAt, c.point);
    EXPECT_EQ(result.pagesDone, c.pagesDone);
    EXPECT_EQ(FlashFailureText(result).rfind(c.says, 0), 0u) << FlashFailureText(result);
    EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
    EXPECT_EQ(PageWriteAddresses().size(), static_cast<size_t>(c.written));
    EXPECT_TRUE(std::equal(image_.Data().begin(), image_.Data().begin() + c.written * 64,
                           sim::Chip().flash.begin()));
    // Erased once the erase has begun: never the old 0x5A beside new pages.
    EXPECT_EQ(sim::Chip().flash[c.written * 64], c.point == Point::BeforeErase ? 0x5A : 0xFF);
    EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
  }
}

TEST_F(FlashWriter, sparseImageIsVerifiedWhereItHoldsData) {
  // 70 bytes at 0x1E00: pages 120 and 121. The window still writes every
  // page up to them, in order; only those two are read back whole.
  Load(HexFile(Pattern(70), 0x1E00));
  Seen seen;

  const FlashResult result = FlashWrite(job, image_, seen.Report());

  EXPECT_EQ(result.outcome, FlashOutcome::Written);
  EXPECT_EQ(result.pages, 122);
  EXPECT_EQ(PageWriteAddresses().size(), 122u);
  std::vector<int> wholePages(128);
  size_t reads = 0;
  for (const auto& i : Instructions()) {
    if (i[0] != 0x20 && i[0] != 0x28) continue;
    ++reads;
    ++wholePages[((i[1] << 8 | i[2]) * 2) / 64];
  }
  EXPECT_EQ(wholePages[120], 64);
  EXPECT_EQ(wholePages[121], 64);
  // Of the other pages only the first word, where an erase that did not take
  // would show, and only of some: 119 and 122 beside the image, every 16th
  // from 0 to 112 and the last.
  EXPECT_EQ(reads, 2 * 64 + 11 * 2u);  // was every page, 122 * 64
  for (const int page : {119, 122, 0, 16, 32, 48, 64, 80, 96, 112, 127})
    EXPECT_EQ(wholePages[page], 2) << page;
  EXPECT_EQ(seen.position.back(), 0);
  EXPECT_TRUE(std::equal(image_.Data().begin() + 0x1E00, image_.Data().begin() + 0x1E00 + 70,
                         sim::Chip().flash.begin() + 0x1E00));
}

// Each part's whole flash, in its own page size; the chip checks the page
// addresses and the waits.
TEST_F(FlashWriter, aFullImageLandsInEachPart) {
  for (const Part* part :
       {&kAtmega8, &kAtmega88, &kAtmega168, &kAtmega328P, &kAtmega16, &kAtmega32}) {
    SCOPED_TRACE(std::string(part->name));
    StartPart(*part);
    const std::vector<uint8_t> image = Pattern(part->flashBytes, part->signature[2]);
    Load(HexFile(image));
    job.pageWords = 32;

    const int64_t start = sim::NowNs();
    const FlashResult result = FlashWrite(job, image_, IspReport{}, kFastTiming);
    RecordProperty(std::string(part->id) + "_write_ms",
                   std::to_string((sim::NowNs() - start) / 1'000'000));

    ASSERT_EQ(result.outcome, FlashOutcome::Written) << FlashFailureText(result);
    const int pageBytes = 2 * part->flashPageWords;
    EXPECT_EQ(job.pageWords, part->flashPageWords);
    EXPECT_EQ(result.pageBytes, pageBytes);
    EXPECT_EQ(result.pages, static_cast<int>(part->flashBytes) / pageBytes);
    std::vector<int> expected;
    for (int p = 0; p < result.pages; ++p) expected.push_back(p * part->flashPageWords);
    EXPECT_EQ(PageWriteAddresses(), expected);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sim::Chip().flash.begin()));
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
    EXPECT_EQ(sim::Count().unknownInstructions, 0u);
  }
}

// What a part's flash cannot hold would wrap onto its start inside the chip.
TEST_F(FlashWriter, anImageLargerThanThePartStopsBeforeTheErase) {
  struct Case {
    const Part* part;
    int highest;
    const char* text;
  };
  for (const Case c :
       {Case{&kAtmega8, 0x2000,
             "Das Abbild reicht bis Adresse 0x2000, der ATmega8 hat 8192 Bytes Flash; nichts "
             "gelöscht oder geschrieben"},
        Case{&kAtmega48, 0x1000,
             "Das Abbild reicht bis Adresse 0x1000, der ATmega48 hat 4096 Bytes Flash; nichts "
             "gelöscht oder geschrieben"},
        Case{&kAtmega168, 0x7FFF,
             "Das Abbild reicht bis Adresse 0x7FFF, der ATmega168 hat 16384 Bytes Flash; nichts "
             "gelöscht oder geschrieben"},
        Case{&kAtmega16, 0x4000,
             "Das Abbild reicht bis Adresse 0x4000, der ATmega16 hat 16384 Bytes Flash; nichts "
             "gelöscht oder geschrieben"}}) {
    SCOPED_TRACE(std::string(c.part->name));
    StartPart(*c.part);
    sim::Chip().flash.fill(0x5A);
    Load(Data(0, {0x01}) + "\n" + Data(c.highest, {0x02}) + "\n" + kEnd + "\n");
    Seen seen;

    const FlashResult result = FlashWrite(job, image_, seen.Report());

    EXPECT_EQ(result.outcome, FlashOutcome::TooLarge);
    EXPECT_EQ(result.highestAddress, c.highest);
    EXPECT_EQ(FlashFailureText(result), c.text);
    EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
    for (const auto& i : Instructions()) EXPECT_TRUE(i[0] == 0xAC || i[0] == 0x30) << int(i[0]);
    EXPECT_EQ(Instructions().size(), 4u);  // Programming Enable, then the signature
    EXPECT_EQ(sim::Chip().flash[0], 0x5A);
    EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
  }
}

TEST_F(FlashWriter, theFixtureBeyondTheAtmega8sFlashIsRefusedForItAndTakenByALargerPart) {
  Take(HexLoadFile(KORVANE_FIXTURES "/outside_flash.hex"));
  EXPECT_EQ(FlashWrite(job, image_, IspReport{}).outcome, FlashOutcome::TooLarge);
  StartPart(kAtmega168);
  EXPECT_EQ(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
  EXPECT_EQ(sim::Chip().flash[0x2007], 0xC0);
}

TEST_F(FlashWriter, aPartOtherThanTheOneAskedForIsNeitherErasedNorWritten) {
  struct Case {
    const Part* chip;
    const Part* asked;
    const char* text;
  };
  for (const Case c :
       {Case{&kAtmega8, &kAtmega328P,
             "Signatur 1E 93 07: ein ATmega8, verlangt war ein ATmega328P; nichts gelöscht oder "
             "geschrieben"},
        Case{&kAtmega328P, &kAtmega8,
             "Signatur 1E 95 0F: ein ATmega328P, verlangt war ein ATmega8; nichts gelöscht oder "
             "geschrieben"}}) {
    StartPart(*c.chip);
    job.expectedPart = c.asked;
    sim::Chip().flash.fill(0x5A);
    Load(HexFile(Pattern(64)));

    const FlashResult result = FlashWrite(job, image_, IspReport{});

    EXPECT_EQ(result.outcome, FlashOutcome::WrongChip);
    EXPECT_EQ(result.chip.check, PartCheck::NotExpected);
    EXPECT_EQ(FlashFailureText(result), c.text);
    EXPECT_EQ(Instructions().size(), 4u);
    EXPECT_EQ(sim::Chip().flash[0], 0x5A);
  }
}

// The time from each page write to the next instruction that is not a poll.
std::vector<double> PageMs() {
  std::vector<double> out;
  const auto& events = sim::Events();
  for (size_t k = 0; k < events.size(); ++k) {
    if (events[k].kind != sim::Event::Instruction || events[k].bytes[0] != 0x4C) continue;
    size_t next = k + 1;
    while (next < events.size() &&
           (events[next].kind != sim::Event::Instruction || events[next].bytes[0] == 0xF0))
      ++next;
    if (next < events.size())
      out.push_back(static_cast<double>(events[next].atNs - events[k].atNs) / 1e6);
  }
  return out;
}

size_t Polls() {
  size_t polls = 0;
  for (const auto& e : sim::Events())
    polls += e.kind == sim::Event::Instruction && e.bytes[0] == 0xF0;
  return polls;
}

TEST_F(FlashWriter, aPolledPartGoesOnOnceItIsReady) {
  // The window's waits give every page 10 ms; the chip needs its 4.5 ms.
  StartPart(kAtmega328P);
  Load(HexFile(Pattern(8 * 128)));
  ASSERT_EQ(FlashWrite(job, image_, IspReport{}).outcome, FlashOutcome::Written);
  const std::vector<double> polled = PageMs();
  ASSERT_EQ(polled.size(), 8u);  // the last one up to the first read of the check
  for (const double ms : polled) {
    EXPECT_GE(ms, kAtmega328P.waits.flashUs / 1000.0);
    EXPECT_LT(ms, kWindowTiming.pageMs);
  }
  EXPECT_GT(Polls(), 8u);
  EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  RecordProperty("page_ms_polled", std::to_string(polled.front()));

  // Without Poll RDY/BSY the same pages take the whole wait.
  Start(sim::Options{});
  Load(HexFile(Pattern(8 * 64)));
  ASSERT_EQ(FlashWrite(job, image_, IspReport{}).outcome, FlashOutcome::Written);
  const std::vector<double> fixed = PageMs();
  ASSERT_FALSE(fixed.empty());
  for (const double ms : fixed) EXPECT_GE(ms, kWindowTiming.pageMs);
  EXPECT_EQ(Polls(), 0u);
  RecordProperty("page_ms_fixed", std::to_string(fixed.front()));
}

TEST_F(FlashWriter, onASlowWireAPollCostsMoreThanTheWaitAndIsSentOnce) {
  // About 1 ms per line change: a poll takes tens of milliseconds, the page
  // a few. The first poll shows it, and the fixed waits take over.
  sim::Options options;
  options.part = &kAtmega328P;
  options.profile = sim::UsbSerialProfile();
  Start(options);
  Load(HexFile(Pattern(3 * 128)));

  const FlashResult result = FlashWrite(job, image_, IspReport{}, kFastTiming);

  EXPECT_EQ(result.outcome, FlashOutcome::Written) << FlashFailureText(result);
  EXPECT_EQ(Polls(), 1u);
  for (const double ms : PageMs()) EXPECT_GE(ms, kFastTiming.pageMs);
  EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
}

TEST_F(FlashWriter, aPolledChipThatStaysBusyEndsTheWriteWithinItsTimeOut) {
  sim::Options options;
  options.part = &kAtmega328P;
  options.fault = sim::Fault::StaysBusy;
  Start(options);
  Load(HexFile(Pattern(4 * 128)));
  Seen seen;

  const FlashResult result = FlashWrite(job, image_, seen.Report());

  EXPECT_EQ(result.outcome, FlashOutcome::Busy);
  EXPECT_EQ(FlashFailureText(result),
            "Der Chip meldet sich nach dem Löschen nicht bereit (Poll RDY/BSY): er ist gelöscht, "
            "aber nicht beschrieben");
  EXPECT_EQ(seen.status, (std::vector<std::string>{" ........", "  Fehler"}));
  EXPECT_TRUE(PageWriteAddresses().empty());
  // From the erase to the last poll: ten times the erase's 9 ms, and one poll more.
  int64_t erasedAt = -1, lastPollAt = -1;
  for (const auto& e : sim::Events()) {
    if (e.kind != sim::Event::Instruction) continue;
    if (e.bytes[0] == 0xAC && e.bytes[1] == 0x80) erasedAt = e.atNs;
    if (e.bytes[0] == 0xF0) lastPollAt = e.atNs;
  }
  ASSERT_GE(erasedAt, 0);
  const double ms = static_cast<double>(lastPollAt - erasedAt) / 1e6;
  EXPECT_GE(ms, 89.0);
  EXPECT_LT(ms, 92.0);
  EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
}

class FlashCommand : public ImageOwner {
 protected:
  std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(FlashCommand, cancelledDialogTouchesNothing) {
  sim::Chip().flash.fill(0x11);
  Seen seen;
  int dialogs = 0;
  std::string preset;
  FlashCommandHooks hooks;
  hooks.chooseFile = [&](const std::string& p) -> std::optional<std::string> {
    ++dialogs;
    preset = p;
    return std::nullopt;
  };
  hooks.report = seen.Report();

  const FlashCommandResult result = RunFlashCommand(job, hooks, &image_);

  EXPECT_EQ(result.outcome, FlashCommandOutcome::Cancelled);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(preset, "*.hex");
  EXPECT_TRUE(sim::Events().empty());
  EXPECT_EQ(sim::Count().rtsCalls, 0u);
  EXPECT_TRUE(seen.status.empty());
  EXPECT_EQ(sim::Chip().flash[0], 0x11);
}

TEST_F(FlashCommand, rejectedOrMissingFileStopsBeforeTheTarget) {
  Load(HexFile({1, 2, 3}));
  const FlashImage before = image_;
  const std::string badChecksum = WriteTemp("bad.hex", ":0100000001FF\n" + kEnd + "\n");
  for (const std::string& path : {badChecksum, ::testing::TempDir() + "does-not-exist.hex"}) {
    std::vector<std::string> errors;
    FlashCommandHooks hooks;
    hooks.chooseFile = [&](const std::string&) { return std::optional<std::string>(path); };
    hooks.showError = [&](const std::string& e) { errors.push_back(e); };
    hooks.showListing = [](const std::vector<std::string>&) { FAIL() << "listing shown"; };

    const FlashCommandResult result = RunFlashCommand(job, hooks, &image_);

    EXPECT_EQ(result.outcome, FlashCommandOutcome::FileRejected) << path;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], result.error);
    EXPECT_TRUE(sim::Events().empty()) << path;
    EXPECT_EQ(sim::Count().rtsCalls + sim::Count().dtrCalls + sim::Count().breakCalls, 0u);
    // The caller's image of the last file taken stays.
    EXPECT_TRUE(image_ == before) << path;
  }
}

TEST_F(FlashCommand, fileWithoutDataIsListedButNotWritten) {
  sim::Chip().flash.fill(0x11);
  Load(HexFile({1, 2, 3}));
  const FlashImage before = image_;
  for (const std::string& text :
       {kEnd + "\n", testing::LinearBase(0) + "\n" + testing::Data(0, {}) + "\n" + kEnd + "\n"}) {
    const std::string path = WriteTemp("empty.hex", text);
    std::vector<std::string> errors, listing;
    FlashCommandHooks hooks;
    hooks.chooseFile = [&](const std::string&) { return std::optional<std::string>(path); };
    hooks.showError = [&](const std::string& e) { errors.push_back(e); };
    hooks.showListing = [&](const std::vector<std::string>& l) { listing = l; };

    const FlashCommandResult result = RunFlashCommand(job, hooks, &image_);

    EXPECT_EQ(result.outcome, FlashCommandOutcome::FileRejected);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("keine Daten"), std::string::npos) << errors[0];
    EXPECT_EQ(listing.back(), "0000 ");
    EXPECT_TRUE(sim::Events().empty());
    EXPECT_EQ(sim::Chip().flash[0], 0x11);
    EXPECT_TRUE(image_ == before);
  }
}

TEST_F(FlashCommand, goodFileIsListedThenWritten) {
  Load(HexFile(Pattern(300, 7)));  // an earlier file's, which this one replaces
  const std::string path = WriteTemp("good.hex", HexFile(Pattern(20)));
  std::vector<std::string> listing;
  bool blanked = false;
  FlashCommandHooks hooks;
  hooks.beforeDialog = [&] { blanked = true; };
  hooks.chooseFile = [&](const std::string&) { return std::optional<std::string>(path); };
  hooks.showListing = [&](const std::vector<std::string>& l) { listing = l; };

  const FlashCommandResult result = RunFlashCommand(job, hooks, &image_);

  EXPECT_TRUE(blanked);
  EXPECT_EQ(result.outcome, FlashCommandOutcome::Written);
  ASSERT_EQ(listing.size(), 4u);  // empty line, two data records, end record
  EXPECT_EQ(listing[0], "");
  EXPECT_EQ(listing[3], "0000 ");
  EXPECT_EQ(job.pageWords, 32);
  EXPECT_EQ(image_.HighestAddress(), 19);
  const std::vector<uint8_t> bytes = Pattern(20);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image_.Data().begin()));
  EXPECT_TRUE(
      std::equal(image_.Data().begin(), image_.Data().begin() + 64, sim::Chip().flash.begin()));
}

TEST_F(FlashCommand, anEepromImageIsRefusedUnreadForTheFlash) {
  // The same records as a flash image would erase the program and put the
  // EEPROM's bytes at address 0.
  const std::string eep = WriteTemp("daten.eep", HexFile(Pattern(32)));
  for (const std::string& path :
       {eep, WriteTemp("DATEN.EEP", HexFile(Pattern(32))), ::testing::TempDir() + "fehlt.Eep"}) {
    sim::Chip().flash.fill(0x11);
    std::vector<std::string> errors;
    FlashCommandHooks hooks;
    hooks.chooseFile = [&](const std::string&) { return std::optional<std::string>(path); };
    hooks.showError = [&](const std::string& e) { errors.push_back(e); };
    hooks.showListing = [](const std::vector<std::string>&) { FAIL() << "listing shown"; };

    const FlashCommandResult result = RunFlashCommand(job, hooks, &image_);

    EXPECT_EQ(result.outcome, FlashCommandOutcome::FileRejected) << path;
    EXPECT_EQ(result.error, path +
                                ": ein EEPROM-Abbild (.eep), kein Programm für den Flash; "
                                "schreiben mit korvane-cli eeprom write");
    EXPECT_EQ(errors, std::vector<std::string>{result.error});
    EXPECT_TRUE(sim::Events().empty());
    EXPECT_EQ(sim::Chip().flash[0], 0x11);
  }
  // Only the name's end counts.
  EXPECT_TRUE(LoadForFlash(WriteTemp("daten.eep.hex", HexFile(Pattern(32)))).ok);
  EXPECT_TRUE(LoadForFlash(WriteTemp("eep", HexFile(Pattern(32)))).ok);
}

}  // namespace
}  // namespace korvane
