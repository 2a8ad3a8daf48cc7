// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/flash_writer.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/flash_check.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

// A page's loads and its Write Page go out as one run, followed by the
// page's wait when it is a fixed one (waitMs > 0).
void WritePage(IspJob& job, const FlashImage& image, const FlashPages& pages, int page,
               double waitMs) {
  const int base = page * pages.bytes;
  SpiRun run(job);
  for (int i = 0; i < job.pageWords; ++i) {
    const auto word = static_cast<uint8_t>(i);
    run.Instruction(kLoadPageLow, 0x00, word, ImageByte(image, base + 2 * i));
    run.Instruction(kLoadPageHigh, 0x00, word, ImageByte(image, base + 2 * i + 1));
  }
  const int wordAddress = page * pages.bytes / 2;
  run.Instruction(kWritePage, static_cast<uint8_t>(wordAddress >> 8),
                  static_cast<uint8_t>(wordAddress & 0xFF), 0x00);
  if (waitMs > 0.0) run.Wait(waitMs);
  run.Run();
}

// Lets the target run with SCK and MOSI low.
void Release(IspJob& job, const IspReport& report, const FlashTiming& timing) {
  LeaveProgramming(job);
  job.ClockDelay(timing.finalMs);
  job.LineRts(true);
  report.ProgressPosition(0);
}

}  // namespace

FlashResult FlashWrite(IspJob& job, const FlashImage& image, const IspReport& report,
                       const FlashTiming& timing) {
  FlashResult result;
  report.ProcessEvents();
  EnterReset(job, timing.reset);

  SpiSend(job, kProgrammingEnable1);
  SpiSend(job, kProgrammingEnable2);
  SpiExchange(job, 0x00);
  if (job.lastSpiByte != kProgrammingEnableEcho) {
    report.Status(Tr(kFlashFailed));
    result.outcome = FlashOutcome::NoAnswer;
    Release(job, report, timing);
    return result;
  }
  report.Status(kFlashBusy);
  report.ProcessEvents();
  SpiSend(job, 0x00);
  job.ClockDelay(timing.enableMs);

  const auto stopBeforeErase = [&](FlashOutcome outcome) {
    report.Status(Tr(kFlashFailed));
    result.outcome = outcome;
    Release(job, report, timing);
    return result;
  };

  // Another chip echoes the same way but has other sizes and fuses.
  result.chip = IdentifyChip(job);
  result.signature = result.chip.signature;
  if (result.chip.check != PartCheck::Known) return stopBeforeErase(FlashOutcome::WrongChip);
  const Part& part = *result.chip.part;
  // Bytes past the flash would wrap around inside the chip onto the start.
  if (image.HighestAddress() >= part.flashBytes) {
    result.highestAddress = image.HighestAddress();
    return stopBeforeErase(FlashOutcome::TooLarge);
  }

  // Asked to stop before anything was changed: the chip stays as it was.
  if (report.StopRequested()) {
    result.stoppedAt = FlashResult::StopPoint::BeforeErase;
    return stopBeforeErase(FlashOutcome::Stopped);
  }
  ClockFromFuses(job, part, timing.reset);

  const FlashPages pages = PagesFor(job, part);
  result.pageBytes = pages.bytes;
  ReadyWait ready(job, part);

  const auto fail = [&](FlashOutcome outcome) {
    // A chip that no longer answers reads back as zeros or ones everywhere,
    // which would pass for a bad erase or write: ask it who it is again.
    // (A busy one ignores the question; it has answered for itself.)
    if (outcome != FlashOutcome::Stopped && outcome != FlashOutcome::Busy) {
      result.signature = ReadSignature(job);
      if (result.signature != result.chip.signature) outcome = FlashOutcome::LostContact;
    }
    report.Status(Tr(kFlashFailed));
    result.outcome = outcome;
    Release(job, report, timing);
    return result;
  };

  SpiSendInstruction(job, kChipErase1, kChipErase2, 0x00, 0x00);
  if (!ready.After(part.waits.eraseUs, timing.eraseMs)) return fail(FlashOutcome::Busy);

  const int written = PagesUpTo(image, pages);
  if (timing.pauseMs > 0) job.ClockSleep(timing.pauseMs);
  report.ProgressMaximum(written);
  result.pages = written;

  for (int page = 0; page < written; ++page) {
    if (report.StopRequested()) {
      result.pagesDone = page;
      return fail(FlashOutcome::Stopped);
    }
    if (timing.skipErasedPages && PageIsErased(image, pages, page)) {
      ++result.pagesSkipped;
    } else {
      const bool waitInRun = !ready.Polls();
      WritePage(job, image, pages, page, waitInRun ? timing.pageMs : 0.0);
      if (!waitInRun && !ready.After(part.waits.flashUs, timing.pageMs)) {
        result.pagesDone = page;
        return fail(FlashOutcome::Busy);
      }
    }
    report.ProgressPosition(page + 1);
  }

  FlashDifference difference;
  const auto keep = [&](const FlashDifference& found) {
    result.badAddress = found.address;
    result.expected = found.expected;
    result.actual = found.actual;
  };
  if (!EraseTook(job, image, pages, written, &difference)) {
    keep(difference);
    return fail(FlashOutcome::EraseFailed);
  }
  // A write that fails inside the chip only shows when the page is read back.
  report.ProgressPosition(0);
  const FlashComparison comparison = CompareWithImage(job, image, pages, written, report);
  if (comparison.end == CompareEnd::Stopped) {
    result.pagesDone = comparison.pagesDone;
    result.stoppedAt = FlashResult::StopPoint::Checking;
    return fail(FlashOutcome::Stopped);
  }
  if (comparison.end == CompareEnd::Differs) {
    keep(comparison.difference);
    return fail(FlashOutcome::VerifyFailed);
  }

  LeaveProgramming(job);
  job.ClockDelay(timing.releaseMs);
  job.Purge();
  report.Status(Tr(kFlashOk));
  result.outcome = FlashOutcome::Written;
  Release(job, report, timing);
  return result;
}

namespace {

bool NamedAsEeprom(const std::string& path) {
  constexpr std::string_view kEeprom = ".eep";
  if (path.size() < kEeprom.size()) return false;
  return std::equal(
      kEeprom.begin(), kEeprom.end(), path.end() - kEeprom.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

HexLoad LoadForFlash(const std::string& path) {
  // Toolchains write the EEPROM's image under this name, with addresses
  // from 0: taken as flash it would replace the program.
  if (NamedAsEeprom(path)) {
    HexLoad refused;
    refused.error = Format(Tr("%1: ein EEPROM-Abbild (.eep), kein Programm für den Flash; "
                              "schreiben mit korvane-cli eeprom write"),
                           path);
    return refused;
  }
  HexLoad load = HexLoadFile(path);
  if (load.ok && load.dataBytes == 0) {
    load.ok = false;
    load.image.reset();
    load.error = Tr("Datei enthält keine Daten (nur Adress- oder Endsätze): nichts zu schreiben");
  }
  return load;
}

FlashCommandResult RunFlashCommand(IspJob& job, const FlashCommandHooks& hooks, FlashImage* image) {
  FlashCommandResult result;
  job.ClockStart();
  job.pageWords = 32;
  if (hooks.beforeDialog) hooks.beforeDialog();

  const std::optional<std::string> path =
      hooks.chooseFile ? hooks.chooseFile("*.hex") : std::nullopt;
  if (!path) return result;  // cancelled: nothing touched

  HexLoad load = LoadForFlash(*path);
  if (!load.listing.empty() && hooks.showListing) hooks.showListing(load.listing);
  if (!load.ok) {
    result.outcome = FlashCommandOutcome::FileRejected;
    result.error = load.error;
    if (hooks.showError) hooks.showError(load.error);
    return result;
  }

  *image = *load.image;
  result.write = FlashWrite(job, *image, hooks.report, hooks.timing);
  switch (result.write.outcome) {
    case FlashOutcome::Written: result.outcome = FlashCommandOutcome::Written; break;
    case FlashOutcome::NoAnswer: result.outcome = FlashCommandOutcome::NoAnswer; break;
    case FlashOutcome::WrongChip: result.outcome = FlashCommandOutcome::WrongChip; break;
    case FlashOutcome::TooLarge: result.outcome = FlashCommandOutcome::TooLarge; break;
    case FlashOutcome::Busy: result.outcome = FlashCommandOutcome::Busy; break;
    case FlashOutcome::EraseFailed: result.outcome = FlashCommandOutcome::EraseFailed; break;
    case FlashOutcome::VerifyFailed: result.outcome = FlashCommandOutcome::VerifyFailed; break;
    case FlashOutcome::LostContact: result.outcome = FlashCommandOutcome::LostContact; break;
    case FlashOutcome::Stopped: result.outcome = FlashCommandOutcome::Stopped; break;
  }
  return result;
}

}  // namespace korvane
