// SPDX-License-Identifier: GPL-3.0-or-later
// A port of the tests' own that is all control lines: the settings and
// time-outs are taken, bytes written go nowhere and none arrive. A test
// derives from it for where its lines go.
#pragma once

#include "serial/platform.h"

namespace korvane::testing {

class LinesOnlyPort : public platform::Port {
 public:
  using Status = platform::Status;

  Status GetSettings(platform::LineSettings* settings) override {
    *settings = settings_;
    return Status::Ok();
  }
  Status SetSettings(const platform::LineSettings& settings) override {
    settings_ = settings;
    return Status::Ok();
  }
  Status SetTimeouts(const platform::Timeouts&) override { return Status::Ok(); }
  Status WriteByte(uint8_t, bool* written) override {
    *written = true;
    return Status::Ok();
  }
  Status ReadByte(uint8_t*, bool* got) override {
    *got = false;
    return Status::Ok();
  }
  Status PurgeOutput() override { return Status::Ok(); }
  Status PurgeInput() override { return Status::Ok(); }
  Status InputQueue(uint32_t* count) override {
    *count = 0;
    return Status::Ok();
  }

 private:
  platform::LineSettings settings_;
};

}  // namespace korvane::testing
