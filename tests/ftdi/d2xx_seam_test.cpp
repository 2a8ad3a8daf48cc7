// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R cable on Windows: the FTDI port over the product's D2XX seam,
// which loads our stand-in ftd2xx.dll from beside this program; the stand-in
// plays the cable model and the chip on a virtual clock of its own, which the
// port is paced by. Every job on both cable kinds, the Terminal's UART, how
// cables are named, a cable pulled mid-write, and what a write costs, which
// must be what the same write costs over the model directly (the Linux path).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ftdi/ft232r_model.h"
#include "ftdi/ftdi_port.h"
#include "image/hex.h"
#include "isp/chip_part.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "tests/ftdi/d2xx_standin.h"
#include "tests/support/environment.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

using testing::ScopedVariable;

// The stand-in's own exports, from the copy the seam loads.
class StandIn {
 public:
  StandIn() {
    module_ = LoadLibraryExA("ftd2xx.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (module_ == nullptr) return;
    Get("KorvaneStandInRestart", &restart);
    Get("KorvaneStandInNowNs", &nowNs);
    Get("KorvaneStandInSpinUntilNs", &spinUntilNs);
    Get("KorvaneStandInSleepMs", &sleepMs);
    Get("KorvaneStandInCount", &count);
    Get("KorvaneStandInResetCount", &resetCount);
    Get("KorvaneStandInRunning", &running);
    Get("KorvaneStandInChipFile", &chipFile);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool Loaded() const { return ok_; }

  KorvaneStandInCount Count() const {
    KorvaneStandInCount c{};
    count(&c);
    return c;
  }
  sim::ChipState Chip() const {
    std::string bytes(chipFile(nullptr, 0), '\0');
    chipFile(bytes.data(), bytes.size());
    sim::ChipState chip;
    EXPECT_EQ(sim::ParseChipFile(bytes, &chip).Text(), "");
    return chip;
  }

  KorvaneStandInRestartFn restart = nullptr;
  KorvaneStandInNowNsFn nowNs = nullptr;
  KorvaneStandInSpinUntilNsFn spinUntilNs = nullptr;
  KorvaneStandInSleepMsFn sleepMs = nullptr;
  KorvaneStandInCountFn count = nullptr;
  KorvaneStandInResetCountFn resetCount = nullptr;
  KorvaneStandInRunningFn running = nullptr;
  KorvaneStandInChipFileFn chipFile = nullptr;

 private:
  template <typename F>
  void Get(const char* name, F* slot) {
    const FARPROC proc = GetProcAddress(module_, name);
    ok_ = ok_ && proc != nullptr;
    *slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
  }

  HMODULE module_ = nullptr;  // kept loaded for the process: the seam's copy is this one
  bool ok_ = true;
};

StandIn& TheStandIn() {
  static StandIn* standIn = new StandIn;
  return *standIn;
}

// The stand-in's simulated clock, as the port's time base.
class StandInClock final : public platform::Clock {
 public:
  int64_t Frequency() override { return 1'000'000'000; }
  int64_t Now() override { return TheStandIn().nowNs(); }
  void SpinUntil(int64_t tick) override { TheStandIn().spinUntilNs(tick); }
  void Sleep(uint32_t ms) override { TheStandIn().sleepMs(ms); }
};

class D2xxPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheStandIn().Loaded()) << "ftd2xx.dll (the stand-in) is not beside this program";
  }
  void TearDown() override {
    port.PortClose();
    PortUnregisterBackendFamily("ftdi");
    ftdi::UninstallModel();
    sim::Uninstall();
  }

  // Starts the stand-in afresh with this cable and these devices (as
  // KORVANE_FTDI_MODEL_CABLE and _DEVICES take them) and opens COM1 mapped
  // to `name` through the D2XX seam; PortOpen's result.
  int Start(const std::string& cable, const std::string& devices, const std::string& name) {
    port.PortClose();
    Restart(cable, devices);
    // The port runs on the stand-in's clock, which it brings itself.
    registry.Family("ftdi", [this, texts = ftdi::FtdiStatusTexts()](
                                const std::string& device, platform::Status* status,
                                std::string* why) {
      return ftdi::OpenFtdiPort(device, ftdi::SystemUsb(), texts, status, why, &clock_);
    });
    return OpenCom1(name);
  }

  static void Restart(const std::string& cable, const std::string& devices) {
    ScopedVariable clock("KORVANE_SIM_CLOCK", "virtual");
    ScopedVariable cableKind("KORVANE_FTDI_MODEL_CABLE", cable);
    ScopedVariable plugged("KORVANE_FTDI_MODEL_DEVICES", devices);
    ScopedVariable state("KORVANE_SIM_STATE", std::nullopt);
    char error[256] = "";
    EXPECT_EQ(TheStandIn().restart(error, sizeof error), 0) << error;
  }

  int OpenCom1(const std::string& name) {
    registry.MapDevice(1, name);
    const int opened = port.PortOpen("COM1:9600,N,8,1");
    port.ClockStart();
    if (TheStandIn().resetCount != nullptr) TheStandIn().resetCount();
    ftdi::ResetModelCounters();
    return opened;
  }

  void LoadFixture(const char* file) {
    const HexLoad load = HexLoadFile(std::string(KORVANE_FIXTURES) + "/" + file);
    ASSERT_TRUE(load.ok) << load.error;
    image_ = *load.image;
  }

  StandInClock clock_;
  FlashImage image_;
  testing::RegistryScope registry;
  ComPort port;
  IspJob job = JobOn(port);
};

struct CableKind {
  const char* cable;  // KORVANE_FTDI_MODEL_CABLE
  const char* port;
};
const CableKind kCables[] = {{"rs232", "ftdi"}, {"ttl", "ftdi,ttl"}};

TEST_F(D2xxPort, everyJobRunsOnBothCableKindsAndLeavesTheTargetRunning) {
  for (const CableKind& kind : kCables) {
    SCOPED_TRACE(kind.port);
    ASSERT_EQ(Start(kind.cable, "", kind.port), 1) << port.PortOpenErrorText();
    EXPECT_TRUE(ReadChipInfo(job).IsAtmega8());

    LoadFixture("code_8k.hex");
    ASSERT_EQ(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
    const sim::ChipState chip = TheStandIn().Chip();
    const int size = image_.HighestAddress() + 1;
    ASSERT_EQ(size, 8192);
    EXPECT_TRUE(
        std::equal(image_.Data().begin(), image_.Data().begin() + size, chip.flash.begin()));
    const FlashContents back = ReadFlash(job, IspReport{});
    ASSERT_EQ(back.outcome, ReadOutcome::Read);
    ASSERT_GE(back.bytes.size(), static_cast<size_t>(size));
    EXPECT_TRUE(
        std::equal(image_.Data().begin(), image_.Data().begin() + size, back.bytes.begin()));

    FuseState fuses;
    RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
    EXPECT_EQ(fuses.FuseError(), 0);
    const ChipInfo info = ReadChipInfo(job);
    EXPECT_EQ(info.fuseLow, 0xA4);
    EXPECT_EQ(TheStandIn().Chip().fuseLow, 0xA4);
    EXPECT_EQ(TheStandIn().Count().violations, 0u);

    port.PortClose();
    EXPECT_EQ(TheStandIn().running(), 1);
  }
}

// The Terminal's bytes go through the chip's UART, and so do RTS (the
// target's RESET) and break (the adapter's SCK), with no bit-bang in between.
TEST_F(D2xxPort, theTerminalsUartCarriesBytesRtsAndBreak) {
  for (const CableKind& kind : kCables) {
    SCOPED_TRACE(kind.port);
    ASSERT_EQ(Start(kind.cable, "", kind.port), 1) << port.PortOpenErrorText();
    port.LineRts(true);
    ASSERT_EQ(TheStandIn().running(), 1);
    for (char c : std::string("Hallo")) port.PortWriteByte(c);
    port.ClockDelay(20);
    std::string echo;
    uint8_t block[16];
    for (size_t got; (got = port.PortReadBytes(block, sizeof block)) != 0;)
      echo.append(block, block + got);
    EXPECT_EQ(echo, "Hallo");
    const uint64_t bitbang = TheStandIn().Count().samples;

    port.LineRts(false);
    EXPECT_EQ(TheStandIn().running(), 0);
    port.LineRts(true);
    EXPECT_EQ(TheStandIn().running(), 1);

    const uint64_t edges = TheStandIn().Count().sckEdges;
    port.LineTxd(true);
    EXPECT_EQ(TheStandIn().Count().sckEdges, edges + 1);
    port.LineTxd(false);
    EXPECT_EQ(TheStandIn().Count().sckEdges, edges + 2);

    port.PortWriteByte('!');
    port.ClockDelay(5);
    EXPECT_EQ(port.PortReadByte(), '!');
    EXPECT_EQ(TheStandIn().Count().samples, bitbang) << "no bit-bang for the Terminal";
    EXPECT_EQ(TheStandIn().running(), 1);
    port.PortClose();
    EXPECT_EQ(TheStandIn().running(), 1);
  }
}

// D2XX has no bus and address: a cable is on bus 1 at its place in the list.
// A cable another program holds shows the library nothing but that.
TEST_F(D2xxPort, cablesAreNamedByListPlaceOrSerialAndABusyOneSaysSo) {
  struct Case {
    const char* devices;
    const char* name;
    const char* error;  // "" when it opens; else the start of the message
  };
  const Case cases[] = {
      {"two", "ftdi:1:2", ""},
      {"two", "ftdi:KV000002", ""},
      {"two", "ftdi",
       "mehrere FTDI-Kabel angeschlossen: KV000001 (Bus 1, Gerät 1), KV000002 (Bus 1, Gerät 2); "
       "eines mit ftdi:SERIENNUMMER oder ftdi:BUS:GERÄT wählen"},
      {"two", "ftdi:1:3",
       "kein FTDI-Kabel an Bus 1, Gerät 3 (angeschlossen: KV000001 (Bus 1, Gerät 1), KV000002 "
       "(Bus 1, Gerät 2))"},
      {"none", "ftdi", "kein FTDI-Kabel (FT232R, 0403:6001) angeschlossen"},
      {"not-r", "ftdi", "FTDI-Kabel KV000001 (Bus 1, Gerät 1) hat einen FT232BM, kein FT232R"},
      {"busy", "ftdi",
       "FTDI-Kabel ohne Seriennummer (Bus 1, Gerät 1) ist belegt, ein anderes "
       "Programm nutzt es"},
      {"busy", "ftdi:KV000001",
       "FTDI-Kabel KV000001 nicht gefunden: ein FTDI-Kabel (Bus 1, Gerät 1) ist belegt, ein "
       "anderes Programm nutzt es, und seine Seriennummer ist so nicht lesbar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.devices) + " " + c.name);
    const std::string error = c.error;
    EXPECT_EQ(Start("", c.devices, c.name), error.empty() ? 1 : 0);
    EXPECT_EQ(port.PortOpenErrorText().substr(0, error.size()), error) << port.PortOpenErrorText();
    if (error.empty()) {
      EXPECT_TRUE(ReadChipInfo(job).IsAtmega8());
      port.PortClose();
    }
  }
}

// What the port list shows of each cable: its COM port, which takes a short
// open, and whether another program holds it, which the library tells by a
// flag and nothing else.
TEST_F(D2xxPort, theListGivesEachCableItsComPortAndMarksOneHeldElsewhere) {
  struct Case {
    const char* devices;
    std::vector<std::string> listed;  // serial, COM port, held elsewhere
  };
  const Case cases[] = {
      {"two", {"KV000001 COM5", "KV000002 COM6"}},
      {"busy", {" COM0 in use"}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    Restart("", c.devices);
    std::vector<ftdi::DeviceInfo> devices;
    EXPECT_TRUE(ftdi::SystemUsb()->List(&devices).Ok());
    std::vector<std::string> listed;
    for (const ftdi::DeviceInfo& d : devices)
      listed.push_back(d.serial + " COM" + std::to_string(d.comPort) + (d.inUse ? " in use" : ""));
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(D2xxPort, aCablePulledDuringAWriteFailsTheJobAtOnceAndLeavesTheTargetRunning) {
  ASSERT_EQ(Start("rs232,pulled:20000", "", "ftdi"), 1) << port.PortOpenErrorText();
  LoadFixture("code_8k.hex");
  const int64_t before = clock_.Now();
  EXPECT_NE(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
  EXPECT_LT(clock_.Now() - before, 5'000'000'000) << "no time-out waited";
  EXPECT_EQ(std::string(port.PortLastError().op), "ftdi_read_data (FT_Read: FT_IO_ERROR)");
  EXPECT_EQ(TheStandIn().running(), 1);
  port.PortClose();
  EXPECT_EQ(TheStandIn().running(), 1);
}

// The seam's calls mean on D2XX what they mean on libftdi: a baud argument
// gives the same sample clock (D2XX takes four times libftdi's argument in
// bit-bang), and a write with its reads in flight takes about as long.
TEST_F(D2xxPort, theSameSeamCallsTakeTheSameTimeOnEitherLibrary) {
  // What each of a few bursts costs, from the open on.
  const auto bursts = [](ftdi::Usb& usb, const std::function<int64_t()>& now) {
    std::vector<int64_t> ns;
    std::vector<ftdi::DeviceInfo> devices;
    EXPECT_TRUE(usb.List(&devices).Ok());
    if (devices.empty()) return ns;
    EXPECT_TRUE(usb.OpenBusAddr(devices[0].bus, devices[0].address).Ok());
    EXPECT_TRUE(usb.SetBitmode(0x15, ftdi::Mode::SyncBitbang).Ok());
    for (int baud : {625, 25000, 187500}) {
      const std::vector<uint8_t> out(384, 0x04);
      std::vector<uint8_t> in(out.size());
      const int64_t before = now();
      EXPECT_TRUE(usb.SetBaudrate(baud).Ok());
      uint64_t write = 0;
      EXPECT_TRUE(usb.SubmitWrite(out.data(), out.size(), &write).Ok());
      for (size_t got = 0; got < in.size();) {
        uint64_t read = 0;
        EXPECT_TRUE(usb.SubmitRead(in.data() + got, in.size() - got, &read).Ok());
        const ftdi::UsbResult r = usb.Finish(read);
        if (!r.Ok()) break;
        got += static_cast<size_t>(r.code);
      }
      EXPECT_EQ(usb.Finish(write).code, 384);
      ns.push_back(now() - before);
    }
    EXPECT_TRUE(usb.Close().Ok());
    return ns;
  };
  sim::Install(sim::Options{});
  ftdi::InstallModel(ftdi::ModelOptions{});
  const std::vector<int64_t> model = bursts(*ftdi::NewModelUsb(), [] { return sim::NowNs(); });
  ftdi::UninstallModel();
  sim::Uninstall();
  Restart("", "");
  const std::vector<int64_t> d2xx = bursts(*ftdi::SystemUsb(), [this] { return clock_.Now(); });
  ASSERT_EQ(model.size(), 3u);
  ASSERT_EQ(d2xx.size(), 3u);
  // The driver's reads are its own, so the ends of a burst may fall a little
  // differently; a clock off by the factor of four would not.
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(d2xx[i]), static_cast<double>(model[i]),
                0.1 * static_cast<double>(model[i]))
        << "burst " << i;
  }
}

// Writes and reads are in flight together on Windows too: the same 8 KB
// write and verify costs about the modelled time and the transfers it costs
// over the model on the Linux path, and no more than the budget.
TEST_F(D2xxPort, anEightKilobyteWriteCostsWhatItCostsOverTheModel) {
  sim::Install(sim::Options{});
  ftdi::InstallModel(ftdi::ModelOptions{});
  ASSERT_EQ(OpenCom1("ftdi"), 1) << port.PortOpenErrorText();
  LoadFixture("code_8k.hex");
  int64_t start = sim::NowNs();
  ASSERT_EQ(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
  const int64_t modelNs = sim::NowNs() - start;
  const ftdi::ModelCounters model = ftdi::ModelCount();
  port.PortClose();
  ftdi::UninstallModel();
  sim::Uninstall();

  ASSERT_EQ(Start("", "", "ftdi"), 1) << port.PortOpenErrorText();
  LoadFixture("code_8k.hex");
  start = clock_.Now();
  ASSERT_EQ(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
  const int64_t d2xxNs = clock_.Now() - start;
  const KorvaneStandInCount d2xx = TheStandIn().Count();

  const uint64_t transfers = model.writes + model.reads + model.other;
  const uint64_t d2xxTransfers = d2xx.writes + d2xx.reads + d2xx.other;
  std::printf(
      "8 KB write and verify: %.3f s modelled over the model, %.3f s over D2XX; "
      "%llu and %llu transfers, %.3f and %.3f per flash byte\n",
      static_cast<double>(modelNs) / 1e9, static_cast<double>(d2xxNs) / 1e9,
      static_cast<unsigned long long>(transfers), static_cast<unsigned long long>(d2xxTransfers),
      static_cast<double>(transfers) / 8192.0, static_cast<double>(d2xxTransfers) / 8192.0);
  EXPECT_LE(static_cast<double>(d2xxNs), 1.1 * static_cast<double>(modelNs));
  EXPECT_LE(static_cast<double>(d2xxTransfers), 1.1 * static_cast<double>(transfers));
  EXPECT_LE(static_cast<double>(d2xxTransfers) / 8192.0, 0.7);
  EXPECT_EQ(d2xx.samples, model.samples);
  EXPECT_EQ(d2xx.violations, 0u);
}

}  // namespace
}  // namespace korvane
