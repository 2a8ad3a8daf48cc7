#include "isp/spi.h"

#include "serial/serial.h"

namespace korvane {
namespace {

SpiLink link = SpiLink::Fast;
int lastSpiByte = 0;

// MOSI is settled this long before the rising edge that samples it.
constexpr double kMosiSetupMs = 0.001;
// The straightforward link also waits this long after the rising edge.
constexpr double kAfterRiseMs = 0.001;

// When SCK last went low (ClockMs), so that the next rising edge keeps the
// low level long enough even across calls. Reset when the time base restarts.
double sckLowSince = -1.0;

double Now() { return ClockMs(); }

// Waits out the rest of a level's hold; a slow line change has already paid
// for part of it.
void HoldFrom(double since) {
  const double now = Now();
  if (since < 0.0 || since > now) since = now;  // unknown or from an earlier time base
  ClockDelayUntil(since + kSckHoldMs);
}

int ClockOut(uint8_t value, bool readMiso) {
  int in = 0;
  for (unsigned mask = 0x80; mask != 0; mask >>= 1) {
    const bool bit = (value & mask) != 0;
    if (link == SpiLink::Straightforward || LineLevel(Line::Dtr) != (bit ? 1 : 0)) {
      LineDtr(bit);  // MOSI settles while SCK is low
      ClockDelay(kMosiSetupMs);
    }
    HoldFrom(sckLowSince);
    in *= 2;
    LineTxd(true);  // rising edge: the chip samples MOSI
    const double highSince = Now();
    if (link == SpiLink::Straightforward) ClockDelay(kAfterRiseMs);
    if (readMiso && LineCts() == 1) in += 1;  // MISO is valid while SCK is high
    HoldFrom(highSince);
    LineTxd(false);  // falling edge: the chip shifts out its next bit
    sckLowSince = Now();
  }
  if (link == SpiLink::Straightforward) HoldFrom(sckLowSince);
  return in;
}

}  // namespace

void SpiUseLink(SpiLink chosen) { link = chosen; }
SpiLink SpiCurrentLink() { return link; }

void SpiExchange(uint8_t value) { lastSpiByte = ClockOut(value, true); }

void SpiSend(uint8_t value) {
  // The straightforward link reads every bit; its byte is kept as before.
  const bool read = link == SpiLink::Straightforward;
  const int in = ClockOut(value, read);
  lastSpiByte = read ? in : 0;
}

int LastSpiByte() { return lastSpiByte; }

void SpiSendInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  SpiSend(b1);
  SpiSend(b2);
  SpiSend(b3);
  SpiSend(b4);
}

int SpiReadInstruction(uint8_t b1, uint8_t b2, uint8_t b3) {
  SpiSend(b1);
  SpiSend(b2);
  SpiSend(b3);
  SpiExchange(0x00);
  return lastSpiByte;
}

}  // namespace korvane
