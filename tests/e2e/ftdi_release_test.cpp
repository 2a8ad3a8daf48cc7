// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever way a job on an FT232R cable ends (done, or the cable pulled),
// the target runs again once the port is let go: RESET is released
// on every path. In process, on our model of the cable, with the same calls
// korvane-cli makes around a command.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ftdi/ft232r_model.h"
#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/isp_chip.h"
#include "sim/sim.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

struct Job {
  const char* name;
  std::function<bool(IspJob& job)> run;  // true when the job did what it was asked
  int64_t pullAfterSamples;   // a point well inside the job, counted from the open
  bool pulledToo = true;      // whether the pulled cable is one of its paths
};

class FtdiRelease : public ::testing::Test {
 protected:
  void TearDown() override {
    ftdi::UninstallModel();
    sim::Uninstall();
  }

  // Opens the cable as korvane-cli does, on a port and job of its own, runs
  // the job, lets go; whether the job said it worked.
  bool RunOnCable(const std::string& name, const ftdi::ModelOptions& model,
                  const std::function<bool(IspJob& job)>& run) {
    sim::Options options;
    options.virtualClock = true;
    sim::Install(options);
    ftdi::InstallModel(model);
    registry.MapDevice(1, name);
    ComPort port;
    EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1) << port.PortOpenErrorText();
    port.PortSetTimeouts(300);
    port.LineRts(true);
    port.ClockStart();
    IspJob job = JobOn(port);
    const bool done = run(job);
    port.PortClose();
    return done;
  }

  // The samples an open takes (the sample rate is measured there).
  int64_t OpenSamples() {
    const bool opened = RunOnCable("ftdi", ftdi::ModelOptions{}, [](IspJob&) { return true; });
    const int64_t samples = static_cast<int64_t>(ftdi::ModelCount().samples);
    ftdi::UninstallModel();
    sim::Uninstall();
    EXPECT_TRUE(opened);
    return samples;
  }

  testing::RegistryScope registry;
};

TEST_F(FtdiRelease, theTargetRunsAfterEveryJobOnEveryPath) {
  const std::string image = std::string(KORVANE_FIXTURES) + "/blink_2k.hex";
  const Job jobs[] = {
      {"flash",
       [&](IspJob& job) {
         const HexLoad load = LoadForFlash(image);
         if (!load.ok) return false;
         return FlashWrite(job, *load.image, IspReport{}, kFastTiming).outcome ==
                FlashOutcome::Written;
       },
       20000},
      // Not pulled: a read through a cable that is gone still ends as read.
      {"read", [](IspJob& job) { return ReadFlash(job, IspReport{}).outcome == ReadOutcome::Read; },
       5000},
      {"fuses",
       [](IspJob& job) {
         FuseState fuses;
         RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
         return fuses.LastFuseWrite().failure == FuseFailure::None;
       },
       300},
      {"signature", [](IspJob& job) { return ReadChipInfo(job).answered; }, 30},
  };
  struct Path {
    const char* what;
    const char* port;
    bool ttlCable;
    bool pulled;
    bool works;
  };
  const Path paths[] = {
      {"RS-232 cable", "ftdi", false, false, true},
      {"TTL cable", "ftdi,ttl", true, false, true},
      {"RS-232 cable named by serial", "ftdi:KV000001", false, false, true},
      {"RS-232 cable pulled", "ftdi", false, true, false},
      {"TTL cable pulled", "ftdi:1:7,ttl", true, true, false},
  };
  const int64_t opening = OpenSamples();
  for (const Job& job : jobs) {
    for (const Path& path : paths) {
      if (path.pulled && !job.pulledToo) continue;
      SCOPED_TRACE(std::string(job.name) + " on " + path.what);
      ftdi::ModelOptions model;
      model.ttlCable = path.ttlCable;
      if (path.pulled) model.pullAfterSamples = opening + job.pullAfterSamples;
      EXPECT_EQ(RunOnCable(path.port, model, job.run), path.works);
      EXPECT_TRUE(sim::ProcessChip().Running());
      if (path.pulled) {
        EXPECT_GE(ftdi::ModelCount().samples, uint64_t(model.pullAfterSamples));
      }
      ftdi::UninstallModel();
      sim::Uninstall();
    }
  }
}

// A cable that does not open gives no instruction and leaves a running
// target running.
TEST_F(FtdiRelease, aCableThatDoesNotOpenLeavesTheTargetRunning) {
  ftdi::ModelDevice notR;
  notR.type = ftdi::ChipType::Bm;
  ftdi::ModelDevice noPermission;
  noPermission.noPermission = true;
  ftdi::ModelDevice second;
  second.serial = "KV000002";
  second.address = 8;
  struct Case {
    const char* what;
    std::vector<ftdi::ModelDevice> devices;
  };
  const Case cases[] = {
      {"none", {}},
      {"two", {ftdi::ModelDevice{}, second}},
      {"not an R", {notR}},
      {"no permission", {noPermission}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Options options;
    options.virtualClock = true;
    sim::Install(options);
    ftdi::ModelOptions model;
    model.devices = c.devices;
    ftdi::InstallModel(model);
    sim::AdapterDrive(false, true, false);  // running, as a closed port leaves it
    ASSERT_TRUE(sim::ProcessChip().Running());
    registry.MapDevice(1, "ftdi");
    ComPort port;
    EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 0);
    EXPECT_FALSE(port.PortOpenErrorText().empty());
    port.PortClose();
    EXPECT_TRUE(sim::ProcessChip().Running());
    EXPECT_EQ(sim::Count().instructions, 0u);
    ftdi::UninstallModel();
    sim::Uninstall();
  }
}

}  // namespace
}  // namespace korvane
