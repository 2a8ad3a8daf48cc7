// korvane-bench: writes and verifies images into the simulated ATmega8 on its
// virtual clock and prints what the wire and the chip would see: operations
// per kind, line operations per flash byte, and the modelled duration on a
// native UART and on a USB-serial adapter, for the straightforward link, the
// fast link, and the fast link with the chip's own waits.
#include <cstdio>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/flash_writer.h"
#include "isp/spi.h"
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
};

Run WriteOnce(const Variant& variant, const sim::WireProfile& profile) {
  sim::Options options;
  options.profile = profile;
  sim::Install(options);
  PortMapDevice(1, "sim");
  PortOpen("COM1:9600,N,8,1");
  ClockStart();
  SpiUseLink(variant.link);
  sim::ResetCounters();
  const int64_t start = sim::NowNs();

  Run run;
  run.result = FlashWrite(IspReport{}, variant.timing);
  run.totalNs = sim::NowNs() - start;
  run.count = sim::Count();
  const auto& flash = sim::Chip().flash;
  const auto& image = FlashImage();
  run.ok = run.result.outcome == FlashOutcome::Written && run.count.violations == 0;
  for (int a = 0; a < run.result.pages * 64 && run.ok; ++a) run.ok = flash[a] == image[a];
  PortClose();
  sim::Uninstall();
  SpiUseLink(SpiLink::Fast);
  return run;
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
uint64_t LineOps(const sim::Counters& c) {
  return c.dtrCalls + c.rtsCalls + c.breakCalls + c.modemReads;
}

int Bench(const std::string& path) {
  const HexLoad load = HexLoadFile(path);
  if (!load.ok) {
    std::fprintf(stderr, "korvane-bench: %s\n", load.error.c_str());
    return 1;
  }
  Run uart[3], usb[3];
  bool ok = true;
  for (int v = 0; v < 3; ++v) {
    uart[v] = WriteOnce(kVariants[v], sim::NativeUartProfile());
    usb[v] = WriteOnce(kVariants[v], sim::UsbSerialProfile());
    ok = ok && uart[v].ok && usb[v].ok;
  }
  const int flashBytes = uart[0].result.pages * 64;

  std::printf("\n%s\n  highest address %u: %d pages, %d flash bytes written + verified\n",
              path.c_str(), HighestAddress(), uart[0].result.pages, flashBytes);
  std::printf("  %-34s %18s %18s %20s\n", "", kVariants[0].name, kVariants[1].name,
              kVariants[2].name);
  auto row = [&](const char* label, auto value) {
    std::printf("  %-34s", label);
    for (const Run& r : uart) std::printf(" %18s", value(r).c_str());
    std::printf("\n");
  };
  auto text = [](const char* format, auto... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer);
  };
  row("outcome", [&](const Run& r) { return std::string(r.ok ? "ok, no violation" : "FAILED"); });
  row("SPI bytes", [&](const Run& r) { return text("%llu", U(r.count.spiBytes)); });
  row("pages left erased (not written)",
      [&](const Run& r) { return text("%d", r.result.pagesSkipped); });
  row("DTR changes", [&](const Run& r) { return text("%llu", U(r.count.dtrCalls)); });
  row("RTS changes", [&](const Run& r) { return text("%llu", U(r.count.rtsCalls)); });
  row("break (SCK) changes", [&](const Run& r) { return text("%llu", U(r.count.breakCalls)); });
  row("modem-status reads", [&](const Run& r) { return text("%llu", U(r.count.modemReads)); });
  row("line operations per flash byte", [&](const Run& r) {
    return text("%.1f", static_cast<double>(LineOps(r.count)) / flashBytes);
  });
  row("  ratio to straightforward", [&](const Run& r) {
    return text("%.2fx fewer", static_cast<double>(LineOps(uart[0].count)) /
                                   static_cast<double>(LineOps(r.count)));
  });
  row("native UART (2 us/op): total ms", [&](const Run& r) { return text("%.1f", Ms(r.totalNs)); });
  row("  waits / wire ms", [&](const Run& r) {
    return text("%.1f / %.1f", Ms(r.count.waitNs), Ms(r.count.wireNs));
  });
  std::printf("  %-34s", "USB-serial (1 ms/op): total s");
  for (const Run& r : usb) std::printf(" %18.1f", Ms(r.totalNs) / 1000.0);
  std::printf("\n  %-34s", "  waits / wire s");
  for (const Run& r : usb) {
    const std::string cell = text("%.2f / %.1f", Ms(r.count.waitNs) / 1000, Ms(r.count.wireNs) / 1000);
    std::printf(" %18s", cell.c_str());
  }
  std::printf("\n  %-34s", "  speed-up on USB-serial");
  for (const Run& r : usb) {
    std::printf(" %18s", text("%.2fx", static_cast<double>(usb[0].totalNs) /
                                           static_cast<double>(r.totalNs)).c_str());
  }
  std::printf("\n  %-34s %18s %18s %20s\n", "--fast waits save (native UART)", "", "",
              text("%.1f ms", Ms(uart[1].totalNs - uart[2].totalNs)).c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    files = {KORVANE_SOURCE_DIR "/tests/fixtures/blink_2k.hex",
             KORVANE_SOURCE_DIR "/tests/fixtures/code_8k.hex",
             KORVANE_SOURCE_DIR "/examples/firmware.hex"};
  }
  std::printf("korvane-bench: flash write + verify into the simulated ATmega8, virtual clock\n");
  int status = 0;
  for (const auto& file : files) status |= Bench(file);
  return status;
}
