// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R as the FTDI backend sees it through its seam, wired to the
// simulated adapter: what the real chip does with each call, on the sim's
// clock, with the cable's transceiver (or none) between its pins and the
// adapter's lines.
#include "ftdi/ft232r_model.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "ftdi/ftdi_list.h"
#include "ftdi/ftdi_port.h"
#include "serial/port_list.h"
#include "serial/serial.h"
#include "sim/sim.h"

namespace korvane::ftdi {
namespace {

constexpr uint8_t kTxdBit = 0x01, kRxdBit = 0x02, kRtsBit = 0x04, kCtsBit = 0x08, kDtrBit = 0x10;
constexpr size_t kFifoSamples = 384;  // 128 out + 256 in
constexpr uint16_t kPollCts = 0x10;
// libftdi's own time-out for a bulk write that the chip does not take.
constexpr int64_t kWriteTimeoutNs = 5'000'000'000;
// libusb's codes.
constexpr int kUsbAccess = -3, kUsbNoDevice = -4, kUsbBusy = -6, kUsbTimeout = -7;
constexpr int64_t kNsPerSecond = 1'000'000'000;

struct State {
  bool installed = false;
  ModelOptions options;
  ModelCounters counters;
  bool pulled = false;
};

State& S() {
  static State* state = new State;
  return *state;
}

// What libusb says of a device that has been unplugged.
UsbResult Gone() {
  return {kUsbNoDevice, "No such device (it may have been disconnected)", kUsbNoDevice};
}

class Ft232rModel final : public Usb {
 public:
  UsbResult List(std::vector<DeviceInfo>* devices) override {
    devices->clear();
    if (S().pulled) return {0, "", 0};
    for (const ModelDevice& device : S().options.devices) {
      DeviceInfo info;
      info.bus = device.bus;
      info.address = device.address;
      info.noPermission = device.noPermission;
      info.inUse = device.inUse;
      if (!device.noPermission) {
        info.serial = device.serial;
        info.description = device.type == ChipType::R ? "FT232R USB UART" : "USB <-> Serial";
      }
      devices->push_back(info);
    }
    return {static_cast<int>(devices->size()), "", 0};
  }

  UsbResult OpenBusAddr(int bus, int address) override {
    if (S().pulled) return {-3, "device not found", kUsbNoDevice};
    for (const ModelDevice& device : S().options.devices) {
      if (device.bus != bus || device.address != address) continue;
      if (device.noPermission) return {-8, "inappropriate permissions on device!", kUsbAccess};
      // libftdi's claim fails; the seam over it names the libusb error.
      if (device.inUse) return {-5, "unable to claim usb device", kUsbBusy};
      type_ = device.type;
      open_ = true;
      DrivePins();
      return {0, "", 0};
    }
    return {-3, "device not found", kUsbNoDevice};
  }

  ChipType Type() override { return type_; }

  UsbResult SetBitmode(uint8_t outputMask, Mode mode) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    if (mode == Mode::SyncBitbang && type_ != ChipType::R)
      return {-1, "unable to configure bitbang mode. Perhaps not a BM/R type chip?", 0};
    bitbang_ = mode == Mode::SyncBitbang;
    mask_ = outputMask;
    received_.clear();
    DrivePins();
    return {0, "", 0};
  }

  UsbResult SetBaudrate(int baud) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    if (baud <= 0) return {-1, "Silly baudrate <= 0.", 0};
    // libftdi multiplies a bit-bang argument by four before it checks it.
    if (static_cast<int64_t>(baud) * (bitbang_ ? 4 : 1) > 3'000'000)
      return {-1, "Unsupported baudrate", 0};
    baud_ = baud;
    return {0, "", 0};
  }

  UsbResult SetLatencyTimer(uint8_t ms) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    if (ms < 1) return {-1, "latency out of range. Only valid for 1-255", 0};
    return {0, "", 0};
  }

  UsbResult Write(const uint8_t* data, size_t size) override {
    State& s = S();
    ++s.counters.writes;
    if (!Usable()) return Gone();
    if (!bitbang_) return UartWrite(data, size);
    const size_t room = kFifoSamples - std::min(kFifoSamples, received_.size());
    const size_t taken = std::min(room, size);
    Lead(taken);
    if (!Clock(data, taken)) return Gone();
    if (taken < size) {
      sim::SpendWire(kWriteTimeoutNs);
      return {-1, "usb bulk write failed (LIBUSB_ERROR_TIMEOUT)", kUsbTimeout};
    }
    return {static_cast<int>(size), "", 0};
  }

  UsbResult Read(uint8_t* data, size_t size) override {
    State& s = S();
    ++s.counters.reads;
    if (!Usable()) return Gone();
    sim::SpendWire(s.options.transferNs);
    if (!bitbang_) return UartRead(data, size);
    const size_t got = std::min(size, received_.size());
    for (size_t i = 0; i < got; ++i) {
      data[i] = received_.front();
      received_.pop_front();
    }
    return {static_cast<int>(got), "", 0};
  }

  UsbResult WriteRead(const uint8_t* out, uint8_t* in, size_t size) override {
    State& s = S();
    ++s.counters.writeReads;
    if (!Usable()) return Gone();
    if (!bitbang_ || received_.size() + size > kFifoSamples) {
      // The read half can never fill: the write stalls and times out.
      sim::SpendWire(kWriteTimeoutNs);
      return {-1, "usb bulk write failed (LIBUSB_ERROR_TIMEOUT)", kUsbTimeout};
    }
    Lead(size);
    if (!Clock(out, size)) return Gone();
    // Without submit calls the read is a second transfer after the write.
    if (!s.options.overlappedTransfers) sim::SpendWire(s.options.transferNs);
    for (size_t i = 0; i < size; ++i) {
      in[i] = received_.front();
      received_.pop_front();
    }
    return {static_cast<int>(size), "", 0};
  }

  UsbResult PurgeInput() override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    received_.clear();
    if (!bitbang_) {
      uint8_t drop[64];
      while (sim::AdapterReceive(drop, sizeof drop) != 0) {
      }
    }
    return {0, "", 0};
  }
  UsbResult PurgeOutput() override { return Control(); }

  UsbResult SetLineProperty8N1(BreakState breakState) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    break_ = breakState == BreakState::On;
    DrivePins();
    return {0, "", 0};
  }
  UsbResult SetRts(bool asserted) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    rts_ = asserted;
    DrivePins();
    return {0, "", 0};
  }
  UsbResult SetDtr(bool asserted) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    dtr_ = asserted;
    DrivePins();
    return {0, "", 0};
  }

  UsbResult PollModemStatus(uint16_t* status) override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    // CTS is reported when the CTS# pin is low.
    *status = (InputPins() & kCtsBit) == 0 ? kPollCts : 0;
    return {0, "", 0};
  }

  UsbResult Close() override {
    // The chip keeps driving its pins as they were left; the kernel driver
    // takes it back.
    open_ = false;
    if (S().pulled) return Gone();
    return {0, "", 0};
  }

 private:
  bool Usable() const { return open_ && !S().pulled; }

  UsbResult Control() {
    State& s = S();
    ++s.counters.other;
    if (!Usable()) return Gone();
    sim::SpendWire(s.options.transferNs);
    return {0, "", 0};
  }

  double PeriodNs() const {
    return static_cast<double>(kNsPerSecond) /
           (static_cast<double>(S().options.clockFactor) * baud_);
  }

  // A transfer takes its time; samples clock out during it, so only the
  // part of it they do not fill comes first.
  void Lead(size_t samples) {
    const double sampleNs = PeriodNs() * static_cast<double>(samples);
    const double leadNs = static_cast<double>(S().options.transferNs) - sampleNs;
    if (leadNs > 0) sim::SpendWire(static_cast<int64_t>(leadNs));
  }

  // The pins as the chip drives them now: the bit-bang latch, or the UART's
  // idle TXD and its modem lines (active low).
  uint8_t OutputPins() const {
    if (bitbang_) return latch_ & mask_;
    uint8_t pins = 0;
    if (!break_) pins |= kTxdBit;
    if (!rts_) pins |= kRtsBit;
    if (!dtr_) pins |= kDtrBit;
    return pins;
  }

  // MISO reaches both RXD and CTS; the transceiver inverts it on the way.
  uint8_t InputPins() const {
    const bool high = sim::AdapterCts() != !S().options.ttlCable;
    return high ? (kCtsBit | kRxdBit) : 0;
  }

  void DrivePins() {
    if (!open_ || S().pulled) return;
    const bool ttl = S().options.ttlCable;
    const uint8_t pins = OutputPins();
    const bool sck = ((pins & kTxdBit) != 0) == ttl;
    const bool mosi = ((pins & kDtrBit) != 0) == ttl;
    const bool reset = ((pins & kRtsBit) != 0) == ttl;
    sim::AdapterDrive(mosi, reset, sck);
  }

  // Each byte is one sample: the inputs are taken just before it drives the
  // outputs, and it holds them for one period.
  bool Clock(const uint8_t* data, size_t size) {
    State& s = S();
    const double periodNs = PeriodNs();
    for (size_t i = 0; i < size; ++i) {
      if (s.options.pullAfterSamples >= 0 &&
          static_cast<int64_t>(s.counters.samples) >= s.options.pullAfterSamples) {
        Pull();
        return false;
      }
      received_.push_back(static_cast<uint8_t>((latch_ & mask_) | InputPins()));
      latch_ = data[i];
      DrivePins();
      ++s.counters.samples;
      phaseNs_ += periodNs;
      const auto whole = static_cast<int64_t>(phaseNs_);
      phaseNs_ -= static_cast<double>(whole);
      sim::SpendWire(whole);
    }
    return true;
  }

  // The cable is out: its transceiver has no supply, and the adapter's
  // pull-up lets the target run.
  void Pull() {
    S().pulled = true;
    sim::SetFault(sim::Fault::Unplugged);
  }

  // The serial function: bytes go to the target at the line's rate.
  UsbResult UartWrite(const uint8_t* data, size_t size) {
    sim::SpendWire(S().options.transferNs);
    for (size_t i = 0; i < size; ++i) sim::AdapterSend(data[i]);
    return {static_cast<int>(size), "", 0};
  }
  UsbResult UartRead(uint8_t* data, size_t size) {
    return {static_cast<int>(sim::AdapterReceive(data, size)), "", 0};
  }

  ChipType type_ = ChipType::R;
  bool open_ = false;
  bool bitbang_ = false;
  uint8_t mask_ = 0;
  uint8_t latch_ = 0;
  int baud_ = 9600;
  bool rts_ = false, dtr_ = false, break_ = false;
  double phaseNs_ = 0.0;
  std::deque<uint8_t> received_;  // bit-bang input samples not yet read
};

}  // namespace

void InstallModel(const ModelOptions& options) {
  State& s = S();
  s.installed = true;
  s.options = options;
  s.counters = ModelCounters{};
  s.pulled = false;
  platform::Clock* clock = sim::VirtualClockOrNull();
  PortRegisterBackendFamily(
      "ftdi",
      [clock](const std::string& device, platform::Status* status, std::string* why) {
        return OpenFtdiPort(device, std::make_unique<Ft232rModel>(), status, why, clock);
      },
      clock);
  PortRegisterLister("ftdi", [](PortListing* listing) {
    Ft232rModel usb;
    ListFtdiCables(usb, listing);
  });
}

void UninstallModel() {
  State& s = S();
  if (!s.installed) return;
  PortUnregisterBackendFamily("ftdi");
  PortUnregisterLister("ftdi");
  s.installed = false;
}

std::unique_ptr<Usb> NewModelUsb() { return std::make_unique<Ft232rModel>(); }

const ModelCounters& ModelCount() { return S().counters; }
void ResetModelCounters() { S().counters = ModelCounters{}; }

}  // namespace korvane::ftdi
