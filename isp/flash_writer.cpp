#include "isp/flash_writer.h"

#include <algorithm>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

int pageWords = 32;

constexpr int kPageBytes = 64;
constexpr int kChipPages = kChipFlashBytes / kPageBytes;

uint8_t ImageByte(int address) {
  const auto& image = FlashImage();
  return address < static_cast<int>(image.size()) ? image[address] : 0xFF;
}

bool PageIsErased(int page) {
  for (int offset = 0; offset < kPageBytes; ++offset)
    if (ImageByte(page * kPageBytes + offset) != 0xFF) return false;
  return true;
}

void WritePage(int page, double programmingMs) {
  const int base = page * kPageBytes;
  for (int i = 0; i < pageWords; ++i) {
    const auto word = static_cast<uint8_t>(i);
    SpiSendInstruction(kLoadPageLow, 0x00, word, ImageByte(base + 2 * i));
    SpiSendInstruction(kLoadPageHigh, 0x00, word, ImageByte(base + 2 * i + 1));
  }
  const int wordAddress = page * 32;
  SpiSendInstruction(kWritePage, static_cast<uint8_t>(wordAddress >> 8),
                     static_cast<uint8_t>(wordAddress & 0xFF), 0x00);
  ClockDelay(programmingMs);
}

// Reads a byte back; false with the difference kept in result.
bool ReadsBack(int address, uint8_t expected, FlashResult* result) {
  const uint8_t got = ReadFlashByte(address);
  if (got == expected) return true;
  result->badAddress = address;
  result->expected = expected;
  result->actual = got;
  return false;
}

bool VerifyPage(int page, FlashResult* result) {
  const int base = page * kPageBytes;
  for (int offset = 0; offset < kPageBytes; ++offset)
    if (!ReadsBack(base + offset, ImageByte(base + offset), result)) return false;
  return true;
}

// The pages the verify does not read are erased pages of the image and the
// pages beyond it. An erase that did not take leaves old code there, and
// code rarely begins a page with an erased word: the first word of each such
// page shows it at a thirty-second of a full read.
constexpr int kEraseSample[] = {0, 1};

bool PageIsVerified(int page, int pages) { return page < pages && !PageIsErased(page); }

bool EraseTook(int pages, FlashResult* result) {
  for (int page = 0; page < kChipPages; ++page) {
    if (PageIsVerified(page, pages)) continue;
    for (int offset : kEraseSample) {
      const int address = page * kPageBytes + offset;
      if (!ReadsBack(address, ImageByte(address), result)) return false;
    }
  }
  return true;
}

// Lets the target run with SCK and MOSI low.
void Release(const IspReport& report, const FlashTiming& timing) {
  LeaveProgramming();
  ClockDelay(timing.finalMs);
  LineRts(true);
  report.ProgressPosition(0);
}

}  // namespace

int PageWords() { return pageWords; }
void SetPageWords(int words) { pageWords = std::clamp(words, 1, 32); }

FlashResult FlashWrite(const IspReport& report, const FlashTiming& timing) {
  FlashResult result;
  report.ProcessEvents();
  EnterReset(timing.reset);

  SpiSend(kProgrammingEnable1);
  SpiSend(kProgrammingEnable2);
  SpiExchange(0x00);
  if (LastSpiByte() != kProgrammingEnableEcho) {
    report.Status(kFlashFailed);
    result.outcome = FlashOutcome::NoAnswer;
    Release(report, timing);
    return result;
  }
  report.Status(kFlashBusy);
  report.ProcessEvents();
  SpiSend(0x00);
  ClockDelay(timing.enableMs);

  // Another chip echoes the same way but has other sizes and fuses.
  result.signature = ReadSignature();
  if (!IsAtmega8(result.signature)) {
    report.Status(kFlashFailed);
    result.outcome = FlashOutcome::WrongChip;
    Release(report, timing);
    return result;
  }

  // Asked to stop before anything was changed: the chip stays as it was.
  if (report.StopRequested()) {
    result.stoppedAt = FlashResult::StopPoint::BeforeErase;
    result.outcome = FlashOutcome::Stopped;
    report.Status(kFlashFailed);
    Release(report, timing);
    return result;
  }

  SpiSendInstruction(kChipErase1, kChipErase2, 0x00, 0x00);
  ClockDelay(timing.eraseMs);

  // The loader keeps data inside the chip's flash; the bound is for safety.
  const int lastPage = std::min(HighestAddress() / kPageBytes, kChipPages - 1);
  const int pages = lastPage + 1;
  if (timing.pauseMs > 0) ClockSleep(timing.pauseMs);
  report.ProgressMaximum(pages);
  result.pages = pages;
  const auto fail = [&](FlashOutcome outcome) {
    // A chip that no longer answers reads back as zeros or ones everywhere,
    // which would pass for a bad erase or write: ask it who it is again.
    if (outcome != FlashOutcome::Stopped) {
      result.signature = ReadSignature();
      if (!IsAtmega8(result.signature)) outcome = FlashOutcome::LostContact;
    }
    report.Status(kFlashFailed);
    result.outcome = outcome;
    Release(report, timing);
    return result;
  };

  for (int page = 0; page < pages; ++page) {
    if (report.StopRequested()) {
      result.pagesDone = page;
      return fail(FlashOutcome::Stopped);
    }
    if (timing.skipErasedPages && PageIsErased(page)) {
      ++result.pagesSkipped;
    } else {
      WritePage(page, timing.pageMs);
    }
    report.ProgressPosition(page + 1);
  }

  if (!EraseTook(pages, &result)) return fail(FlashOutcome::EraseFailed);
  // A write that fails inside the chip only shows when the page is read back.
  report.ProgressPosition(0);
  for (int page = 0; page < pages; ++page) {
    if (report.StopRequested()) {
      result.pagesDone = page;
      result.stoppedAt = FlashResult::StopPoint::Checking;
      return fail(FlashOutcome::Stopped);
    }
    if (PageIsVerified(page, pages) && !VerifyPage(page, &result))
      return fail(FlashOutcome::VerifyFailed);
    report.ProgressPosition(page + 1);
  }

  LeaveProgramming();
  ClockDelay(timing.releaseMs);
  PortPurge();
  report.Status(kFlashOk);
  result.outcome = FlashOutcome::Written;
  Release(report, timing);
  return result;
}

HexLoad LoadForFlash(const std::string& path) {
  HexLoad load = HexLoadFile(path);
  if (load.ok && load.dataBytes == 0) {
    load.ok = false;
    load.error = "Datei enthält keine Daten (nur Adress- oder Endsätze): nichts zu schreiben";
  }
  return load;
}

FlashCommandResult RunFlashCommand(const FlashCommandHooks& hooks) {
  FlashCommandResult result;
  ClockStart();
  SetPageWords(32);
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

  result.write = FlashWrite(hooks.report, hooks.timing);
  switch (result.write.outcome) {
    case FlashOutcome::Written: result.outcome = FlashCommandOutcome::Written; break;
    case FlashOutcome::NoAnswer: result.outcome = FlashCommandOutcome::NoAnswer; break;
    case FlashOutcome::WrongChip: result.outcome = FlashCommandOutcome::WrongChip; break;
    case FlashOutcome::EraseFailed: result.outcome = FlashCommandOutcome::EraseFailed; break;
    case FlashOutcome::VerifyFailed: result.outcome = FlashCommandOutcome::VerifyFailed; break;
    case FlashOutcome::LostContact: result.outcome = FlashCommandOutcome::LostContact; break;
    case FlashOutcome::Stopped: result.outcome = FlashCommandOutcome::Stopped; break;
  }
  return result;
}

}  // namespace korvane
