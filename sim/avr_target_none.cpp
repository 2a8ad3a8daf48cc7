// SPDX-License-Identifier: GPL-3.0-or-later
// A build without an AVR core (Windows): no program runs, and the simulated
// chip's target keeps echoing.
#include "sim/avr_target.h"

#include "i18n/language.h"

namespace korvane::sim::avr_target {

bool Available(const Part&) { return false; }
void OnSent(std::function<void(int64_t, uint8_t)>) {}

bool Start(const Part&, std::span<const uint8_t>, std::span<uint8_t>, uint32_t, int64_t,
           std::string* why) {
  *why = Tr("dieser Build hat keinen AVR-Kern");
  return false;
}

void Stop() {}
bool Active() { return false; }

RunResult Run(int64_t atNs, const RunLimits&) {
  RunResult result;
  result.reachedNs = atNs;
  return result;
}

void Slip(int64_t) {}
void Hear(uint8_t, int64_t, const platform::LineSettings&) {}
bool PortReadsProgramFrames(const platform::LineSettings&) { return true; }
uint64_t Cycles() { return 0; }

}  // namespace korvane::sim::avr_target
