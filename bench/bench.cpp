// korvane-bench: writes and verifies images into the simulated ATmega8 on its
// virtual clock and prints what the wire and the chip would see: operations
// per kind, line operations per flash byte, and the modelled duration on a
// native UART and on a USB-serial adapter.
#include <cstdio>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/flash_writer.h"
#include "serial/serial.h"
#include "sim/sim.h"

using namespace korvane;

namespace {

struct Run {
  FlashResult result;
  sim::Counters count;
  int64_t totalNs = 0;
  bool landed = false;
};

Run WriteOnce(const sim::WireProfile& profile) {
  sim::Options options;
  options.profile = profile;
  sim::Install(options);
  PortMapDevice(1, "sim");
  PortOpen("COM1:9600,N,8,1");
  ClockStart();
  sim::ResetCounters();
  const int64_t start = sim::NowNs();

  Run run;
  run.result = FlashWrite(IspReport{});
  run.totalNs = sim::NowNs() - start;
  run.count = sim::Count();
  const auto& flash = sim::Chip().flash;
  const auto& image = FlashImage();
  run.landed = run.result.outcome == FlashOutcome::Written;
  for (int a = 0; a < run.result.pages * 64 && run.landed; ++a) run.landed = flash[a] == image[a];
  PortClose();
  sim::Uninstall();
  return run;
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

int Bench(const std::string& path) {
  const HexLoad load = HexLoadFile(path);
  if (!load.ok) {
    std::fprintf(stderr, "korvane-bench: %s\n", load.error.c_str());
    return 1;
  }
  const Run uart = WriteOnce(sim::NativeUartProfile());
  const Run usb = WriteOnce(sim::UsbSerialProfile());
  const sim::Counters& c = uart.count;
  const int flashBytes = uart.result.pages * 64;
  const uint64_t lineChanges = c.dtrCalls + c.rtsCalls + c.breakCalls;
  const uint64_t lineOps = lineChanges + c.modemReads;

  std::printf("\n%s: highest address %u, %d pages, %d flash bytes written + verified\n",
              path.c_str(), HighestAddress(), uart.result.pages, flashBytes);
  std::printf("  outcome                      %s, %s\n",
              uart.landed && usb.landed ? "written and verified" : "FAILED",
              c.violations == 0 && usb.count.violations == 0 ? "no timing violation"
                                                              : "TIMING VIOLATIONS");
  std::printf("  SPI bytes                    %llu (%llu instructions)\n",
              static_cast<unsigned long long>(c.spiBytes),
              static_cast<unsigned long long>(c.instructions));
  std::printf("  DTR / RTS / break changes    %llu / %llu / %llu\n",
              static_cast<unsigned long long>(c.dtrCalls),
              static_cast<unsigned long long>(c.rtsCalls),
              static_cast<unsigned long long>(c.breakCalls));
  std::printf("  modem-status reads           %llu\n", static_cast<unsigned long long>(c.modemReads));
  std::printf("  line operations              %llu (%.1f per flash byte, %.1f per SPI byte)\n",
              static_cast<unsigned long long>(lineOps),
              static_cast<double>(lineOps) / flashBytes,
              static_cast<double>(lineOps) / static_cast<double>(c.spiBytes));
  for (const Run* run : {&uart, &usb}) {
    const bool isUart = run == &uart;
    std::printf("  %-28s %10.1f ms  (waits %.1f ms, wire %.1f ms)\n",
                isUart ? "native UART (2 us per op)" : "USB-serial (1 ms per op)",
                Ms(run->totalNs), Ms(run->count.waitNs), Ms(run->count.wireNs));
  }
  return uart.landed && usb.landed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    files = {KORVANE_FIXTURES_DIR "/blink_2k.hex", KORVANE_FIXTURES_DIR "/code_8k.hex"};
  }
  std::printf("korvane-bench: flash write + verify into the simulated ATmega8, virtual clock\n");
  int status = 0;
  for (const auto& file : files) status |= Bench(file);
  return status;
}
