#include "isp/eeprom.h"

#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"

namespace korvane {
namespace {

constexpr int kProgressStep = 64;

uint8_t High(int address) { return static_cast<uint8_t>(address >> 8); }
uint8_t Low(int address) { return static_cast<uint8_t>(address & 0xFF); }

uint8_t ReadByte(int address) {
  return static_cast<uint8_t>(SpiReadInstruction(kReadEeprom, High(address), Low(address)));
}

uint8_t ReadLock() {
  return static_cast<uint8_t>(SpiReadInstruction(kReadLock1, kReadLock2, 0x00));
}

// Writes the bytes at `differ` (ascending), one wait per byte or per page.
bool WriteBytes(const Part& part, const std::vector<int>& image, const std::vector<int>& differ,
                const IspReport& report, EepromResult* result) {
  ReadyWait ready(part);
  const double fixedMs = FixedWaitMs(part.waits.eepromUs);
  const int pageBytes = part.eepromPageBytes;
  for (size_t i = 0; i < differ.size();) {
    const int address = differ[i];
    if (pageBytes == 0) {
      SpiSendInstruction(kWriteEeprom, High(address), Low(address),
                         static_cast<uint8_t>(image[address]));
      ++i;
      ++result->bytesWritten;
    } else {
      // Only the loaded bytes of a page change; the others keep what they hold.
      const int page = address / pageBytes;
      for (; i < differ.size() && differ[i] / pageBytes == page; ++i) {
        SpiSendInstruction(kLoadEepromPage, 0x00, static_cast<uint8_t>(differ[i] % pageBytes),
                           static_cast<uint8_t>(image[differ[i]]));
        ++result->bytesWritten;
      }
      const int start = page * pageBytes;
      SpiSendInstruction(kWriteEepromPage, High(start), Low(start), 0x00);
    }
    if (!ready.After(part.waits.eepromUs, fixedMs)) return false;
    report.ProgressPosition(result->bytesUnchanged + result->bytesWritten);
    report.ProcessEvents();
  }
  return true;
}

EepromOutcome WriteInStep(const std::vector<int>& image, const IspReport& report,
                          EepromResult* result) {
  result->chip = IdentifyChip();
  if (result->chip.check != PartCheck::Known) return EepromOutcome::WrongChip;
  const Part& part = *result->chip.part;
  std::vector<int> addresses;
  for (int address = 0; address < static_cast<int>(image.size()); ++address)
    if (image[address] >= 0) addresses.push_back(address);
  if (!addresses.empty()) result->highestAddress = addresses.back();
  if (result->highestAddress >= static_cast<int>(part.eepromBytes)) return EepromOutcome::TooLarge;
  // LB1 programmed ends all programming; the chip would take the writes and
  // keep its bytes.
  result->lockBits = ReadLock();
  if (LockForbidsFuseWrites(result->lockBits)) return EepromOutcome::Locked;

  report.ProgressMaximum(static_cast<int>(addresses.size()));
  std::vector<int> differ;
  for (int address : addresses) {
    if (ReadByte(address) == image[address]) {
      ++result->bytesUnchanged;
    } else {
      differ.push_back(address);
    }
  }
  if (!WriteBytes(part, image, differ, report, result)) return EepromOutcome::Busy;

  for (int address : addresses) {
    const uint8_t got = ReadByte(address);
    if (got == image[address]) continue;
    result->badAddress = address;
    result->expected = static_cast<uint8_t>(image[address]);
    result->actual = got;
    return EepromOutcome::VerifyFailed;
  }
  return EepromOutcome::Done;
}

EepromOutcome ReadInStep(const IspReport& report, EepromResult* result) {
  result->chip = IdentifyChip();
  if (result->chip.check != PartCheck::Known) return EepromOutcome::WrongChip;
  const int bytes = result->chip.part->eepromBytes;
  result->lockBits = ReadLock();
  // Locked both ways, the EEPROM reads as erased: that would pass for data.
  if (LockForbidsReading(result->lockBits)) return EepromOutcome::Locked;
  report.ProgressMaximum(bytes);
  result->bytes.reserve(static_cast<size_t>(bytes));
  for (int address = 0; address < bytes; ++address) {
    result->bytes.push_back(ReadByte(address));
    if ((address + 1) % kProgressStep == 0 || address + 1 == bytes)
      report.ProgressPosition(address + 1);
  }
  return EepromOutcome::Done;
}

}  // namespace

EepromResult WriteEeprom(const std::vector<int>& image, const IspReport& report) {
  EepromResult result;
  report.ProcessEvents();
  if (EnterProgramming()) result.outcome = WriteInStep(image, report, &result);
  LeaveProgramming();
  report.ProgressPosition(0);
  return result;
}

EepromResult ReadEeprom(const IspReport& report) {
  EepromResult result;
  report.ProcessEvents();
  if (EnterProgramming()) result.outcome = ReadInStep(report, &result);
  LeaveProgramming();
  report.ProgressPosition(0);
  return result;
}

}  // namespace korvane
