// korvane-bench: writes and verifies images into the simulated chip on its
// virtual clock and prints what the wire and the chip would see: operations
// per kind, line operations per flash byte, and the modelled duration on a
// native UART and on a USB-serial adapter, for the straightforward link, the
// fast link, and the fast link with the chip's own waits. Besides the given
// files (written into an ATmega8), a full-size image for an ATmega8 and an
// ATmega328P, and on the latter what Poll RDY/BSY saves per page.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_part.h"
#include "isp/flash_writer.h"
#include "isp/spi.h"
#include "parts/parts.h"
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

// One write of FlashImage into a fresh simulated `part`, the programmer
// expecting `expected` (nullptr: whatever the signature names).
Run WriteOnce(const Variant& variant, const sim::WireProfile& profile, const Part& part,
              const Part* expected = nullptr, bool pageGaps = false) {
  sim::Options options;
  options.part = &part;
  options.profile = profile;
  options.recordEvents = pageGaps;
  sim::Install(options);
  PortMapDevice(1, "sim");
  PortOpen("COM1:9600,N,8,1");
  ClockStart();
  SpiUseLink(variant.link);
  ExpectPart(expected);
  sim::ResetCounters();
  const int64_t start = sim::NowNs();

  Run run;
  run.result = FlashWrite(IspReport{}, variant.timing);
  run.totalNs = sim::NowNs() - start;
  run.count = sim::Count();
  const auto& flash = sim::Chip().flash;
  const auto& image = FlashImage();
  run.ok = run.result.outcome == FlashOutcome::Written && run.count.violations == 0;
  for (int a = 0; a < run.result.pages * run.result.pageBytes && run.ok; ++a)
    run.ok = flash[a] == image[a];
  if (pageGaps) run.pageGapMs = MeanPageGapMs(sim::Events());
  PortClose();
  sim::Uninstall();
  SpiUseLink(SpiLink::Fast);
  ExpectPart(nullptr);
  return run;
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
uint64_t LineOps(const sim::Counters& c) {
  return c.dtrCalls + c.rtsCalls + c.breakCalls + c.modemReads;
}

template <typename... T>
std::string Text(const char* format, T... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Writes FlashImage, as loaded, into `part` three ways on both wires and
// prints the table; false when any write failed.
bool Bench(const std::string& title, const Part& part) {
  Run uart[3], usb[3];
  bool ok = true;
  for (int v = 0; v < 3; ++v) {
    uart[v] = WriteOnce(kVariants[v], sim::NativeUartProfile(), part);
    usb[v] = WriteOnce(kVariants[v], sim::UsbSerialProfile(), part);
    ok = ok && uart[v].ok && usb[v].ok;
  }
  const int flashBytes = uart[0].result.pages * uart[0].result.pageBytes;

  std::printf("\n%s\n  highest address %u: %d pages, %d flash bytes written + verified\n",
              title.c_str(), HighestAddress(), uart[0].result.pages, flashBytes);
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

// The fast variant on `part` once as it is and once on a copy of its row
// without Poll RDY/BSY, so that the programmer waits the data sheet's fixed
// time after every page instead; false when a write failed.
bool BenchPolling(const Part& part) {
  Part fixed = part;
  fixed.pollRdyBsy = false;
  const Variant& fast = kVariants[2];
  std::printf("\n  Poll RDY/BSY on the %.*s (%s), against a copy of its row without it:\n",
              static_cast<int>(part.name.size()), part.name.data(), fast.name);
  std::printf("  %-34s %18s %18s\n", "", "polled", "fixed waits");
  bool ok = true;
  for (const sim::WireProfile& profile : {sim::NativeUartProfile(), sim::UsbSerialProfile()}) {
    const Run polled = WriteOnce(fast, profile, part, nullptr, true);
    const Run waited = WriteOnce(fast, profile, fixed, &fixed, true);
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

bool BenchFullImage(const Part& part) {
  const HexLoad load = HexLoadText(FullImageText(part));
  if (!load.ok) {
    std::fprintf(stderr, "korvane-bench: %s\n", load.error.c_str());
    return false;
  }
  const std::string name(part.name);
  return Bench("full-size " + name + " image (generated, " + std::to_string(part.flashBytes) +
                   " bytes, none erased), into a simulated " + name,
               part);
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
    ok = Bench(file, kAtmega8) && ok;
  }
  if (defaults) {
    ok = BenchFullImage(kAtmega8) && ok;
    ok = BenchFullImage(kAtmega328P) && ok;
    ok = BenchPolling(kAtmega328P) && ok;
  }
  return ok ? 0 : 1;
}
