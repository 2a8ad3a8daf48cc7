// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R as the FTDI backend sees it through its seam, wired to the
// simulated adapter: what the real chip does with each call, on the sim's
// clock, with the cable's transceiver (or none) between its pins and the
// adapter's lines.
#include "ftdi/ft232r_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "ftdi/ftdi_list.h"
#include "ftdi/ftdi_port.h"
#include "serial/port_list.h"
#include "serial/serial.h"
#include "sim/sim.h"

namespace korvane::ftdi {
namespace {

constexpr uint8_t kTxdBit = 0x01, kRxdBit = 0x02, kRtsBit = 0x04, kCtsBit = 0x08, kDtrBit = 0x10;
constexpr size_t kReceiveFifo = 128;   // bytes from the host not yet clocked out
constexpr size_t kTransmitFifo = 256;  // samples clocked in that no read has taken
constexpr size_t kPacketBytes = 64;
constexpr uint16_t kPollCts = 0x10;
// libftdi's own time-out for a bulk write that the chip does not take.
constexpr int64_t kWriteTimeoutNs = 5'000'000'000;
// libusb's codes.
constexpr int kUsbAccess = -3, kUsbNoDevice = -4, kUsbBusy = -6, kUsbTimeout = -7;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// The registry's name for the installed model.
constexpr const char* kModelStateName = "ftdi model";

// What the chips of one installed model share: its options, and what they
// change together from whichever thread drives them (the counts over all of
// them, the cable being out, the jitter's draws).
struct InstalledModel final : BackendState {
  explicit InstalledModel(const ModelOptions& given) : options(given), random(given.seed) {}

  const ModelOptions options;
  std::atomic<bool> pulled{false};
  std::mutex mutex;  // for the counts and the draws
  ModelCounters counters;
  std::mt19937_64 random;
};

std::shared_ptr<InstalledModel> Installed() {
  return std::dynamic_pointer_cast<InstalledModel>(PortBackendState(kModelStateName));
}

// What libusb says of a device that has been unplugged.
UsbResult Gone() {
  return {kUsbNoDevice, "No such device (it may have been disconnected)", kUsbNoDevice};
}

class Ft232rModel final : public ModelChip {
 public:
  // `clock` is kept as long as the chip: the port opened on it runs on it.
  explicit Ft232rModel(std::shared_ptr<InstalledModel> model,
                       std::shared_ptr<platform::Clock> clock = nullptr)
      : model_(std::move(model)), clock_(std::move(clock)), options_(model_->options) {}

  ModelCounters Count() const override { return counters_; }

  UsbResult List(std::vector<DeviceInfo>* devices) override {
    devices->clear();
    if (Pulled()) return {0, "", 0};
    for (const ModelDevice& device : options_.devices) {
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
    if (Pulled()) return {-3, "device not found", kUsbNoDevice};
    for (const ModelDevice& device : options_.devices) {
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
    transmit_.clear();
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
    if (!bitbang_) {
      Add(&ModelCounters::writes);
      if (!Usable()) return Gone();
      AdvanceTo(sim::NowNs() + TransferNs());
      for (size_t i = 0; i < size; ++i) sim::AdapterSend(data[i]);
      return {static_cast<int>(size), "", 0};
    }
    uint64_t id = 0;
    if (UsbResult r = SubmitWrite(data, size, &id); !r.Ok()) return r;
    return Finish(id);
  }

  UsbResult Read(uint8_t* data, size_t size) override {
    if (!bitbang_) {
      Add(&ModelCounters::reads);
      if (!Usable()) return Gone();
      AdvanceTo(sim::NowNs() + TransferNs());
      return {static_cast<int>(sim::AdapterReceive(data, size)), "", 0};
    }
    uint64_t id = 0;
    if (UsbResult r = SubmitRead(data, size, &id); !r.Ok()) return r;
    return Finish(id);
  }

  UsbResult SubmitWrite(const uint8_t* data, size_t size, uint64_t* id) override {
    Add(&ModelCounters::writes);
    if (!Usable()) return Gone();
    if (!bitbang_) return {-1, "bulk transfers in flight only in bit-bang", 0};
    Settle();
    *id = nextId_++;
    writes_.push_back({*id, data, size, 0, sim::NowNs() + TransferNs()});
    CountInFlight();
    return {0, "", 0};
  }

  UsbResult SubmitRead(uint8_t* data, size_t size, uint64_t* id) override {
    Add(&ModelCounters::reads);
    if (!Usable()) return Gone();
    if (!bitbang_) return {-1, "bulk transfers in flight only in bit-bang", 0};
    Settle();
    *id = nextId_++;
    reads_.push_back({*id, data, size, 0, sim::NowNs() + TransferNs()});
    CountInFlight();
    Settle();
    return {0, "", 0};
  }

  UsbResult Finish(uint64_t id) override {
    if (!Pending(id) && finished_.count(id) == 0) return {-1, "no such transfer", 0};
    int64_t settled = Settle();
    while (finished_.count(id) == 0) {
      const int64_t next = NextEventNs(settled);
      if (next == kNever) {
        // Nothing will ever move again: the write at the front cannot land,
        // and libusb gives up on it.
        if (writes_.empty()) break;
        TimeOutFrontWrite();
        continue;
      }
      sim::SpendWire(next - sim::NowNs());
      settled = Settle();
    }
    const auto found = finished_.find(id);
    if (found == finished_.end()) return {-1, "transfer stuck in the model", 0};
    const UsbResult result = found->second;
    finished_.erase(found);
    return result;
  }

  UsbResult PurgeInput() override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    transmit_.clear();
    if (!bitbang_) {
      uint8_t drop[64];
      while (sim::AdapterReceive(drop, sizeof drop) != 0) {
      }
    }
    return {0, "", 0};
  }
  UsbResult PurgeOutput() override {
    if (UsbResult r = Control(); !r.Ok()) return r;
    received_.clear();
    return {0, "", 0};
  }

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
    if (Pulled()) return Gone();
    return {0, "", 0};
  }

 private:
  struct BulkWrite {
    uint64_t id;
    const uint8_t* data;
    size_t size;
    size_t landed;  // bytes in the receive FIFO so far
    int64_t endNs;  // none lands before
  };
  struct BulkRead {
    uint64_t id;
    uint8_t* into;
    size_t size;
    size_t got;
    int64_t endNs;  // it returns then, with what it has
  };

  bool Pulled() const { return model_->pulled; }
  bool Usable() const { return open_ && !Pulled(); }

  // One more of a count, the chip's own and the model's.
  void Add(uint64_t ModelCounters::*count) {
    ++(counters_.*count);
    std::lock_guard<std::mutex> lock(model_->mutex);
    ++(model_->counters.*count);
  }

  // How long the next transfer takes, from its start.
  int64_t TransferNs() {
    int64_t ns = options_.transferNs;
    if (options_.jitterNs > 0) {
      std::lock_guard<std::mutex> lock(model_->mutex);
      ns += static_cast<int64_t>(model_->random() % static_cast<uint64_t>(options_.jitterNs + 1));
    }
    return ns;
  }

  // A control request: one transfer, during which the chip goes on clocking.
  UsbResult Control() {
    Add(&ModelCounters::other);
    if (!Usable()) return Gone();
    AdvanceTo(sim::NowNs() + TransferNs());
    return {0, "", 0};
  }

  bool Pending(uint64_t id) const {
    return std::any_of(writes_.begin(), writes_.end(), [id](const auto& w) { return w.id == id; }) ||
           std::any_of(reads_.begin(), reads_.end(), [id](const auto& r) { return r.id == id; });
  }

  void CountInFlight() {
    const uint64_t now = writes_.size() + reads_.size();
    counters_.mostInFlight = std::max(counters_.mostInFlight, now);
    std::lock_guard<std::mutex> lock(model_->mutex);
    model_->counters.mostInFlight = std::max(model_->counters.mostInFlight, now);
  }

  double PeriodNs() const {
    return static_cast<double>(kNsPerSecond) / (static_cast<double>(options_.clockFactor) * baud_);
  }

  // Room for the next sample's input byte: in a read in flight, else in the
  // transmit FIFO.
  bool CanClock() const {
    if (!bitbang_ || received_.empty() || Pulled()) return false;
    if (transmit_.size() < kTransmitFifo) return true;
    return std::any_of(reads_.begin(), reads_.end(), [](const auto& r) { return r.got < r.size; });
  }

  // Everything due by now, in the order that hurts the backend most: a read
  // that ends now returns before the sample due now is clocked.
  // Returns the time it settled to: on a real clock time moves on between
  // two readings, and what falls due in between must not look like nothing.
  int64_t Settle() {
    // Another chip of the model may have found the cable out.
    if (Pulled()) FailInFlight();
    int64_t now = sim::NowNs();
    for (bool moved = true; moved;) {
      moved = false;
      now = sim::NowNs();
      while (!writes_.empty() && writes_.front().endNs <= now) {
        BulkWrite& w = writes_.front();
        while (w.landed < w.size) {
          const size_t packet = std::min(kPacketBytes, w.size - w.landed);
          if (received_.size() + packet > kReceiveFifo) break;
          received_.insert(received_.end(), w.data + w.landed, w.data + w.landed + packet);
          w.landed += packet;
          moved = true;
        }
        if (w.landed < w.size) break;
        finished_[w.id] = {static_cast<int>(w.size), "", 0};
        writes_.pop_front();
        moved = true;
      }
      for (BulkRead& r : reads_) {
        while (r.got < r.size && !transmit_.empty()) {
          r.into[r.got++] = transmit_.front();
          transmit_.pop_front();
          moved = true;
        }
      }
      for (auto r = reads_.begin(); r != reads_.end();) {
        // A transfer that takes no time stands for a bus that is never the
        // slower side: its read waits for the samples on their way.
        const bool waits = options_.transferNs == 0 && r->got < r->size &&
                           (!received_.empty() || !writes_.empty());
        if (r->endNs > now || waits) {
          ++r;
          continue;
        }
        finished_[r->id] = {static_cast<int>(r->got), "", 0};
        r = reads_.erase(r);
        moved = true;
      }
      if (CanClock() && nextSampleNs_ <= static_cast<double>(now)) {
        ClockOne(now);
        moved = true;
      }
    }
    return now;
  }

  // The next time something falls due after `now`, as Settle left it.
  int64_t NextEventNs(int64_t now) const {
    int64_t next = kNever;
    if (CanClock()) next = static_cast<int64_t>(std::ceil(nextSampleNs_));
    if (!writes_.empty() && writes_.front().endNs > now) next = std::min(next, writes_.front().endNs);
    for (const BulkRead& r : reads_)
      if (r.endNs > now) next = std::min(next, r.endNs);
    return std::max(next, now + 1);
  }

  // The chip's time runs on to `target`, with whatever falls due on the way.
  void AdvanceTo(int64_t target) {
    for (;;) {
      const int64_t next = NextEventNs(Settle());
      if (next == kNever || next >= target) break;
      sim::SpendWire(next - sim::NowNs());
    }
    if (target > sim::NowNs()) sim::SpendWire(target - sim::NowNs());
    Settle();
  }

  void TimeOutFrontWrite() {
    sim::SpendWire(kWriteTimeoutNs);
    Add(&ModelCounters::writeTimeouts);
    BulkWrite& w = writes_.front();
    finished_[w.id] = {-1, "usb bulk write failed (LIBUSB_ERROR_TIMEOUT)", kUsbTimeout};
    writes_.pop_front();
    Settle();
  }

  // One sample: the inputs are taken just before it drives the outputs, and
  // it holds them for one period. A sample due while the chip had nothing
  // to clock goes at once, and the period counts from there.
  void ClockOne(int64_t now) {
    if (PullDue()) {
      Pull();
      return;
    }
    const uint8_t input = static_cast<uint8_t>((latch_ & mask_) | InputPins());
    latch_ = received_.front();
    received_.pop_front();
    DrivePins();
    Add(&ModelCounters::samples);
    // On a real clock the pins change when the call above ran, which may be
    // later than `now`: the period counts from there.
    const double at = std::max(nextSampleNs_ > static_cast<double>(now) - 1.0
                                   ? nextSampleNs_
                                   : static_cast<double>(now),
                               static_cast<double>(sim::NowNs()));
    nextSampleNs_ = at + PeriodNs();
    for (BulkRead& r : reads_) {
      if (r.got < r.size) {
        r.into[r.got++] = input;
        return;
      }
    }
    transmit_.push_back(input);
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
    const bool high = sim::AdapterCts() != !options_.ttlCable;
    return high ? (kCtsBit | kRxdBit) : 0;
  }

  void DrivePins() {
    if (!open_ || Pulled()) return;
    const bool ttl = options_.ttlCable;
    const uint8_t pins = OutputPins();
    const bool sck = ((pins & kTxdBit) != 0) == ttl;
    const bool mosi = ((pins & kDtrBit) != 0) == ttl;
    const bool reset = ((pins & kRtsBit) != 0) == ttl;
    sim::AdapterDrive(mosi, reset, sck);
  }

  // The cable is out: its transceiver has no supply, and the adapter's
  // pull-up lets the target run. Whatever was in flight fails.
  void Pull() {
    model_->pulled = true;
    sim::SetFault(sim::Fault::Unplugged);
    FailInFlight();
  }

  // The model's samples, all its chips' together, have reached the count
  // after which the cable comes out.
  bool PullDue() const {
    if (options_.pullAfterSamples < 0) return false;
    std::lock_guard<std::mutex> lock(model_->mutex);
    return static_cast<int64_t>(model_->counters.samples) >= options_.pullAfterSamples;
  }

  void FailInFlight() {
    for (const BulkWrite& w : writes_) finished_[w.id] = Gone();
    for (const BulkRead& r : reads_) finished_[r.id] = Gone();
    writes_.clear();
    reads_.clear();
    received_.clear();
    transmit_.clear();
  }

  const std::shared_ptr<InstalledModel> model_;
  const std::shared_ptr<platform::Clock> clock_;
  const ModelOptions& options_;  // the model's, which model_ keeps
  ModelCounters counters_;

  ChipType type_ = ChipType::R;
  bool open_ = false;
  bool bitbang_ = false;
  uint8_t mask_ = 0;
  uint8_t latch_ = 0;
  int baud_ = 9600;
  bool rts_ = false, dtr_ = false, break_ = false;
  double nextSampleNs_ = 0.0;
  std::deque<uint8_t> received_;  // the receive FIFO
  std::deque<uint8_t> transmit_;  // the transmit FIFO
  std::deque<BulkWrite> writes_;  // in flight, in order
  std::vector<BulkRead> reads_;   // in flight, in order
  std::map<uint64_t, UsbResult> finished_;
  uint64_t nextId_ = 1;
};

}  // namespace

void InstallModel(const ModelOptions& options) {
  auto model = std::make_shared<InstalledModel>(options);
  PortKeepBackendState(kModelStateName, model);
  // Each port runs on the sim's clock as it is when the port opens (none
  // when that is the real one).
  PortRegisterBackendFamily(
      "ftdi", [model, texts = FtdiStatusTexts()](const std::string& device,
                                                 platform::Status* status, std::string* why) {
        std::shared_ptr<platform::Clock> clock = sim::VirtualClockOrNull();
        platform::Clock* const runsOn = clock.get();
        return OpenFtdiPort(device, std::make_unique<Ft232rModel>(model, std::move(clock)), texts,
                            status, why, runsOn);
      });
  PortRegisterLister("ftdi", [model](PortListing* listing) {
    Ft232rModel usb(model);
    ListFtdiCables(usb, listing);
  });
}

void UninstallModel() {
  // The family may be another backend's by now (the real library's).
  if (!Installed()) return;
  PortUnregisterBackendFamily("ftdi");
  PortUnregisterLister("ftdi");
  PortKeepBackendState(kModelStateName, nullptr);
}

std::unique_ptr<ModelChip> NewModelUsb() {
  std::shared_ptr<InstalledModel> model = Installed();
  if (!model) model = std::make_shared<InstalledModel>(ModelOptions{});
  return std::make_unique<Ft232rModel>(std::move(model));
}

ModelCounters ModelCount() {
  const std::shared_ptr<InstalledModel> model = Installed();
  if (!model) return ModelCounters{};
  std::lock_guard<std::mutex> lock(model->mutex);
  return model->counters;
}

void ResetModelCounters() {
  const std::shared_ptr<InstalledModel> model = Installed();
  if (!model) return;
  std::lock_guard<std::mutex> lock(model->mutex);
  model->counters = ModelCounters{};
}

}  // namespace korvane::ftdi
