// SPDX-License-Identifier: GPL-3.0-or-later
// A test fixture with COM1 on the simulated adapter and ATmega8 (or another
// part), on the simulator's virtual clock: a port of its own and the job
// that runs on it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "image/hex.h"
#include "isp/chip_part.h"
#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/support/registry_scope.h"

namespace korvane::testing {

// Signatures no part has, which the programmer must not take for any chip:
// the readings of a stuck MISO line, one that differs from the ATmega8's
// only in its last byte, and one only in its first.
inline const std::vector<std::array<uint8_t, 3>> kForeignSignatures = {
    {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x1E, 0x93, 0x08}, {0x1F, 0x93, 0x07}};

class SimTarget : public ::testing::Test {
 protected:
  void SetUp() override { Start(sim::Options{}); }
  void TearDown() override {
    port.PortClose();
    sim::Uninstall();
  }

  // (Re)starts the simulation with these options, COM1 open on it.
  void Start(const sim::Options& options) {
    sim::Install(options);
    registry.MapDevice(1, "sim");
    ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
    port.ClockStart();
    sim::ResetCounters();
    sim::ClearEvents();
  }

  // Starts the simulation with this part behind the adapter.
  void StartPart(const Part& part) {
    sim::Options options;
    options.part = &part;
    options.signature = part.signature;
    Start(options);
  }

  // Starts the simulation with a chip that answers with this signature.
  void StartWithSignature(const std::array<uint8_t, 3>& signature) {
    sim::Options options;
    options.fault = sim::Fault::OtherSignature;
    options.signature = signature;
    Start(options);
  }

  // The instructions the chip received, in order, taken or not.
  static std::vector<std::array<uint8_t, 4>> Instructions() {
    std::vector<std::array<uint8_t, 4>> out;
    for (const auto& e : sim::Events())
      if (e.kind == sim::Event::Instruction) out.push_back(e.bytes);
    return out;
  }

  RegistryScope registry;
  ComPort port;
  IspJob job = JobOn(port);
};

}  // namespace korvane::testing
