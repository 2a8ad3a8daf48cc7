// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for what lies behind the seam: a port that records every call
// and can be told to fail any of them, and a clock that only moves when
// something waits on it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "serial/platform.h"

namespace korvane::fakes {

// Settings and time-outs as short text, so a mismatch reads at a glance.
inline std::string Describe(const platform::LineSettings& s) {
  static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  static const char* const kStop[] = {"1", "1.5", "2"};
  return std::to_string(s.baud) + "," + kParity[static_cast<int>(s.parity)] + "," +
         std::to_string(s.dataBits) + "," + kStop[static_cast<int>(s.stopBits)];
}

inline std::string Describe(const platform::Timeouts& t) {
  return std::to_string(t.readIntervalMs) + "/" + std::to_string(t.readTotalMultiplierMs) + "/" +
         std::to_string(t.readTotalConstantMs) + "/" + std::to_string(t.writeTotalMultiplierMs) +
         "/" + std::to_string(t.writeTotalConstantMs);
}

// Shared between a test and the port it hands to the serial layer, so the
// test can still look after the layer has closed the port.
struct FakeLine {
  platform::LineSettings current;               // what GetSettings reports
  std::vector<platform::LineSettings> applied;  // every SetSettings, in order
  platform::Timeouts timeouts;
  std::deque<uint8_t> input;
  std::vector<uint8_t> output;
  uint32_t modemBits = 0;
  std::set<std::string> failing;   // names of methods that fail
  std::vector<std::string> calls;  // method names, escapes as "Escape <code>"
  int alive = 0;                   // ports currently open on this line
  // Receive errors since the port last asked; unset: the port does not
  // report them (and does not record the call).
  std::optional<platform::ReceiveErrorCounts> receiveErrors;
};

class FakePort final : public platform::Port {
 public:
  // With `ownClock`, the port runs on that clock (as a simulated board's does).
  explicit FakePort(std::shared_ptr<FakeLine> line, platform::Clock* ownClock = nullptr)
      : line_(std::move(line)), ownClock_(ownClock) {
    ++line_->alive;
  }
  ~FakePort() override { --line_->alive; }

  platform::Clock* OwnClock() override { return ownClock_; }

  platform::Status GetSettings(platform::LineSettings* settings) override {
    if (!Call("GetSettings")) return Failure("GetSettings");
    *settings = line_->current;
    return {};
  }
  platform::Status SetSettings(const platform::LineSettings& settings) override {
    if (!Call("SetSettings")) return Failure("SetSettings");
    line_->applied.push_back(settings);
    line_->current = settings;
    return {};
  }
  platform::Status SetTimeouts(const platform::Timeouts& timeouts) override {
    if (!Call("SetTimeouts")) return Failure("SetTimeouts");
    line_->timeouts = timeouts;
    return {};
  }
  platform::Status WriteByte(uint8_t value, bool* written) override {
    *written = false;
    if (!Call("WriteByte")) return Failure("WriteByte");
    line_->output.push_back(value);
    *written = true;
    return {};
  }
  platform::Status ReadByte(uint8_t* value, bool* got) override {
    *got = false;
    if (!Call("ReadByte")) return Failure("ReadByte");
    if (!line_->input.empty()) {
      *value = line_->input.front();
      line_->input.pop_front();
      *got = true;
    }
    return {};
  }
  platform::Status PurgeOutput() override {
    return Call("PurgeOutput") ? platform::Status{} : Failure("PurgeOutput");
  }
  platform::Status PurgeInput() override {
    if (!Call("PurgeInput")) return Failure("PurgeInput");
    line_->input.clear();
    return {};
  }
  platform::Status InputQueue(uint32_t* count) override {
    if (!Call("InputQueue")) return Failure("InputQueue");
    *count = static_cast<uint32_t>(line_->input.size());
    return {};
  }
  platform::Status EscapeFunction(platform::Escape code) override {
    std::string name = "Escape " + std::to_string(static_cast<int>(code));
    line_->calls.push_back(name);
    if (line_->failing.count("EscapeFunction") != 0) return Failure("EscapeFunction");
    return {};
  }
  platform::Status ModemStatus(uint32_t* bits) override {
    if (!Call("ModemStatus")) return Failure("ModemStatus");
    *bits = line_->modemBits;
    return {};
  }
  platform::Status ReceiveErrors(platform::ReceiveErrorCounts* counts) override {
    if (!line_->receiveErrors) return Port::ReceiveErrors(counts);
    *counts = platform::ReceiveErrorCounts{};
    if (!Call("ReceiveErrors")) return Failure("ReceiveErrors");
    *counts = *line_->receiveErrors;
    counts->reported = true;
    line_->receiveErrors = platform::ReceiveErrorCounts{};
    return {};
  }

 private:
  // Records the call; false when the test asked for it to fail.
  bool Call(const char* name) {
    line_->calls.push_back(name);
    return line_->failing.count(name) == 0;
  }
  static platform::Status Failure(const char* name) { return platform::Status::Fail(name, 5); }

  std::shared_ptr<FakeLine> line_;
  platform::Clock* ownClock_;
};

// A factory for PortRegisterBackend that opens ports on `line`, each on
// `ownClock` when one is given, or fails the way a missing device does when
// `openError` is set.
inline platform::PortFactory FakeBackend(std::shared_ptr<FakeLine> line, int openError = 0,
                                         platform::Clock* ownClock = nullptr) {
  return [line, openError, ownClock](platform::Status* status) -> std::unique_ptr<platform::Port> {
    if (openError != 0) {
      *status = platform::Status::Fail("fake open", openError);
      return nullptr;
    }
    *status = platform::Status::Ok();
    return std::make_unique<FakePort>(line, ownClock);
  };
}

// Time stands still until someone spins or sleeps on it; then it jumps.
class FakeClock final : public platform::Clock {
 public:
  FakeClock(int64_t frequency, int64_t now) : frequency_(frequency), now_(now) {}

  int64_t Frequency() override { return frequency_; }
  int64_t Now() override { return now_; }
  void SpinUntil(int64_t tick) override {
    spins.push_back(tick);
    if (tick > now_) now_ = tick;
  }
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }

  void Advance(int64_t ticks) { now_ += ticks; }

  std::vector<int64_t> spins;
  std::vector<uint32_t> sleeps;

 private:
  int64_t frequency_;
  int64_t now_;
};

}  // namespace korvane::fakes
