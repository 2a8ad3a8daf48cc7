#include "isp/fuse_writer.h"

#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

int fuseHigh = 0;
int fuseLow = 0;
int fuseError = 0;
FuseWriteResult lastWrite;

void Show(const std::function<void(const std::string&)>& field, const char* text) {
  if (field) field(text);
}

void LetEventsRun(const FuseReport& report) {
  if (report.processEvents) report.processEvents();
}

// The sequence once the chip has echoed Programming Enable.
FuseFailure WriteInStep(uint8_t high, uint8_t low) {
  SpiSend(0x00);
  ClockDelay(10);
  // These presets are the ATmega8's; on another chip they mean other clocks.
  lastWrite.signature = ReadSignature();
  if (!IsAtmega8(lastWrite.signature)) return FuseFailure::WrongChip;

  SpiSend(kWriteFuseHigh1);
  SpiSend(kWriteFuseHigh2);
  SpiExchange(high);
  const bool echoed = LastSpiByte() == kWriteFuseHighEcho;
  SpiSend(high);
  ClockDelay(30);

  SpiSendInstruction(kWriteFuseLow1, kWriteFuseLow2, low, low);
  ClockDelay(10);

  // The echo only says the instruction arrived; the read-back says it took.
  lastWrite.readLow = static_cast<uint8_t>(SpiReadInstruction(kReadFuseLow1, kReadFuseLow2, 0x00));
  lastWrite.readHigh =
      static_cast<uint8_t>(SpiReadInstruction(kReadFuseHigh1, kReadFuseHigh2, 0x00));
  const bool took = lastWrite.readLow == low && lastWrite.readHigh == high;
  return echoed && took ? FuseFailure::None : FuseFailure::NotTaken;
}

}  // namespace

FusePresetValues FusePresetFor(FusePreset preset) {
  switch (preset) {
    case FusePreset::ExternalCrystal: return {0xDF, 0xBF};
    case FusePreset::Internal8MHz: return {0xDF, 0xA4};
  }
  return {0xDF, 0xBF};
}

int FuseHigh() { return fuseHigh; }
int FuseLow() { return fuseLow; }
int FuseError() { return fuseError; }
FuseWriteResult LastFuseWrite() { return lastWrite; }

void WriteFuses(const FuseReport& report) {
  const auto high = static_cast<uint8_t>(fuseHigh);
  const auto low = static_cast<uint8_t>(fuseLow);
  lastWrite = FuseWriteResult{};
  LetEventsRun(report);

  // Reset pulse with SCK low first; DTR stays as it was.
  LineTxd(false);
  ClockDelay(50);
  LineRts(false);
  ClockDelay(50);
  LineRts(true);
  ClockDelay(50);
  LineRts(false);
  ClockDelay(50);

  SpiSend(kProgrammingEnable1);
  SpiSend(kProgrammingEnable2);
  SpiExchange(0x00);
  LetEventsRun(report);
  lastWrite.failure =
      LastSpiByte() == kProgrammingEnableEcho ? WriteInStep(high, low) : FuseFailure::NoAnswer;
  if (lastWrite.failure != FuseFailure::None) fuseError = 1;

  ClockDelay(50);
  LineRts(true);
  LineTxd(true);
  LineDtr(true);
}

void RunFusePreset(FusePreset preset, const FuseReport& report) {
  const FusePresetValues values = FusePresetFor(preset);
  Show(report.edit4, kFuseBlank);
  fuseHigh = values.high;
  fuseLow = values.low;
  fuseError = 0;
  WriteFuses(report);
  const char* outcome = fuseError == 0 ? kFuseOk : kFuseFailed;
  if (preset == FusePreset::ExternalCrystal) {
    Show(report.edit4, outcome);
    Show(report.edit5, kFuseBlank);
  } else {
    Show(report.edit5, outcome);
    Show(report.edit4, kFuseBlank);
  }
}

}  // namespace korvane
