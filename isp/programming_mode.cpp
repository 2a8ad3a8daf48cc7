#include "isp/programming_mode.h"

#include "isp/instructions.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {

void EnterReset() {
  LineTxd(false);
  LineDtr(false);
  LineRts(false);
  ClockDelay(50);
  LineRts(true);
  ClockDelay(50);
  LineRts(false);
  ClockDelay(150);
}

bool EnterProgramming() {
  EnterReset();
  SpiExchange(kProgrammingEnable1);
  SpiExchange(kProgrammingEnable2);
  SpiExchange(0x00);
  const bool inStep = LastSpiByte() == kProgrammingEnableEcho;
  SpiExchange(0x00);
  return inStep;
}

void LeaveProgramming() {
  LineTxd(false);
  LineDtr(false);
  LineRts(true);
}

}  // namespace korvane
