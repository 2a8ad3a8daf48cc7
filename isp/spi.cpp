#include "isp/spi.h"

#include "serial/serial.h"

namespace korvane {
namespace {

int lastSpiByte = 0;

// Each level is held at least this long; the line changes themselves set the
// real bit rate.
constexpr double kHoldMs = 0.001;

}  // namespace

void SpiExchange(uint8_t value) {
  lastSpiByte = 0;
  unsigned mask = 0x80;
  for (int bit = 0; bit < 8; ++bit) {
    LineDtr((value & mask) != 0);  // MOSI settles while SCK is low
    ClockDelay(kHoldMs);
    lastSpiByte *= 2;
    LineTxd(true);  // rising edge: the chip samples MOSI
    mask /= 2;
    ClockDelay(kHoldMs);
    if (LineCts() == 1) lastSpiByte += 1;  // MISO is valid while SCK is high
    LineTxd(false);  // falling edge: the chip shifts out its next bit
  }
  ClockDelay(kHoldMs);
}

int LastSpiByte() { return lastSpiByte; }

int SpiInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  SpiExchange(b1);
  SpiExchange(b2);
  SpiExchange(b3);
  SpiExchange(b4);
  return lastSpiByte;
}

}  // namespace korvane
