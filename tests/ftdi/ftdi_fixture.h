// SPDX-License-Identifier: GPL-3.0-or-later
// COM1 on the FTDI backend over our FT232R model, which drives the simulated
// adapter and ATmega8 on the virtual clock; and the same chip behind the
// serial backend, to compare what the chip sees.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftdi/ft232r_model.h"
#include "image/hex.h"
#include "isp/chip_part.h"
#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/isp_chip.h"
#include "sim/sim.h"
#include "tests/support/registry_scope.h"

namespace korvane::testing {

class FtdiTarget : public ::testing::Test {
 protected:
  void TearDown() override {
    port.PortClose();
    ftdi::UninstallModel();
    sim::Uninstall();
  }

  // (Re)starts the chip with the cable model in front of it and opens COM1
  // mapped to `name`; PortOpen's result.
  int StartFtdi(const ftdi::ModelOptions& model, const std::string& name = "ftdi",
                const sim::Options& options = sim::Options{}) {
    port.PortClose();
    sim::Install(options);
    ftdi::InstallModel(model);
    return OpenCom1(name);
  }

  // The same chip on the serial backend.
  int StartSerial(const sim::Options& options = sim::Options{}) {
    port.PortClose();
    ftdi::UninstallModel();
    sim::Install(options);
    return OpenCom1("sim");
  }

  // The chip's view without times: each instruction and RESET change.
  static std::vector<std::string> ChipView() {
    std::vector<std::string> view;
    char line[48];
    for (const sim::Event& e : sim::Events()) {
      switch (e.kind) {
        case sim::Event::Instruction:
          std::snprintf(line, sizeof line, "%02X %02X %02X %02X%s", e.bytes[0], e.bytes[1],
                        e.bytes[2], e.bytes[3], e.ignored ? " ignored" : "");
          view.push_back(line);
          break;
        case sim::Event::ResetLow:
          view.push_back("reset low");
          break;
        case sim::Event::ResetHigh:
          view.push_back("reset high");
          break;
        case sim::Event::Wait:
          break;
      }
    }
    return view;
  }

  // Makes this HEX fixture the image the test writes.
  void LoadFixture(const char* file) {
    const HexLoad load = HexLoadFile(std::string(KORVANE_FIXTURES) + "/" + file);
    ASSERT_TRUE(load.ok) << load.error;
    image_ = *load.image;
  }

  FlashImage image_;
  RegistryScope registry;
  ComPort port;
  IspJob job = JobOn(port);

 private:
  int OpenCom1(const std::string& name) {
    registry.MapDevice(1, name);
    const int opened = port.PortOpen("COM1:9600,N,8,1");
    port.ClockStart();
    sim::ResetCounters();
    sim::ClearEvents();
    ftdi::ResetModelCounters();
    return opened;
  }
};

}  // namespace korvane::testing
