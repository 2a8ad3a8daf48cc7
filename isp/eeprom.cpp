// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/eeprom.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"

namespace korvane {
namespace {

// Also the most reads one run carries.
constexpr size_t kProgressStep = 64;

uint8_t High(int address) { return static_cast<uint8_t>(address >> 8); }
uint8_t Low(int address) { return static_cast<uint8_t>(address & 0xFF); }

// Reads up to kProgressStep of `addresses` from `from` on as one run. With
// `image`, the run ends at the first byte that reads otherwise (the bytes
// after it read 0). nullopt when the port failed: zeros from a dead cable
// are no data.
std::optional<std::vector<uint8_t>> ReadRun(IspJob& job, const std::vector<int>& addresses,
                                            size_t from, const std::vector<int>* image = nullptr) {
  const size_t end = std::min(addresses.size(), from + kProgressStep);
  SpiRun run(job);
  for (size_t i = from; i < end; ++i) {
    const int address = addresses[i];
    if (image != nullptr) {
      run.ReadExpect(kReadEeprom, High(address), Low(address),
                     static_cast<uint8_t>((*image)[static_cast<size_t>(address)]));
    } else {
      run.Read(kReadEeprom, High(address), Low(address));
    }
  }
  if (!run.Run()) return std::nullopt;
  std::vector<uint8_t> got;
  for (int i = 0; i < run.Reads(); ++i) got.push_back(run.Answer(i));
  return got;
}

uint8_t ReadLock(IspJob& job) {
  return static_cast<uint8_t>(SpiReadInstruction(job, kReadLock1, kReadLock2, 0x00));
}

// Writes the bytes at `differ` (ascending), one wait per byte or per page.
bool WriteBytes(IspJob& job, const Part& part, const std::vector<int>& image,
                const std::vector<int>& differ, const IspReport& report, EepromResult* result) {
  ReadyWait ready(job, part);
  const double fixedMs = FixedWaitMs(part.waits.eepromUs);
  const int pageBytes = part.eepromPageBytes;
  for (size_t i = 0; i < differ.size();) {
    const int address = differ[i];
    if (pageBytes == 0) {
      SpiSendInstruction(job, kWriteEeprom, High(address), Low(address),
                         static_cast<uint8_t>(image[address]));
      ++i;
      ++result->bytesWritten;
    } else {
      // Only the loaded bytes of a page change; the others keep what they hold.
      const int page = address / pageBytes;
      SpiRun run(job);
      for (; i < differ.size() && differ[i] / pageBytes == page; ++i) {
        run.Instruction(kLoadEepromPage, 0x00, static_cast<uint8_t>(differ[i] % pageBytes),
                        static_cast<uint8_t>(image[differ[i]]));
        ++result->bytesWritten;
      }
      const int start = page * pageBytes;
      run.Instruction(kWriteEepromPage, High(start), Low(start), 0x00);
      run.Run();
    }
    if (!ready.After(part.waits.eepromUs, fixedMs)) return false;
    report.ProgressPosition(result->bytesUnchanged + result->bytesWritten);
    report.ProcessEvents();
  }
  return true;
}

EepromOutcome WriteInStep(IspJob& job, const std::vector<int>& image, const IspReport& report,
                          EepromResult* result) {
  result->chip = IdentifyChip(job);
  if (result->chip.check != PartCheck::Known) return EepromOutcome::WrongChip;
  const Part& part = *result->chip.part;
  std::vector<int> addresses;
  for (int address = 0; address < static_cast<int>(image.size()); ++address)
    if (image[address] >= 0) addresses.push_back(address);
  if (!addresses.empty()) result->highestAddress = addresses.back();
  if (result->highestAddress >= static_cast<int>(part.eepromBytes)) return EepromOutcome::TooLarge;
  // LB1 programmed ends all programming; the chip would take the writes and
  // keep its bytes.
  result->lockBits = ReadLock(job);
  if (LockForbidsFuseWrites(result->lockBits)) return EepromOutcome::Locked;
  ClockFromFuses(job, part);

  report.ProgressMaximum(static_cast<int>(addresses.size()));
  std::vector<int> differ;
  for (size_t from = 0; from < addresses.size(); from += kProgressStep) {
    const auto read = ReadRun(job, addresses, from);
    if (!read) return EepromOutcome::Lost;
    const std::vector<uint8_t>& got = *read;
    for (size_t i = 0; i < got.size(); ++i) {
      const int address = addresses[from + i];
      if (got[i] == image[address]) {
        ++result->bytesUnchanged;
      } else {
        differ.push_back(address);
      }
    }
  }
  if (!WriteBytes(job, part, image, differ, report, result)) return EepromOutcome::Busy;

  for (size_t from = 0; from < addresses.size(); from += kProgressStep) {
    const auto read = ReadRun(job, addresses, from, &image);
    if (!read) return EepromOutcome::Lost;
    const std::vector<uint8_t>& got = *read;
    for (size_t i = 0; i < got.size(); ++i) {
      const int address = addresses[from + i];
      if (got[i] == image[address]) continue;
      result->badAddress = address;
      result->expected = static_cast<uint8_t>(image[address]);
      result->actual = got[i];
      return EepromOutcome::VerifyFailed;
    }
  }
  return EepromOutcome::Done;
}

EepromOutcome ReadInStep(IspJob& job, const IspReport& report, EepromResult* result) {
  result->chip = IdentifyChip(job);
  if (job.portFailed) return EepromOutcome::Lost;
  if (result->chip.check != PartCheck::Known) return EepromOutcome::WrongChip;
  const int bytes = result->chip.part->eepromBytes;
  result->lockBits = ReadLock(job);
  if (job.portFailed) return EepromOutcome::Lost;
  // Locked both ways, the EEPROM reads as erased: that would pass for data.
  if (LockForbidsReading(result->lockBits)) return EepromOutcome::Locked;
  ClockFromFuses(job, *result->chip.part);
  report.ProgressMaximum(bytes);
  std::vector<int> addresses(static_cast<size_t>(bytes));
  for (int address = 0; address < bytes; ++address)
    addresses[static_cast<size_t>(address)] = address;
  result->bytes.reserve(addresses.size());
  for (size_t from = 0; from < addresses.size(); from += kProgressStep) {
    const auto got = ReadRun(job, addresses, from);
    if (!got) {
      result->bytes.clear();
      return EepromOutcome::Lost;
    }
    result->bytes.insert(result->bytes.end(), got->begin(), got->end());
    report.ProgressPosition(static_cast<int>(result->bytes.size()));
  }
  return EepromOutcome::Done;
}

}  // namespace

EepromResult WriteEeprom(IspJob& job, const std::vector<int>& image, const IspReport& report) {
  EepromResult result;
  report.ProcessEvents();
  if (EnterProgramming(job)) result.outcome = WriteInStep(job, image, report, &result);
  LeaveProgramming(job);
  report.ProgressPosition(0);
  return result;
}

EepromResult ReadEeprom(IspJob& job, const IspReport& report) {
  EepromResult result;
  report.ProcessEvents();
  if (EnterProgramming(job)) result.outcome = ReadInStep(job, report, &result);
  LeaveProgramming(job);
  report.ProgressPosition(0);
  return result;
}

}  // namespace korvane
