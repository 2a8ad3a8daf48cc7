#include "isp/fuse_writer.h"

#include "isp/instructions.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

int fuseHigh = 0;
int fuseLow = 0;
int fuseError = 0;

void Show(const std::function<void(const std::string&)>& field, const char* text) {
  if (field) field(text);
}

void LetEventsRun(const FuseReport& report) {
  if (report.processEvents) report.processEvents();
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

void WriteFuses(const FuseReport& report) {
  const auto high = static_cast<uint8_t>(fuseHigh);
  const auto low = static_cast<uint8_t>(fuseLow);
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
  if (LastSpiByte() == kProgrammingEnableEcho) {
    SpiSend(0x00);
    ClockDelay(10);

    SpiSend(kWriteFuseHigh1);
    SpiSend(kWriteFuseHigh2);
    SpiExchange(high);
    if (LastSpiByte() != kWriteFuseHighEcho) fuseError = 1;
    SpiSend(high);
    ClockDelay(30);

    SpiSendInstruction(kWriteFuseLow1, kWriteFuseLow2, low, low);
    ClockDelay(10);

    // The echo only says the instruction arrived; the read-back says it took.
    const int readLow = SpiReadInstruction(kReadFuseLow1, kReadFuseLow2, 0x00);
    const int readHigh = SpiReadInstruction(kReadFuseHigh1, kReadFuseHigh2, 0x00);
    if (readLow != low || readHigh != high) fuseError = 1;
  } else {
    fuseError = 1;
  }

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
