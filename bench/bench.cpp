// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-bench: writes and verifies images into the simulated chip on its
// virtual clock and prints what the wire and the chip would see: operations
// per kind, line operations per flash byte, and the modelled duration on a
// native UART and on a USB-serial adapter, for the straightforward link, the
// fast link, and the fast link with the chip's own waits. Then, per file, the
// line schedules against their own length and the SCK levels the chip saw,
// beside the FT232R cable in sync bit-bang (our model of it). Besides the
// given files (written into an ATmega8), a full-size image for an ATmega8
// and an ATmega328P, and on the latter what Poll RDY/BSY saves per page.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "ftdi/ft232r_model.h"
#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_part.h"
#include "isp/flash_writer.h"
#include "isp/spi.h"
#include "isp/target_port.h"
#include "parts/parts.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/sim.h"

using namespace korvane;

namespace {

struct Variant {
  const char* name;
  SpiLink link;
  FlashTiming timing;
};

const Variant kVariants[] = {
    {"straightforward", SpiLink::Straightforward, kWindowTiming},
    {"fast link", SpiLink::Fast, kWindowTiming},
    {"fast + --fast waits", SpiLink::Fast, kFastTiming},
};

struct Run {
  FlashResult result;
  sim::Counters count;
  int64_t totalNs = 0;
  bool ok = false;
  // From each Write Program Memory Page to the next page load or read: the
  // wait (or the polling) the page write costs.
  double pageGapMs = 0;
  // On the FT232R model: its calls during the write, and what the open (with
  // its rate measurement) cost before it.
  ftdi::ModelCounters cable, cableOpen;
  int64_t openNs = 0;
};

constexpr uint8_t kWritePageInstruction = 0x4C;
bool LoadsOrReads(uint8_t op) { return op == 0x40 || op == 0x48 || op == 0x20 || op == 0x28; }

double MeanPageGapMs(const std::vector<sim::Event>& events) {
  int64_t since = -1, total = 0;
  int gaps = 0;
  for (const sim::Event& e : events) {
    if (e.kind != sim::Event::Instruction || e.ignored) continue;
    if (e.bytes[0] == kWritePageInstruction) {
      since = e.atNs;
    } else if (since >= 0 && LoadsOrReads(e.bytes[0])) {
      total += e.atNs - since;
      ++gaps;
      since = -1;
    }
  }
  return gaps > 0 ? static_cast<double>(total) / gaps / 1e6 : 0.0;
}

// One write of `image` into a fresh simulated `part`, the programmer
// expecting `expected` (nullptr: whatever the signature names); through the
// FT232R model with these options when `cable` is given.
Run WriteOnce(const FlashImage& image, const Variant& variant, const sim::WireProfile& profile,
              const Part& part, const Part* expected = nullptr, bool pageGaps = false,
              const ftdi::ModelOptions* cable = nullptr, const ClockPreset* fuses = nullptr) {
  sim::Options options;
  options.part = &part;
  options.profile = profile;
  options.recordEvents = pageGaps;
  sim::Install(options);
  if (fuses != nullptr) {
    const FusePair set = ApplyClockPreset(*fuses, {sim::Chip().fuseLow, sim::Chip().fuseHigh});
    sim::Chip().fuseLow = set.low;
    sim::Chip().fuseHigh = set.high;
  }
  Run run;
  int64_t start = sim::NowNs();
  if (cable != nullptr) {
    ftdi::InstallModel(*cable);
    ftdi::ResetModelCounters();
  }
  ComPort port;
  OpenTargetPort(port, cable != nullptr ? "ftdi" : "sim", "9600,N,8,1");
  IspJob job = JobOn(port);
  job.link = variant.link;
  job.expectedPart = expected;
  if (cable != nullptr) {
    run.openNs = sim::NowNs() - start;
    run.cableOpen = ftdi::ModelCount();
    ftdi::ResetModelCounters();
  }
  sim::ResetCounters();
  start = sim::NowNs();

  run.result = FlashWrite(job, image, IspReport{}, variant.timing);
  run.totalNs = sim::NowNs() - start;
  run.count = sim::Count();
  if (cable != nullptr) run.cable = ftdi::ModelCount();
  const auto& flash = sim::Chip().flash;
  run.ok = run.result.outcome == FlashOutcome::Written && run.count.violations == 0;
  for (int a = 0; a < run.result.pages * run.result.pageBytes && run.ok; ++a)
    run.ok = flash[a] == image[a];
  if (pageGaps) run.pageGapMs = MeanPageGapMs(sim::Events());
  port.PortClose();
  if (cable != nullptr) ftdi::UninstallModel();
  sim::Uninstall();
  return run;
}

// The native UART whose calls change their line as they begin.
sim::WireProfile UartChangingFirst() {
  sim::WireProfile profile = sim::NativeUartProfile();
  profile.effect = sim::CallEffect::AtStart;
  return profile;
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
uint64_t LineOps(const sim::Counters& c) {
  return c.dtrCalls + c.rtsCalls + c.breakCalls + c.modemReads;
}

// Every bulk write, bulk read and control request is one transfer.
uint64_t Transfers(const ftdi::ModelCounters& c) { return c.writes + c.reads + c.other; }

template <typename... T>
std::string Text(const char* format, T... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Writes `image` into `part` three ways on both wires and prints the table;
// false when any write failed.
bool Bench(const std::string& title, const Part& part, const FlashImage& image) {
  Run uart[3], usb[3];
  bool ok = true;
  for (int v = 0; v < 3; ++v) {
    uart[v] = WriteOnce(image, kVariants[v], sim::NativeUartProfile(), part);
    usb[v] = WriteOnce(image, kVariants[v], sim::UsbSerialProfile(), part);
    ok = ok && uart[v].ok && usb[v].ok;
  }
  const int flashBytes = uart[0].result.pages * uart[0].result.pageBytes;

  std::printf("\n%s\n  highest address %u: %d pages, %d flash bytes written + verified\n",
              title.c_str(), image.HighestAddress(), uart[0].result.pages, flashBytes);
  std::printf("  %-34s %18s %18s %20s\n", "", kVariants[0].name, kVariants[1].name,
              kVariants[2].name);
  auto row = [&](const char* label, auto value) {
    std::printf("  %-34s", label);
    for (const Run& r : uart) std::printf(" %18s", value(r).c_str());
    std::printf("\n");
  };
  row("outcome", [&](const Run& r) { return std::string(r.ok ? "ok, no violation" : "FAILED"); });
  row("SPI bytes", [&](const Run& r) { return Text("%llu", U(r.count.spiBytes)); });
  row("pages left erased (not written)",
      [&](const Run& r) { return Text("%d", r.result.pagesSkipped); });
  row("DTR changes", [&](const Run& r) { return Text("%llu", U(r.count.dtrCalls)); });
  row("RTS changes", [&](const Run& r) { return Text("%llu", U(r.count.rtsCalls)); });
  row("break (SCK) changes", [&](const Run& r) { return Text("%llu", U(r.count.breakCalls)); });
  row("modem-status reads", [&](const Run& r) { return Text("%llu", U(r.count.modemReads)); });
  row("line operations per flash byte", [&](const Run& r) {
    return Text("%.1f", static_cast<double>(LineOps(r.count)) / flashBytes);
  });
  row("  ratio to straightforward", [&](const Run& r) {
    return Text("%.2fx fewer", static_cast<double>(LineOps(uart[0].count)) /
                                   static_cast<double>(LineOps(r.count)));
  });
  row("native UART (2 us/op): total ms", [&](const Run& r) { return Text("%.1f", Ms(r.totalNs)); });
  row("  waits / wire ms",
      [&](const Run& r) { return Text("%.1f / %.1f", Ms(r.count.waitNs), Ms(r.count.wireNs)); });
  std::printf("  %-34s", "USB-serial (1 ms/op): total s");
  for (const Run& r : usb) std::printf(" %18.1f", Ms(r.totalNs) / 1000.0);
  std::printf("\n  %-34s", "  waits / wire s");
  for (const Run& r : usb) {
    const std::string cell =
        Text("%.2f / %.1f", Ms(r.count.waitNs) / 1000, Ms(r.count.wireNs) / 1000);
    std::printf(" %18s", cell.c_str());
  }
  std::printf("\n  %-34s", "  speed-up on USB-serial");
  for (const Run& r : usb) {
    std::printf(" %18s",
                Text("%.2fx", static_cast<double>(usb[0].totalNs) / static_cast<double>(r.totalNs))
                    .c_str());
  }
  std::printf("\n  %-34s %18s %18s %20s\n", "--fast waits save (native UART)", "", "",
              Text("%.1f ms", Ms(uart[1].totalNs - uart[2].totalNs)).c_str());
  return ok;
}

// The job as `--fast` does it (fast link, the chip's own waits) on every
// wire side by side: a serial port with one call per line change, against
// the schedules' own length (the same job on a wire whose calls cost
// nothing: every hold and wait exactly, nothing else), and the FT232R cable
// in sync bit-bang (our model of it: transfers in flight together, a read
// returning only what the chip has clocked by its end), with `--fast` and
// with the window's waits. False when a write failed.
bool BenchSchedules(const std::string& title, const Part& part, const FlashImage& image) {
  const Variant& fast = kVariants[2];
  const Variant& window = kVariants[1];
  const ftdi::ModelOptions cable;
  const Run ideal = WriteOnce(image, fast, sim::IdealProfile(), part);
  const Run idealWindow = WriteOnce(image, window, sim::IdealProfile(), part);
  const sim::WireProfile uartAtStart = UartChangingFirst();
  const Run runs[] = {
      WriteOnce(image, fast, sim::NativeUartProfile(), part),
      WriteOnce(image, fast, uartAtStart, part),
      WriteOnce(image, fast, sim::UsbSerialProfile(), part),
      WriteOnce(image, fast, sim::IdealProfile(), part, nullptr, false, &cable),
      WriteOnce(image, window, sim::IdealProfile(), part, nullptr, false, &cable),
  };
  const Run* const ownLength[] = {&ideal, &ideal, &ideal, &ideal, &idealWindow};
  const bool serial[] = {true, true, true, false, false};
  const int flashBytes = ideal.result.pages * ideal.result.pageBytes;
  bool ok = ideal.ok && idealWindow.ok;
  for (const Run& r : runs) ok = ok && r.ok;

  std::printf("\n%s, %s: line schedules on each wire\n", title.c_str(), fast.name);
  std::printf("  %-34s %20s %20s %20s %20s %20s\n", "", "native UART", "UART, change first",
              "USB-serial", "FT232R --fast", "FT232R window waits");
  size_t column = 0;
  auto row = [&](const char* label, auto value) {
    std::printf("  %-34s", label);
    for (column = 0; column < std::size(runs); ++column) {
      std::printf(" %20s", value(runs[column], serial[column]).c_str());
    }
    std::printf("\n");
  };
  const std::string none = "-";
  row("outcome", [&](const Run& r, bool) { return std::string(r.ok ? "ok" : "FAILED"); });
  row("line operations per flash byte", [&](const Run& r, bool s) {
    return s ? Text("%.1f", static_cast<double>(LineOps(r.count)) / flashBytes) : none;
  });
  row("USB transfers per flash byte", [&](const Run& r, bool s) {
    return s ? none : Text("%.3f", static_cast<double>(Transfers(r.cable)) / flashBytes);
  });
  row("  bit-bang samples",
      [&](const Run& r, bool s) { return s ? none : Text("%llu", U(r.cable.samples)); });
  row("total ms (modelled)", [&](const Run& r, bool) { return Text("%.1f", Ms(r.totalNs)); });
  row("  waits / wire ms", [&](const Run& r, bool) {
    return Text("%.1f / %.1f", Ms(r.count.waitNs), Ms(r.count.wireNs));
  });
  row("schedules' own length ms",
      [&](const Run&, bool) { return Text("%.1f", Ms(ownLength[column]->totalNs)); });
  row("  ratio to it", [&](const Run& r, bool) {
    return Text("%.3fx", static_cast<double>(r.totalNs) /
                             static_cast<double>(ownLength[column]->totalNs));
  });
  row("shortest SCK low / high us", [&](const Run& r, bool) {
    return Text("%.3f / %.3f", static_cast<double>(r.count.shortestSckLowNs) / 1e3,
                static_cast<double>(r.count.shortestSckHighNs) / 1e3);
  });
  row("opening the cable: transfers, ms", [&](const Run& r, bool s) {
    return s ? none : Text("%llu, %.1f", U(Transfers(r.cableOpen)), Ms(r.openNs));
  });
  std::printf(
      "  %-34s native UART 2 us, USB-serial 1 ms per call, the line changing as the call "
      "returns\n  %-34s (change first: as it begins); FT232R 1 ms per transfer\n",
      "wires:", "");
  std::printf(
      "  %-34s native UART <= 1.15x the schedules, SCK >= 2.5 us; FT232R <= 0.7 per "
      "byte, <= 3.5 s --fast, <= 6.5 s window waits, SCK >= 2.5 us\n",
      "targets (8 KB):");
  return ok;
}

// The same job with the chip on its internal 8 MHz oscillator: the job reads
// the fuses and clocks the chip by its frequency. False when a write failed.
bool BenchFastChip(const std::string& title, const Part& part, const FlashImage& image) {
  const Variant& fast = kVariants[2];
  const ftdi::ModelOptions cable;
  const sim::WireProfile uartAtStart = UartChangingFirst();
  const ClockPreset& preset = part.internal8MHz;
  const Run runs[] = {
      WriteOnce(image, fast, uartAtStart, part, nullptr, false, nullptr, &preset),
      WriteOnce(image, fast, sim::IdealProfile(), part, nullptr, false, &cable, &preset),
  };
  const int flashBytes = runs[1].result.pages * runs[1].result.pageBytes;
  std::printf("\n%s, %s, the chip on its internal 8 MHz oscillator\n", title.c_str(), fast.name);
  std::printf("  %-34s %20s %20s\n", "", "UART, change first", "FT232R --fast");
  bool ok = true;
  for (const Run& r : runs) ok = ok && r.ok;
  const auto row = [&](const char* label, auto value) {
    std::printf("  %-34s %20s %20s\n", label, value(runs[0], true).c_str(),
                value(runs[1], false).c_str());
  };
  row("outcome", [](const Run& r, bool) { return std::string(r.ok ? "ok" : "FAILED"); });
  row("USB transfers per flash byte", [&](const Run& r, bool s) {
    return s ? std::string("-") : Text("%.3f", static_cast<double>(Transfers(r.cable)) / flashBytes);
  });
  row("total ms (modelled)", [](const Run& r, bool) { return Text("%.1f", Ms(r.totalNs)); });
  row("shortest SCK low / high us", [](const Run& r, bool) {
    return Text("%.3f / %.3f", static_cast<double>(r.count.shortestSckLowNs) / 1e3,
                static_cast<double>(r.count.shortestSckHighNs) / 1e3);
  });
  std::printf("  %-34s FT232R <= 2.5 s --fast, SCK >= 2.5 of the chip's cycles (0.313 us)\n",
              "targets (8 KB):");
  return ok;
}

// The fast variant on `part` once as it is and once on a copy of its row
// without Poll RDY/BSY, so that the programmer waits the data sheet's fixed
// time after every page instead; false when a write failed.
bool BenchPolling(const Part& part, const FlashImage& image) {
  Part fixed = part;
  fixed.pollRdyBsy = false;
  const Variant& fast = kVariants[2];
  std::printf("\n  Poll RDY/BSY on the %.*s (%s), against a copy of its row without it:\n",
              static_cast<int>(part.name.size()), part.name.data(), fast.name);
  std::printf("  %-34s %18s %18s\n", "", "polled", "fixed waits");
  bool ok = true;
  for (const sim::WireProfile& profile : {sim::NativeUartProfile(), sim::UsbSerialProfile()}) {
    const Run polled = WriteOnce(image, fast, profile, part, nullptr, true);
    const Run waited = WriteOnce(image, fast, profile, fixed, &fixed, true);
    if (!waited.ok && waited.result.outcome == FlashOutcome::WrongChip) {
      std::printf("  %-34s %18s %18s\n", (profile.name + ": page write").c_str(), "-",
                  "not measured: the programmer takes its row by signature, not the copy");
      return polled.ok;
    }
    ok = ok && polled.ok && waited.ok;
    const auto row = [](const std::string& label, const std::string& a, const std::string& b) {
      std::printf("  %-34s %18s %18s\n", label.c_str(), a.c_str(), b.c_str());
    };
    const std::string wire = profile.name;
    row(wire + ": outcome", polled.ok ? "ok" : "FAILED", waited.ok ? "ok" : "FAILED");
    row("  page write to next load, ms", Text("%.2f", polled.pageGapMs),
        Text("%.2f", waited.pageGapMs));
    row("  ms per page (total / pages)",
        Text("%.2f", Ms(polled.totalNs) / std::max(polled.result.pages, 1)),
        Text("%.2f", Ms(waited.totalNs) / std::max(waited.result.pages, 1)));
    row("  total ms", Text("%.1f", Ms(polled.totalNs)), Text("%.1f", Ms(waited.totalNs)));
    row("  waits / wire ms", Text("%.1f / %.1f", Ms(polled.count.waitNs), Ms(polled.count.wireNs)),
        Text("%.1f / %.1f", Ms(waited.count.waitNs), Ms(waited.count.wireNs)));
  }
  return ok;
}

// A HEX image of the part's whole flash with no erased byte in it, so that
// every page is loaded, written and read back in every variant.
std::string FullImageText(const Part& part) {
  std::vector<uint8_t> bytes(part.flashBytes);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
    if (b == 0xFF) b = 0x7F;
  }
  return HexWriteText(bytes);
}

// With `polling`, the polling comparison follows on the same image.
bool BenchFullImage(const Part& part, bool polling = false) {
  const HexLoad load = HexLoadText(FullImageText(part));
  if (!load.ok) {
    std::fprintf(stderr, "korvane-bench: %s\n", load.error.c_str());
    return false;
  }
  const std::string name(part.name);
  bool ok = Bench("full-size " + name + " image (generated, " + std::to_string(part.flashBytes) +
                      " bytes, none erased), into a simulated " + name,
                  part, *load.image);
  if (polling) ok = BenchPolling(part, *load.image) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  const bool defaults = files.empty();
  if (defaults) {
    files = {KORVANE_SOURCE_DIR "/tests/fixtures/blink_2k.hex",
             KORVANE_SOURCE_DIR "/tests/fixtures/code_8k.hex",
             KORVANE_SOURCE_DIR "/examples/firmware.hex"};
  }
  std::printf("korvane-bench: flash write + verify into the simulated ATmega8, virtual clock\n");
  bool ok = true;
  for (const auto& file : files) {
    const HexLoad load = HexLoadFile(file);
    if (!load.ok) {
      std::fprintf(stderr, "korvane-bench: %s\n", load.error.c_str());
      ok = false;
      continue;
    }
    ok = Bench(file, kAtmega8, *load.image) && ok;
    ok = BenchSchedules(file, kAtmega8, *load.image) && ok;
    ok = BenchFastChip(file, kAtmega8, *load.image) && ok;
  }
  if (defaults) {
    ok = BenchFullImage(kAtmega8) && ok;
    ok = BenchFullImage(kAtmega328P, true) && ok;
  }
  return ok ? 0 : 1;
}
