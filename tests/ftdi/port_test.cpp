// SPDX-License-Identifier: GPL-3.0-or-later
// The FTDI port over the model: which cable a name opens and why one does
// not, the cable's inversions, the sample rate it settles on whatever the
// chip's clock factor, the switch to the UART and back, and the target left
// running when the port lets go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "i18n/language.h"
#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/isp_job.h"
#include "isp/programming_mode.h"
#include "isp/spi.h"
#include "serial/com_port.h"
#include "tests/ftdi/ftdi_fixture.h"

namespace korvane {
namespace {

using ftdi::ChipType;
using ftdi::ModelDevice;
using ftdi::ModelOptions;

class FtdiPort : public testing::FtdiTarget {};

ModelDevice Device(const char* serial, int address, ChipType type = ChipType::R,
                   bool noPermission = false) {
  ModelDevice device;
  device.serial = serial;
  device.address = address;
  device.type = type;
  device.noPermission = noPermission;
  return device;
}

TEST_F(FtdiPort, aNameOpensTheCableItNamesOrSaysWhyNot) {
  const std::vector<ModelDevice> two = {Device("KV000001", 7), Device("KV000002", 8)};
  struct Case {
    std::vector<ModelDevice> devices;
    const char* name;
    const char* error;  // "" when it opens; else the start of the message
  };
  const Case cases[] = {
      {{Device("KV000001", 7)}, "ftdi", ""},
      {{Device("KV000001", 7)}, "ftdi,ttl", ""},
      {two, "ftdi:KV000002", ""},
      {two, "ftdi:1:8,ttl", ""},
      {{}, "ftdi", "kein FTDI-Kabel (FT232R, 0403:6001) angeschlossen"},
      {two, "ftdi",
       "mehrere FTDI-Kabel angeschlossen: KV000001 (Bus 1, Gerät 7), KV000002 (Bus 1, Gerät 8); "
       "eines mit ftdi:SERIENNUMMER oder ftdi:BUS:GERÄT wählen"},
      {two, "ftdi:KV000009",
       "FTDI-Kabel KV000009 nicht angeschlossen (angeschlossen: KV000001 (Bus 1, Gerät 7), "
       "KV000002 (Bus 1, Gerät 8))"},
      {two, "ftdi:2:8", "kein FTDI-Kabel an Bus 2, Gerät 8"},
      {{Device("KV000001", 7, ChipType::Bm)},
       "ftdi",
       "FTDI-Kabel KV000001 (Bus 1, Gerät 7) hat einen FT232BM, kein FT232R"},
      {{Device("KV000001", 7, ChipType::R, true)},
       "ftdi",
       "FTDI-Kabel an Bus 1, Gerät 7: keine Berechtigung für /dev/bus/usb/001/007. Abhilfe: das "
       "Korvane-Paket installiert die udev-Regel dafür; ohne Paket resources/60-korvane.rules "
       "nach /etc/udev/rules.d/60-korvane.rules kopieren oder dort die Zeile "
       "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
       "TAG+=\"uaccess\", GROUP=\"dialout\", MODE=\"0660\" eintragen, dann das Kabel neu einstecken"},
      {two, "ftdi:", "Portname „ftdi:“: nach „ftdi:“ fehlt"},
      {two, "ftdi:1:x", "Portname „ftdi:1:x“: GERÄT ist eine USB-Adresse von 1 bis 127"},
      {two, "ftdi:0:7", "Portname „ftdi:0:7“: BUS ist eine Zahl von 1 bis 255"},
      {two, "ftdi,rs485", "Portname „ftdi,rs485“: unbekannte Angabe „rs485“"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOptions model;
    model.devices = c.devices;
    model.ttlCable = std::string(c.name).find(",ttl") != std::string::npos;
    const int opened = StartFtdi(model, c.name);
    const std::string error = c.error;
    EXPECT_EQ(opened, error.empty() ? 1 : 0);
    EXPECT_EQ(port.PortOpenErrorText().substr(0, error.size()), error) << port.PortOpenErrorText();
    if (opened == 1) {
      EXPECT_TRUE(ReadChipInfo(job).IsAtmega8());
      port.PortClose();
    }
    // A cable that was opened, even one refused afterwards, lets the target run.
    if (opened == 1 || (c.devices.size() == 1 && c.devices[0].type != ChipType::R)) {
      EXPECT_TRUE(sim::ProcessChip().Running());
    }
  }
}

// The messages built from a cable list, a chip name and a device node come
// out as whole English sentences, nothing German glued in between.
TEST_F(FtdiPort, theAssembledMessagesComeOutWholeInEnglish) {
  struct Case {
    std::vector<ModelDevice> devices;
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {{Device("KV000001", 7), Device("", 8)},
       "ftdi",
       "several FTDI cables connected: KV000001 (bus 1, device 7), no serial number (bus 1, "
       "device 8); choose one with ftdi:SERIAL or ftdi:BUS:DEVICE"},
      {{Device("KV000001", 7, ChipType::Bm)},
       "ftdi",
       "FTDI cable KV000001 (bus 1, device 7) has an FT232BM, not an FT232R: only that one can "
       "switch the lines in step"},
      {{Device("KV000001", 7, ChipType::R, true)},
       "ftdi:KV000009",
       "FTDI cable at bus 1, device 7: no permission for /dev/bus/usb/001/007. Fix: the Korvane "
       "package installs the udev rule for this; without the package, copy "
       "resources/60-korvane.rules to /etc/udev/rules.d/60-korvane.rules or put the line "
       "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
       "TAG+=\"uaccess\", GROUP=\"dialout\", MODE=\"0660\" there, then plug the cable in again"},
  };
  SetLanguage(Language::English);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOptions model;
    model.devices = c.devices;
    EXPECT_EQ(StartFtdi(model, c.name), 0);
    EXPECT_EQ(port.PortOpenErrorText(), c.error);
  }
  SetLanguage(Language::German);
}

// Every level the port drives passes through the cable's transceiver (or
// none); a port told the wrong kind of cable gets no answer and writes nothing.
TEST_F(FtdiPort, theCablesInversionsAreAppliedToEverySample) {
  struct Case {
    bool ttlCable;
    const char* name;
    bool works;
  };
  const Case cases[] = {
      {false, "ftdi", true},
      {true, "ftdi,ttl", true},
      {true, "ftdi", false},
      {false, "ftdi,ttl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.ttlCable ? " on a TTL cable" : " on an RS-232 cable"));
    ModelOptions model;
    model.ttlCable = c.ttlCable;
    ASSERT_EQ(StartFtdi(model, c.name), 1);
    LoadFixture("blink_2k.hex");
    const FlashResult result = FlashWrite(job, image_, IspReport{}, kFastTiming);
    EXPECT_EQ(result.outcome, c.works ? FlashOutcome::Written : FlashOutcome::NoAnswer);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
    if (!c.works) {
      EXPECT_EQ(sim::Chip(), sim::FactoryChip());
      EXPECT_EQ(sim::Count().instructions, 0u);
    }
    port.PortClose();
    // Released as this cable's RESET wants it; the wrong setting cannot know.
    if (c.works) {
      EXPECT_TRUE(sim::ProcessChip().Running());
    }
  }
}

// The divisor is chosen for the fastest clock the documents name, so no
// reading of them clocks the chip faster than 400 kHz, and a cable faster
// than all of them is slowed to fit. The internal 8 MHz clock asks for
// shorter levels; the rate follows, computed the same way, up to 1 MHz.
TEST_F(FtdiPort, noClockFactorTakesTheChipAboveFourHundredKilohertz) {
  struct Case {
    int factor;
    int64_t factoryLongest;  // the shortest level at the factory clock, at most
    int64_t fastShortest;    // at 8 MHz: at least, and below 2 us when not 0
  };
  const Case cases[] = {
      {4, 40'000, 0},           // 16 times slower than the divisor's reading
      {16, 10'000, 0},
      {64, 2'500, 1'000},       // the documented fastest: exactly the limit
      {128, 2'800, 1'000},      // measured, beyond the documents
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    ModelOptions model;
    model.clockFactor = c.factor;
    ASSERT_EQ(StartFtdi(model), 1) << port.PortOpenErrorText();
    ASSERT_TRUE(ReadChipInfo(job).answered);
    const sim::Counters& count = sim::Count();
    EXPECT_EQ(count.violations, 0u);
    for (int64_t shortest : {count.shortestSckLowNs, count.shortestSckHighNs}) {
      EXPECT_GE(shortest, 2500);
      EXPECT_LE(shortest, c.factoryLongest);
    }
    FuseState fuses;
    RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
    ASSERT_EQ(fuses.FuseError(), 0);
    sim::ResetCounters();
    ASSERT_TRUE(ReadChipInfo(job).answered);
    EXPECT_EQ(count.violations, 0u) << sim::Violations().front();
    if (c.fastShortest == 0) continue;
    for (int64_t shortest : {count.shortestSckLowNs, count.shortestSckHighNs}) {
      EXPECT_GE(shortest, c.fastShortest);
      EXPECT_LT(shortest, 2000);
    }
  }
}

// The rate measured at the open wanders with a busy bus or host; the clock
// must not. Fifty opens and flash jobs with random extra latency on every
// transfer, and fifty opens on the real clock with every core of the machine
// spinning, where the measurement itself is pushed about, each followed by
// Programming Enable (on the real clock a flash job each would take minutes
// on a loaded machine): every SCK level the chip saw is at least 2.5 us, and
// every flash holds its image.
TEST_F(FtdiPort, theClockStaysSafeWhateverTheMeasurementMeets) {
  struct Case {
    const char* what;
    int64_t jitterNs;
    bool everyCoreBusy;
  };
  const Case cases[] = {
      {"up to 0.9 ms more per transfer", 900'000, false},
      {"every core busy", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stopped and joined however the case ends, a failed assertion included.
    struct Spinners {
      std::atomic<bool> stop{false};
      std::vector<std::thread> threads;
      ~Spinners() {
        stop = true;
        for (std::thread& thread : threads) thread.join();
      }
    } spinners;
    if (c.everyCoreBusy) {
      for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        spinners.threads.emplace_back([&stop = spinners.stop] {
          while (!stop.load(std::memory_order_relaxed)) {
          }
        });
    }
    int64_t shortest = INT64_MAX;
    // Two pages: a write and a verify, small enough for fifty.
    std::vector<uint8_t> bytes(128);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string image = HexWriteText(bytes);
    for (uint64_t run = 0; run < 50; ++run) {
      SCOPED_TRACE(run);
      ModelOptions model;
      model.jitterNs = c.jitterNs;
      model.seed = run + 1;
      sim::Options chip;
      chip.virtualClock = !c.everyCoreBusy;
      chip.recordEvents = false;
      ASSERT_EQ(StartFtdi(model, "ftdi", chip), 1) << port.PortOpenErrorText();
      if (!chip.virtualClock) {
        EXPECT_TRUE(EnterProgramming(job, ResetPulse{1, 1, 25}));
        LeaveProgramming(job);
        const sim::Counters& count = sim::Count();
        EXPECT_EQ(count.violations, 0u);
        shortest = std::min({shortest, count.shortestSckLowNs, count.shortestSckHighNs});
        continue;
      }
      const HexLoad load = HexLoadText(image);
      ASSERT_TRUE(load.ok);
      const FlashImage& written = *load.image;
      ASSERT_EQ(FlashWrite(job, written, IspReport{}, kFastTiming).outcome, FlashOutcome::Written);
      const sim::Counters& count = sim::Count();
      EXPECT_EQ(count.violations, 0u);
      shortest = std::min({shortest, count.shortestSckLowNs, count.shortestSckHighNs});
      const int size = written.HighestAddress() + 1;
      EXPECT_TRUE(std::equal(written.Data().begin(), written.Data().begin() + size,
                             sim::Chip().flash.begin()));
    }
    EXPECT_GE(shortest, 2500);
  }
}

// A port runs on the simulated chip's clock, which it brings itself: a wait
// passes in the chip's time, not the machine's.
TEST_F(FtdiPort, itsWaitsPassOnTheSimulatedChipsClock) {
  ASSERT_EQ(StartFtdi(ModelOptions{}), 1);
  const int64_t before = sim::NowNs();
  port.ClockDelay(50);
  EXPECT_GE(sim::NowNs() - before, 50'000'000);
}

// A port keeps the cable it was opened on: another model installed after
// it (a TTL cable, and none plugged in) or none at all changes nothing for
// it, and the model installed since counts none of its transfers.
TEST_F(FtdiPort, aPortKeepsTheModelItWasOpenedOnWhateverIsInstalledSince) {
  ModelOptions other;
  other.ttlCable = true;
  other.devices.clear();
  struct Case {
    const char* what;
    bool another;
  };
  const Case cases[] = {{"another model", true}, {"none", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Install();
    ftdi::InstallModel(ModelOptions{});
    ComPort own;
    ASSERT_EQ(own.PortOpenNamed("ftdi", "9600,N,8,1"), 1) << own.PortOpenErrorText();
    if (c.another) {
      ftdi::InstallModel(other);
    } else {
      ftdi::UninstallModel();
    }
    IspJob job = JobOn(own);
    EXPECT_TRUE(ReadChipInfo(job).IsAtmega8());
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
    EXPECT_EQ(ftdi::ModelCount().samples, 0u);
    own.PortClose();
    EXPECT_TRUE(sim::ProcessChip().Running());
  }
}

TEST_F(FtdiPort, aCableWhoseRateCannotBeSetIsRefusedAndLetsTheTargetRun) {
  struct Case {
    int factor;
    int64_t transferNs;
    const char* error;
  };
  const Case cases[] = {
      {1024, 1'000'000,
       "FTDI-Kabel KV000001 (Bus 1, Gerät 7): der Bit-Bang-Takt lässt sich nicht sicher auf 400 "
       "kHz stellen (gemessen: "},
      {300, 0,
       "FTDI-Kabel KV000001 (Bus 1, Gerät 7): der Bit-Bang-Takt lässt sich nicht sicher auf 400 "
       "kHz stellen (gemessen: 187"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    ModelOptions model;
    model.clockFactor = c.factor;
    model.transferNs = c.transferNs;
    EXPECT_EQ(StartFtdi(model), 0);
    EXPECT_EQ(port.PortOpenErrorText().substr(0, std::string(c.error).size()), c.error)
        << port.PortOpenErrorText();
    EXPECT_TRUE(sim::ProcessChip().Running());
  }
}

TEST_F(FtdiPort, aScheduleTakesTwoSamplesPerBitAndNeverOverfillsTheFifo) {
  ASSERT_EQ(StartFtdi(ModelOptions{}), 1);
  // Into programming mode first, then one whole page of loads in one run.
  ASSERT_TRUE(ReadChipInfo(job).answered);
  ftdi::ResetModelCounters();
  LineSchedule schedule;
  int mosi = port.LineLevel(Line::Dtr);
  const int bits = 64 * 32;
  for (int bit = 0; bit < bits; ++bit) {
    const bool level = (bit / 3) % 2 == 0;
    if (level != (mosi == 1)) schedule.Change(Line::Dtr, level, 0);
    mosi = level ? 1 : 0;
    schedule.Change(Line::Txd, true, 2500, 1000);
    schedule.SampleMiso();
    schedule.Change(Line::Txd, false, 2500);
  }
  const ScheduleResult result = port.PortRunSchedule(schedule);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.miso.size(), static_cast<size_t>(bits));
  const ftdi::ModelCounters& count = ftdi::ModelCount();
  // The first rise waits out the hold of the fall before it: one sample.
  EXPECT_LE(count.samples, 2u * bits + 2);
  // One write, the reads each carrying a millisecond's samples, none of
  // them waited for before the next went out, and no write ever stalled.
  EXPECT_EQ(count.writes, 1u);
  EXPECT_LE(count.reads, count.samples * 2500 / 1'000'000 + 3);
  EXPECT_GE(count.mostInFlight, 2u);
  EXPECT_EQ(count.writeTimeouts, 0u);
  EXPECT_EQ(count.other, 0u);
}

// The terminal's bytes go through the chip's UART, and so do its RTS
// changes (no bit-bang in between); the next schedule brings bit-bang back,
// and RESET stays where LineRts put it throughout.
TEST_F(FtdiPort, theTerminalUsesTheUartAndTheProgrammerBitBangAfterIt) {
  for (bool ttl : {false, true}) {
    SCOPED_TRACE(ttl ? "TTL" : "RS-232");
    ModelOptions model;
    model.ttlCable = ttl;
    ASSERT_EQ(StartFtdi(model, ttl ? "ftdi,ttl" : "ftdi"), 1);
    port.LineRts(true);
    ASSERT_TRUE(sim::ProcessChip().Running());
    sim::ClearEvents();
    for (char c : std::string("Hallo")) port.PortWriteByte(c);
    port.ClockDelay(20);
    std::string echo;
    uint8_t block[16];
    for (size_t got; (got = port.PortReadBytes(block, sizeof block)) != 0;)
      echo.append(block, block + got);
    EXPECT_EQ(echo, "Hallo");
    EXPECT_TRUE(sim::ProcessChip().Running());
    EXPECT_TRUE(ChipView().empty()) << ChipView().front();
    const uint64_t bitbangSamples = ftdi::ModelCount().samples;
    port.LineRts(false);
    EXPECT_FALSE(sim::ProcessChip().Running());
    port.LineRts(true);
    EXPECT_TRUE(sim::ProcessChip().Running());
    port.PortWriteByte('!');
    port.ClockDelay(5);
    EXPECT_EQ(port.PortReadByte(), '!');
    EXPECT_EQ(ftdi::ModelCount().samples, bitbangSamples);
    EXPECT_TRUE(ReadChipInfo(job).answered);
    port.PortClose();
    EXPECT_TRUE(sim::ProcessChip().Running());
  }
}

}  // namespace
}  // namespace korvane
