// SPDX-License-Identifier: GPL-3.0-or-later
// A build without an AVR core (Windows): no program runs, and the simulated
// chip's target keeps echoing.
#include "sim/avr_target.h"

#include "i18n/language.h"

namespace korvane::sim::avr_target {

struct Runner::State {};

Runner::Runner(std::shared_ptr<std::mutex>) : state_(std::make_unique<State>()) {}
Runner::~Runner() = default;

bool Runner::Available(const Part&) { return false; }
void Runner::OnSent(std::function<void(int64_t, uint8_t)>) {}

Result Runner::Start(const Part&, std::span<const uint8_t>, std::span<uint8_t>, uint32_t, int64_t) {
  return Result::Fail(Tr("dieser Build hat keinen AVR-Kern"));
}

void Runner::Stop() {}
bool Runner::Active() const { return false; }

RunResult Runner::Run(int64_t atNs, const RunLimits&) {
  RunResult result;
  result.reachedNs = atNs;
  return result;
}

void Runner::Slip(int64_t) {}
void Runner::Hear(uint8_t, int64_t, const platform::LineSettings&) {}
bool Runner::PortReadsProgramFrames(const platform::LineSettings&) const { return true; }
uint64_t Runner::Cycles() const { return 0; }

}  // namespace korvane::sim::avr_target
