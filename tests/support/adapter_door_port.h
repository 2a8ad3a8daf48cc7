// SPDX-License-Identifier: GPL-3.0-or-later
// A port of the tests' own onto the simulated adapter, through the door the
// simulator keeps for other backends (sim::AdapterDrive, AdapterCts): the
// lines as the calls set them, no data path. A test derives from it for the
// wire it wants (what a call costs, where its change lands, a chip that
// loses step) by overriding Call and Cts.
#pragma once

#include <functional>
#include <memory>

#include "serial/platform.h"
#include "sim/sim.h"
#include "tests/support/lines_only_port.h"

namespace korvane::testing {

class AdapterDoorPort : public LinesOnlyPort {
 public:
  // As a real port: settings applied with DTR, RTS and the break off.
  Status SetSettings(const platform::LineSettings& settings) override {
    LinesOnlyPort::SetSettings(settings);
    dtr_ = rts_ = brk_ = false;
    sim::AdapterDrive(dtr_, rts_, brk_);
    return Status::Ok();
  }
  Status EscapeFunction(platform::Escape code) override {
    using platform::Escape;
    const bool on = code == Escape::SetDtr || code == Escape::SetRts || code == Escape::SetBreak;
    Call([&] {
      if (code == Escape::SetDtr || code == Escape::ClrDtr) dtr_ = on;
      if (code == Escape::SetBreak || code == Escape::ClrBreak) brk_ = on;
      if (code == Escape::SetRts || code == Escape::ClrRts) {
        if (rts_ != on) ResetMoved();
        rts_ = on;
      }
      sim::AdapterDrive(dtr_, rts_, brk_);
    });
    return Status::Ok();
  }
  Status ModemStatus(uint32_t* bits) override {
    Call([&] { *bits = Cts() ? platform::kModemCtsOn : 0; });
    return Status::Ok();
  }
  // The adapter's time: the simulator's virtual clock where it runs on one,
  // kept as long as the port.
  platform::Clock* OwnClock() override { return clock_.get(); }

 protected:
  // Runs one line call's effect; the plain form costs nothing.
  virtual void Call(const std::function<void()>& effect) { effect(); }
  // What CTS reads; the plain form is the adapter's.
  virtual bool Cts() { return sim::AdapterCts(); }
  // RESET has just changed.
  virtual void ResetMoved() {}

 private:
  bool dtr_ = false, rts_ = false, brk_ = false;
  const std::shared_ptr<platform::Clock> clock_ = sim::VirtualClockOrNull();
};

}  // namespace korvane::testing
