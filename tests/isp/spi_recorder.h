// SPDX-License-Identifier: GPL-3.0-or-later
// A port that records what an SPI master drives on the adapter's lines and
// answers on CTS from a script: a stand-in chip reduced to its wire.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "serial/platform.h"
#include "serial/serial.h"
#include "tests/support/registry_scope.h"

namespace korvane::testing {

struct SpiWire {
  std::vector<platform::Escape> escapes;    // every escape call, in order
  std::vector<uint8_t> mosiBytes;           // MOSI sampled at rising SCK edges, by 8
  int bitsInByte = 0;
  uint8_t shiftIn = 0;
  bool dtr = false, rts = false, sck = false;
  int modemReads = 0;
  // The byte the "chip" shifts out while byte n (0-based) comes in; it sees
  // the bytes received before it.
  using MisoScript = std::function<uint8_t(size_t n, const std::vector<uint8_t>& before)>;
  MisoScript miso =
      [](size_t, const std::vector<uint8_t>&) { return uint8_t{0}; };
};

class SpiRecorderPort : public platform::Port {
 public:
  explicit SpiRecorderPort(SpiWire* wire) : wire_(wire) {}
  platform::Status GetSettings(platform::LineSettings* s) override { *s = {}; return {}; }
  platform::Status SetSettings(const platform::LineSettings&) override { return {}; }
  platform::Status SetTimeouts(const platform::Timeouts&) override { return {}; }
  platform::Status WriteByte(uint8_t, bool* written) override { *written = true; return {}; }
  platform::Status ReadByte(uint8_t*, bool* got) override { *got = false; return {}; }
  platform::Status PurgeOutput() override { return {}; }
  platform::Status PurgeInput() override { return {}; }
  platform::Status InputQueue(uint32_t* count) override { *count = 0; return {}; }
  platform::Status EscapeFunction(platform::Escape code) override {
    using platform::Escape;
    wire_->escapes.push_back(code);
    switch (code) {
      case Escape::SetDtr: wire_->dtr = true; break;
      case Escape::ClrDtr: wire_->dtr = false; break;
      case Escape::SetRts: wire_->rts = true; break;
      case Escape::ClrRts: wire_->rts = false; break;
      case Escape::SetBreak:
        if (!wire_->sck) Sample();
        wire_->sck = true;
        break;
      case Escape::ClrBreak: wire_->sck = false; break;
    }
    return {};
  }
  platform::Status ModemStatus(uint32_t* bits) override {
    ++wire_->modemReads;
    // CTS is read after a rising edge: the bit belongs to the byte that edge
    // clocked (the one just completed when it was the eighth).
    const size_t n = wire_->mosiBytes.size();
    *bits = 0;
    if (n == 0 && wire_->bitsInByte == 0) return {};
    const size_t index = wire_->bitsInByte == 0 ? n - 1 : n;
    const int k = wire_->bitsInByte == 0 ? 7 : wire_->bitsInByte - 1;
    const std::vector<uint8_t> before(wire_->mosiBytes.begin(),
                                      wire_->mosiBytes.begin() + static_cast<long>(index));
    if ((wire_->miso(index, before) >> (7 - k)) & 1) *bits = platform::kModemCtsOn;
    return {};
  }

 private:
  void Sample() {
    wire_->shiftIn = static_cast<uint8_t>(wire_->shiftIn << 1 | (wire_->dtr ? 1 : 0));
    if (++wire_->bitsInByte == 8) {
      wire_->mosiBytes.push_back(wire_->shiftIn);
      wire_->bitsInByte = 0;
      wire_->shiftIn = 0;
    }
  }
  SpiWire* wire_;
};

// COM1 as this recorder for the life of the object, open on a port of its
// own with a job on it.
class SpiRecorder {
 public:
  explicit SpiRecorder(SpiLink link = SpiLink::Fast) {
    registry.Backend("spi-recorder", [this](platform::Status*) {
      return std::make_unique<SpiRecorderPort>(&wire);
    });
    registry.MapDevice(1, "spi-recorder");
    port.PortOpen("COM1:9600,N,8,1");
    job.link = link;
    wire.escapes.clear();
  }
  SpiWire wire;
  RegistryScope registry;
  ComPort port;
  IspJob job = JobOn(port);
};

}  // namespace korvane::testing
