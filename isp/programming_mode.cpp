#include "isp/programming_mode.h"

#include "isp/instructions.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {

void EnterReset(const ResetPulse& pulse) {
  LineTxd(false);
  LineDtr(false);
  LineRts(false);
  ClockDelay(pulse.lowMs);
  LineRts(true);
  ClockDelay(pulse.highMs);
  LineRts(false);
  ClockDelay(pulse.heldMs);
}

bool EnterProgramming(const ResetPulse& pulse) {
  EnterReset(pulse);
  SpiSend(kProgrammingEnable1);
  SpiSend(kProgrammingEnable2);
  SpiExchange(0x00);
  const bool inStep = LastSpiByte() == kProgrammingEnableEcho;
  SpiSend(0x00);
  return inStep;
}

void LeaveProgramming() {
  LineTxd(false);
  LineDtr(false);
  LineRts(true);
}

}  // namespace korvane
