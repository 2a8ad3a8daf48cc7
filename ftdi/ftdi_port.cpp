// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R cable as a platform port. In sync bit-bang every byte written
// is one sample of the outputs and the byte read back for it holds the
// inputs just before that sample; a line schedule becomes a run of samples.
// The terminal's bytes use the chip's own UART.
#include "ftdi/ftdi_port.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

#include "ftdi/cable_name.h"
#include "i18n/language.h"
#include "i18n/result.h"
#include "serial/time_base.h"

namespace korvane::ftdi {
namespace {

using platform::Status;

// Bit-bang bits of the FT232R.
constexpr uint8_t kTxdBit = 0x01;  // D0: SCK
constexpr uint8_t kRtsBit = 0x04;  // D2: RESET
constexpr uint8_t kCtsBit = 0x08;  // D3: MISO
constexpr uint8_t kDtrBit = 0x10;  // D4: MOSI
constexpr uint8_t kOutputs = kTxdBit | kRtsBit | kDtrBit;
// The UART's CTS bit in ftdi_poll_modem_status.
constexpr uint16_t kPollCts = 0x10;

// 128 bytes of receive FIFO and 256 of transmit: no more samples may be
// written than these and the reads in flight can take.
constexpr int64_t kChipFifoSamples = 384;
// The largest transfers: a read this size carries many 64-byte packets.
constexpr size_t kWriteChunk = 16384;
constexpr size_t kReadChunk = 16384;
constexpr size_t kWritesInFlight = 4;
constexpr size_t kReadsInFlight = 2;
// A wait up to this long inside a run is counted out by the chip in samples
// of the levels as they are, so the transfers around it overlap it; a longer
// one costs more transfers than the pipe's start and end would.
constexpr double kLongestSampledWaitMs = 12.0;
// The slowest sample period any schedule gets: 2.5 us levels keep above the
// 2 us the chip at its factory 1 MHz needs.
constexpr double kFactoryPeriodNs = 2500.0;
// A faster chip clock shortens the holds; the rate goes up with them, but no
// further than this.
constexpr double kShortestPeriodNs = 1000.0;
// The documents name 4, 16 and 64 samples per second per unit of libftdi's
// argument (16 times the baud rate, which libftdi sets to four times its
// argument); the divisor is chosen for the fastest, so that every reading
// keeps the holds.
constexpr double kDocumentedFactor = 64.0;
// The rate is measured too, so that a cable faster than any document is
// slowed to fit. Two bursts, whose difference leaves out what the transfers
// cost; within this share of the documented rate the measurement is no
// better than its own error and changes nothing.
constexpr int kMeasureBaud = 625;
constexpr size_t kShortBurst = 96;
constexpr size_t kLongBurst = 1024;
constexpr double kMeasureTolerance = 1.25;
constexpr int kMeasureTries = 3;
// Beyond this no argument is trusted to keep 400 kHz.
constexpr double kGreatestFactor = 256.0;
// libftdi takes no bit-bang argument whose fourfold exceeds 3 MBd.
constexpr int kGreatestBaud = 750'000;

// The registry's name for the texts every FTDI port's failures point into.
constexpr const char* kStatusTextsName = "ftdi status texts";

// libusb's error codes as the seam passes them through.
constexpr int kUsbAccess = -3;
constexpr int kUsbNoDevice = -4;
constexpr int kUsbBusy = -6;

// The cable's line of resources/60-korvane.rules, and where a user without
// the package puts it.
constexpr const char* kUdevRuleFile = "/etc/udev/rules.d/60-korvane.rules";
constexpr const char* kUdevRule =
    "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
    "TAG+=\"uaccess\", GROUP=\"dialout\", MODE=\"0660\"";

std::string DeviceText(const DeviceInfo& device) {
  return Format(Tr("%1 (Bus %2, Gerät %3)"),
                device.serial.empty() ? Tr("ohne Seriennummer") : device.serial, device.bus,
                device.address);
}

std::string DeviceList(const std::vector<DeviceInfo>& devices) {
  std::string text;
  for (const DeviceInfo& device : devices) {
    if (!text.empty()) text += ", ";
    text += DeviceText(device);
  }
  return text;
}

std::string NodeText(int bus, int address) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, address);
  return node;
}

std::string NoPermissionText(int bus, int address) {
  return Format(Tr("FTDI-Kabel an Bus %1, Gerät %2: keine Berechtigung für %3. Abhilfe: das "
                   "Korvane-Paket installiert die udev-Regel dafür; ohne Paket "
                   "resources/60-korvane.rules nach %4 kopieren oder dort die Zeile %5 "
                   "eintragen, dann das Kabel neu einstecken"),
                bus, address, NodeText(bus, address), kUdevRuleFile, kUdevRule);
}

std::string ChipName(ChipType type) {
  switch (type) {
    case ChipType::Am:
      return "FT8U232AM";
    case ChipType::Bm:
      return "FT232BM";
    case ChipType::Ft2232c:
      return "FT2232C";
    case ChipType::R:
      return "FT232R";
    case ChipType::Ft2232h:
      return "FT2232H";
    case ChipType::Ft4232h:
      return "FT4232H";
    case ChipType::Ft232h:
      return "FT232H";
    case ChipType::Ft230x:
      return "FT230X";
    case ChipType::Unknown:
      break;
  }
  return Tr("unbekannter Chip");
}

// Whole samples a hold needs; the tiny allowance keeps an exact multiple
// from rounding up a sample because of the division.
int64_t SamplesFor(uint32_t ns, double periodNs) {
  if (ns == 0) return 0;
  return static_cast<int64_t>(std::ceil(static_cast<double>(ns) / periodNs - 1e-9));
}

class FtdiPort final : public platform::Port {
 public:
  FtdiPort(std::unique_ptr<Usb> usb, bool ttl, std::shared_ptr<StatusTexts> texts,
           platform::Clock* clock)
      : usb_(std::move(usb)),
        ttl_(ttl),
        texts_(std::move(texts)),
        ownClock_(clock),
        clock_(clock != nullptr ? clock : &platform::SystemClock()),
        time_(clock_) {
    time_.Start();
  }
  ~FtdiPort() override { Release(); }
  // A cable opened on a clock of its own (a model's) runs the port's time on it.
  platform::Clock* OwnClock() override { return ownClock_; }

  // The reason, in the current language, when it fails; *status says which
  // call it was.
  Result Open(const CableName& cable, Status* status);

  Status GetSettings(platform::LineSettings* settings) override {
    *settings = settings_;
    return Status::Ok();
  }
  Status SetSettings(const platform::LineSettings& settings) override;
  Status SetTimeouts(const platform::Timeouts& timeouts) override {
    timeouts_ = timeouts;
    return Status::Ok();
  }
  Status WriteByte(uint8_t value, bool* written) override;
  Status ReadByte(uint8_t* value, bool* got) override;
  Status ReadWaiting(uint8_t* buffer, size_t max, size_t* got) override;
  Status PurgeOutput() override;
  Status PurgeInput() override;
  Status InputQueue(uint32_t* count) override;
  Status EscapeFunction(platform::Escape code) override;
  Status ModemStatus(uint32_t* bits) override;
  bool RunSchedule(const LineSchedule& schedule, ScheduleResult* result, Status* status) override;

 private:
  // The outputs for the current levels, through the cable's inversions.
  uint8_t Pins() const {
    const bool sck = level_[static_cast<int>(Line::Txd)];
    const bool mosi = level_[static_cast<int>(Line::Dtr)];
    const bool reset = level_[static_cast<int>(Line::Rts)];
    uint8_t pins = 0;
    if (sck != !ttl_) pins |= kTxdBit;
    if (mosi != !ttl_) pins |= kDtrBit;
    if (reset != !ttl_) pins |= kRtsBit;
    return pins;
  }
  bool MisoOf(uint8_t input) const { return ((input & kCtsBit) != 0) == ttl_; }
  // In the UART's terms: an RS-232 line is high at the target when asserted,
  // a TTL one when not.
  bool Asserted(Line line) const { return level_[static_cast<int>(line)] != ttl_; }

  Status Failed(const char* call, const UsbResult& result);
  Status Check(const char* call, const UsbResult& result) {
    return result.Ok() ? Status::Ok() : Failed(call, result);
  }
  Status Broken() const { return brokenStatus_; }

  Status EnterBitbang();
  Status EnterUart();
  Status ApplyUartLines();
  Status SetSampleBaud(int baud);
  // The bit-bang stream. Queue appends samples; Pump keeps writes and reads
  // in flight until every sample before `until` has come back; Drain until
  // every queued one has. What came back from the last Queue on is in
  // returned_, from position returnedFrom_.
  void Queue(const std::vector<uint8_t>& samples);
  Status Pump(int64_t until);
  Status Drain() { return Pump(written_); }
  // Writes `samples` and reads as many back.
  Status Exchange(const std::vector<uint8_t>& samples, std::vector<uint8_t>* inputs);
  // Ends every transfer in flight after a failure; the stream starts afresh.
  void Abandon();
  Status MeasureBurst(size_t samples, int64_t* ns);
  Result MeasureRate(Status* status);
  Status RateFor(const LineSchedule& schedule);
  Status PullUart();
  void Release();

  std::unique_ptr<Usb> usb_;
  const bool ttl_;
  const std::shared_ptr<StatusTexts> texts_;
  platform::Clock* const ownClock_;  // nullptr: the port brings none
  platform::Clock* const clock_;     // what the sample rate is measured on
  // The waits and time-outs of this port, on that clock: the process's time
  // base is another port's when this one is not the process's.
  TimeBase time_;
  bool open_ = false;
  bool bitbang_ = false;
  bool uart_ = false;
  bool broken_ = false;
  Status brokenStatus_;

  bool level_[3] = {false, false, false};  // Line order, on = high at the target

  // Sample rate per unit of the baud argument: the documented fastest, or a
  // measurement beyond it.
  double factor_ = kDocumentedFactor;
  int factoryBaud_ = 0;  // the argument for 2.5 us samples
  int baud_ = 0;         // the argument in force
  double periodNs_ = kFactoryPeriodNs;

  // Samples are counted over the port's life, so holds carry from one run to
  // the next; the pause between runs is never shorter than one sample.
  // written_ have been queued, sent_ of them handed to writes, back_ of them
  // come back; covered_ is back_ plus what the reads in flight can hold.
  int64_t written_ = 0;
  int64_t sent_ = 0, back_ = 0, covered_ = 0;
  struct InFlight {
    uint64_t id = 0;
    std::vector<uint8_t> buffer;
    int64_t end = 0;  // a write: the position after its last sample
  };
  std::deque<InFlight> writes_, reads_;
  std::deque<uint8_t> unsent_;
  std::vector<uint8_t> returned_;
  int64_t returnedFrom_ = 0;
  int64_t changedAt_[3] = {-1'000'000, -1'000'000, -1'000'000};
  int64_t anyChangedAt_ = -1'000'000;

  platform::LineSettings settings_;
  platform::Timeouts timeouts_;
  std::deque<uint8_t> received_;
};

Status FtdiPort::Failed(const char* call, const UsbResult& result) {
  const std::string text =
      std::string(call) + " (" +
      (result.text.empty() ? Format(Tr("Fehler %1"), result.code) : result.text) + ")";
  Status status = Status::Fail(texts_->Keep(text), 0);
  // A device that is gone stays gone: every later call fails at once.
  if (result.usbError == kUsbNoDevice) {
    broken_ = true;
    brokenStatus_ = status;
  }
  return status;
}

Result FtdiPort::Open(const CableName& cable, Status* status) {
  std::vector<DeviceInfo> devices;
  if (UsbResult listed = usb_->List(&devices); !listed.Ok()) {
    *status = Failed("ftdi_usb_find_all", listed);
    return Result::Fail(listed.usbError == kNoSystemLibrary
                            ? listed.text
                            : Format(Tr("FTDI-Kabel: USB-Geräte nicht lesbar (%1)"), listed.text));
  }
  const DeviceInfo* chosen = nullptr;
  std::string why;  // why none is chosen
  switch (cable.by) {
    case CableName::By::Only:
      if (devices.empty()) {
        why = Tr("kein FTDI-Kabel (FT232R, 0403:6001) angeschlossen");
      } else if (devices.size() > 1) {
        why = Format(Tr("mehrere FTDI-Kabel angeschlossen: %1; eines mit ftdi:SERIENNUMMER "
                        "oder ftdi:BUS:GERÄT wählen"),
                     DeviceList(devices));
      } else {
        chosen = &devices[0];
      }
      break;
    case CableName::By::Serial:
      for (const DeviceInfo& device : devices)
        if (device.serial == cable.serial) chosen = &device;
      if (!chosen) {
        why = devices.empty() ? Format(Tr("FTDI-Kabel %1 nicht angeschlossen"), cable.serial)
                              : Format(Tr("FTDI-Kabel %1 nicht angeschlossen (angeschlossen: %2)"),
                                       cable.serial, DeviceList(devices));
        // A cable whose serial could not be read may be the one meant.
        for (const DeviceInfo& device : devices) {
          if (device.noPermission) why = NoPermissionText(device.bus, device.address);
          if (device.inUse && device.serial.empty())
            why = Format(Tr("FTDI-Kabel %1 nicht gefunden: ein FTDI-Kabel (Bus %2, Gerät %3) "
                            "ist belegt, ein anderes Programm nutzt es, und seine Seriennummer "
                            "ist so nicht lesbar"),
                         cable.serial, device.bus, device.address);
        }
      }
      break;
    case CableName::By::BusAddress:
      for (const DeviceInfo& device : devices)
        if (device.bus == cable.bus && device.address == cable.address) chosen = &device;
      if (!chosen)
        why = devices.empty()
                  ? Format(Tr("kein FTDI-Kabel an Bus %1, Gerät %2"), cable.bus, cable.address)
                  : Format(Tr("kein FTDI-Kabel an Bus %1, Gerät %2 (angeschlossen: %3)"), cable.bus,
                           cable.address, DeviceList(devices));
      break;
  }
  if (!chosen) {
    *status = Status::Fail("ftdi device", ENOENT);
    return Result::Fail(why);
  }
  if (chosen->noPermission) {
    *status = Status::Fail("ftdi device", EACCES);
    return Result::Fail(NoPermissionText(chosen->bus, chosen->address));
  }
  if (UsbResult opened = usb_->OpenBusAddr(chosen->bus, chosen->address); !opened.Ok()) {
    *status = Failed("ftdi_usb_open_bus_addr", opened);
    if (opened.usbError == kUsbAccess)
      return Result::Fail(NoPermissionText(chosen->bus, chosen->address));
    if (opened.usbError == kUsbBusy)
      return Result::Fail(Format(Tr("FTDI-Kabel %1 ist belegt, ein anderes Programm nutzt es (%2)"),
                                 DeviceText(*chosen), opened.text));
    return Result::Fail(
        Format(Tr("FTDI-Kabel %1 lässt sich nicht öffnen (%2)"), DeviceText(*chosen), opened.text));
  }
  open_ = true;
  if (const ChipType type = usb_->Type(); type != ChipType::R) {
    *status = Status::Fail("ftdi chip type", 0);
    return Result::Fail(Format(Tr("FTDI-Kabel %1 hat einen %2, kein FT232R: nur dieser kann die "
                                  "Leitungen im Takt schalten"),
                               DeviceText(*chosen), ChipName(type)));
  }
  Status set = Check("ftdi_set_latency_timer", usb_->SetLatencyTimer(1));
  if (set.ok) set = EnterBitbang();
  if (!set.ok) {
    *status = set;
    return Result::Fail(
        Format(Tr("FTDI-Kabel %1: Bit-Bang-Betrieb abgelehnt (%2)"), DeviceText(*chosen), set.op));
  }
  if (const Result measured = MeasureRate(status); !measured)
    return Result::Fail(Format(Tr("FTDI-Kabel %1: %2"), DeviceText(*chosen), measured.Text()));
  *status = Status::Ok();
  return Result::Ok();
}

Status FtdiPort::SetSampleBaud(int baud) {
  if (baud == baud_) return Status::Ok();
  // Samples in flight were counted at the rate they were queued for.
  if (Status drained = Drain(); !drained.ok) return drained;
  Status status = Check("ftdi_set_baudrate", usb_->SetBaudrate(baud));
  if (status.ok) {
    baud_ = baud;
    periodNs_ = 1e9 / (factor_ * baud);
  }
  return status;
}

Status FtdiPort::EnterBitbang() {
  if (broken_) return Broken();
  if (bitbang_) return Status::Ok();
  Status status = Check("ftdi_set_bitmode", usb_->SetBitmode(kOutputs, Mode::SyncBitbang));
  if (!status.ok) return status;
  bitbang_ = true;
  uart_ = false;
  // The UART's rate replaced the sample clock's.
  const int baud = baud_;
  baud_ = 0;
  if (baud != 0) status = SetSampleBaud(baud);
  if (!status.ok) return status;
  // The pins take the current levels at once, not at the first change.
  std::vector<uint8_t> inputs;
  return Exchange({Pins()}, &inputs);
}

Status FtdiPort::ApplyUartLines() {
  Status status = Check("ftdi_setrts", usb_->SetRts(Asserted(Line::Rts)));
  if (status.ok) status = Check("ftdi_setdtr", usb_->SetDtr(Asserted(Line::Dtr)));
  return status;
}

Status FtdiPort::EnterUart() {
  if (broken_) return Broken();
  if (uart_) return Status::Ok();
  Status status = Drain();
  // The modem lines are set before bit-bang lets go of the pins, so that
  // RESET does not twitch on the way.
  if (status.ok) status = ApplyUartLines();
  if (status.ok) status = Check("ftdi_set_bitmode", usb_->SetBitmode(0, Mode::Uart));
  if (!status.ok) return status;
  bitbang_ = false;
  uart_ = true;
  status = Check("ftdi_set_baudrate", usb_->SetBaudrate(static_cast<int>(settings_.baud)));
  if (status.ok)
    status =
        Check("ftdi_set_line_property2",
              usb_->SetLineProperty8N1(Asserted(Line::Txd) ? BreakState::On : BreakState::Off));
  return status;
}

void FtdiPort::Queue(const std::vector<uint8_t>& samples) {
  returned_.clear();
  returnedFrom_ = written_;
  unsent_.insert(unsent_.end(), samples.begin(), samples.end());
  written_ += static_cast<int64_t>(samples.size());
}

Status FtdiPort::Pump(int64_t until) {
  if (broken_) return Broken();
  while (back_ < until) {
    // Reads first: a write may only go out when the chip's FIFOs and the
    // reads in flight have room for its samples, or it stalls.
    while (reads_.size() < kReadsInFlight && covered_ < written_) {
      InFlight read;
      read.buffer.resize(std::min<size_t>(kReadChunk, static_cast<size_t>(written_ - covered_)));
      const UsbResult submitted =
          usb_->SubmitRead(read.buffer.data(), read.buffer.size(), &read.id);
      if (!submitted.Ok()) {
        Status status = Failed("ftdi_read_data", submitted);
        Abandon();
        return status;
      }
      covered_ += static_cast<int64_t>(read.buffer.size());
      reads_.push_back(std::move(read));
    }
    while (writes_.size() < kWritesInFlight && !unsent_.empty() &&
           sent_ < covered_ + kChipFifoSamples) {
      const size_t size = std::min<size_t>(
          {kWriteChunk, unsent_.size(), static_cast<size_t>(covered_ + kChipFifoSamples - sent_)});
      InFlight write;
      write.buffer.assign(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(size));
      const UsbResult submitted =
          usb_->SubmitWrite(write.buffer.data(), write.buffer.size(), &write.id);
      if (!submitted.Ok()) {
        Status status = Failed("ftdi_write_data", submitted);
        Abandon();
        return status;
      }
      unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(size));
      sent_ += static_cast<int64_t>(size);
      write.end = sent_;
      writes_.push_back(std::move(write));
    }
    // A read always ends, with what the chip had clocked by then: that may
    // be less than it asked for, and the rest is asked for again.
    InFlight& read = reads_.front();
    const UsbResult got = usb_->Finish(read.id);
    if (!got.Ok() || static_cast<size_t>(got.code) > read.buffer.size()) {
      Status status = Failed("ftdi_read_data", got.Ok() ? UsbResult{-1, "too many bytes", 0} : got);
      reads_.pop_front();
      Abandon();
      return status;
    }
    const auto count = static_cast<int64_t>(got.code);
    for (int64_t i = 0; i < count; ++i) {
      if (back_ + i >= returnedFrom_) returned_.push_back(read.buffer[static_cast<size_t>(i)]);
    }
    back_ += count;
    covered_ -= static_cast<int64_t>(read.buffer.size()) - count;
    reads_.pop_front();
    // A write whose samples have all come back has been taken whole.
    while (!writes_.empty() && writes_.front().end <= back_) {
      const UsbResult done = usb_->Finish(writes_.front().id);
      writes_.pop_front();
      if (!done.Ok()) {
        Status status = Failed("ftdi_write_data", done);
        Abandon();
        return status;
      }
    }
  }
  return Status::Ok();
}

void FtdiPort::Abandon() {
  for (InFlight& read : reads_) usb_->Finish(read.id);
  for (InFlight& write : writes_) usb_->Finish(write.id);
  reads_.clear();
  writes_.clear();
  unsent_.clear();
  sent_ = back_ = covered_ = written_;
}

Status FtdiPort::Exchange(const std::vector<uint8_t>& samples, std::vector<uint8_t>* inputs) {
  if (broken_) return Broken();
  Queue(samples);
  Status status = Drain();
  *inputs = returned_;
  inputs->resize(samples.size());
  return status;
}

Status FtdiPort::MeasureBurst(size_t samples, int64_t* ns) {
  const std::vector<uint8_t> idle(samples, Pins());
  std::vector<uint8_t> inputs;
  const int64_t before = clock_->Now();
  Status status = Exchange(idle, &inputs);
  const int64_t ticks = clock_->Now() - before;
  *ns = static_cast<int64_t>(static_cast<double>(ticks) * 1e9 /
                             static_cast<double>(clock_->Frequency()));
  return status;
}

// The divisor is the documents' (see kDocumentedFactor); the measurement
// can only slow it down, for a cable faster than any of them, and a cable it
// cannot see slowed enough is refused.
Result FtdiPort::MeasureRate(Status* status) {
  *status = Check("ftdi_set_baudrate", usb_->SetBaudrate(kMeasureBaud));
  double slopeNs = 0.0;
  for (int attempt = 0; attempt < kMeasureTries && status->ok && !(slopeNs > 0.0); ++attempt) {
    int64_t shortNs = 0, longNs = 0;
    *status = MeasureBurst(kShortBurst, &shortNs);
    if (status->ok) *status = MeasureBurst(kLongBurst, &longNs);
    slopeNs = static_cast<double>(longNs - shortNs) / static_cast<double>(kLongBurst - kShortBurst);
  }
  if (!status->ok) return Result::Fail(Format(Tr("Abtastrate nicht messbar (%1)"), status->op));
  if (!(slopeNs > 0.0)) {
    *status = Status::Fail("ftdi sample rate", 0);
    return Result::Fail(Tr("Abtastrate nicht messbar (beide Messungen gleich lang)"));
  }
  const double measured = 1e9 / slopeNs / kMeasureBaud;
  if (measured > kGreatestFactor) {
    *status = Status::Fail("ftdi sample rate", 0);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", 1e9 / slopeNs);
    return Result::Fail(Format(Tr("der Bit-Bang-Takt lässt sich nicht sicher auf 400 kHz stellen "
                                  "(gemessen: %1 Abtastungen/s bei Baud %2)"),
                               rate, kMeasureBaud));
  }
  factor_ = measured > kDocumentedFactor * kMeasureTolerance ? measured : kDocumentedFactor;
  factoryBaud_ = static_cast<int>(std::floor(1e9 / kFactoryPeriodNs / factor_));
  baud_ = 0;
  *status = SetSampleBaud(factoryBaud_);
  if (!status->ok) return Result::Fail(Format(Tr("Bit-Bang-Takt abgelehnt (%1)"), status->op));
  return Result::Ok();
}

// The slowest rate whose samples still keep the schedule's shortest hold;
// never faster than 400 kHz for the factory holds, never above the cap.
Status FtdiPort::RateFor(const LineSchedule& schedule) {
  const uint32_t shortest = schedule.ShortestHoldNs();
  double wanted = kFactoryPeriodNs;
  if (shortest > 0 && shortest < kFactoryPeriodNs)
    wanted = std::max<double>(shortest, kShortestPeriodNs);
  int baud = factoryBaud_;
  if (wanted < kFactoryPeriodNs)
    baud = std::clamp(static_cast<int>(std::floor(1e9 / wanted / factor_)), baud, kGreatestBaud);
  Status status = SetSampleBaud(baud);
  // Slower than asked keeps every hold; only a cable that is gone ends the run.
  if (!status.ok && !broken_ && baud != factoryBaud_) status = SetSampleBaud(factoryBaud_);
  return status;
}

bool FtdiPort::RunSchedule(const LineSchedule& schedule, ScheduleResult* result, Status* status) {
  result->miso.clear();
  result->stopped = false;
  // A run that would leave every line as it is is not worth a transfer (the
  // release after a job repeats the levels the job left).
  if (broken_) {
    *status = Broken();
    result->ok = false;
    result->miso.assign(schedule.Samples(), 0);
    return true;
  }
  if (std::all_of(schedule.Steps().begin(), schedule.Steps().end(), [this](const LineStep& step) {
        return step.kind == LineStep::Kind::Change &&
               level_[static_cast<int>(step.line)] == step.on;
      })) {
    *status = Status::Ok();
    result->ok = true;
    return true;
  }
  *status = EnterBitbang();
  if (status->ok) *status = RateFor(schedule);

  // The samples not yet queued, from position written_ on, and for each
  // MISO reading the sample whose returned byte holds it.
  std::vector<uint8_t> pending;
  std::vector<int64_t> readAt;
  int64_t frozenBefore = written_;  // a sample a reading depends on keeps its levels
  // Where the samples that only count out a wait at the end begin (-1: the
  // run does not end in one).
  int64_t waitFrom = -1;
  // Queues what is pending and keeps the pipe going until every sample up to
  // `until` (and every reading) has come back.
  auto flush = [&](int64_t until) {
    if (!status->ok) return;
    int64_t needed = written_ + static_cast<int64_t>(pending.size());
    for (int64_t at : readAt) {
      needed = std::max(needed, at + 1);
      until = std::max(until, at + 1);
    }
    pending.resize(static_cast<size_t>(needed - written_), Pins());
    const int64_t first = written_;
    Queue(pending);
    *status = Pump(std::min(until, written_));
    for (int64_t at : readAt) {
      const auto index = static_cast<size_t>(at - first);
      result->miso.push_back(status->ok && index < returned_.size() && MisoOf(returned_[index])
                                 ? 1
                                 : 0);
    }
    pending.clear();
    readAt.clear();
    frozenBefore = written_;
  };

  size_t stopAfter = SIZE_MAX;  // miso entries up to the first StopUnlessByte that failed
  std::vector<std::pair<size_t, uint8_t>> checks;
  for (const LineStep& step : schedule.Steps()) {
    if (!status->ok) break;
    const int64_t last = written_ + static_cast<int64_t>(pending.size()) - 1;
    switch (step.kind) {
      case LineStep::Kind::Change: {
        const int index = static_cast<int>(step.line);
        // No edge, nothing for the chip to see and nothing later holds need
        // to count from.
        if (level_[index] == step.on) break;
        waitFrom = -1;
        const int64_t due =
            std::max({changedAt_[index] + SamplesFor(step.sameNs, periodNs_),
                      anyChangedAt_ + SamplesFor(step.anyNs, periodNs_), frozenBefore});
        if (due <= last) {
          level_[index] = step.on;
          pending.back() = Pins();
          changedAt_[index] = anyChangedAt_ = last;
        } else {
          // The old levels hold until the change is due.
          pending.resize(static_cast<size_t>(due - written_), Pins());
          level_[index] = step.on;
          pending.push_back(Pins());
          changedAt_[index] = anyChangedAt_ = due;
        }
        break;
      }
      case LineStep::Kind::SampleMiso: {
        const int64_t at = std::max(last + 1, anyChangedAt_ + SamplesFor(step.anyNs, periodNs_));
        readAt.push_back(at);
        frozenBefore = std::max(frozenBefore, at);
        waitFrom = -1;
        break;
      }
      case LineStep::Kind::Wait: {
        if (step.ms <= kLongestSampledWaitMs) {
          // Samples of the levels as they are, at the shortest period the
          // cable may have: the chip counts the wait out, never short.
          if (waitFrom < 0) waitFrom = last + 1;
          pending.resize(pending.size() + static_cast<size_t>(std::ceil(step.ms * 1e6 / periodNs_)),
                         Pins());
          break;
        }
        // The wait begins once the samples before it have come back.
        flush(written_ + static_cast<int64_t>(pending.size()));
        waitFrom = -1;
        if (status->ok) time_.Delay(step.ms);
        break;
      }
      case LineStep::Kind::Sleep:
        flush(written_ + static_cast<int64_t>(pending.size()));
        waitFrom = -1;
        if (status->ok) time_.Sleep(static_cast<uint32_t>(step.ms));
        break;
      case LineStep::Kind::StopUnlessByte:
        checks.push_back({result->miso.size() + readAt.size(), step.expected});
        break;
    }
  }
  // A wait at the end is left to the chip: the next run's samples queue
  // behind it, and its transfers overlap the next run's first ones.
  flush(waitFrom >= 0 ? waitFrom : written_ + static_cast<int64_t>(pending.size()));
  // The samples were all on their way before any could be looked at; the
  // first check that fails ends the run as it would have on a slower wire.
  for (const auto& [count, expected] : checks) {
    unsigned value = 0;
    for (size_t i = count >= 8 ? count - 8 : 0; i < count && i < result->miso.size(); ++i)
      value = value * 2 + result->miso[i];
    if (static_cast<uint8_t>(value) != expected) {
      stopAfter = count;
      break;
    }
  }
  if (stopAfter != SIZE_MAX) {
    result->stopped = true;
    if (result->miso.size() > stopAfter) result->miso.resize(stopAfter);
  }
  // Readings that never came read 0, as a failed LineCts does.
  if (!status->ok && result->miso.size() < schedule.Samples())
    result->miso.resize(schedule.Samples(), 0);
  result->ok = status->ok;
  return true;
}

Status FtdiPort::EscapeFunction(platform::Escape code) {
  LineSchedule schedule;
  switch (code) {
    case platform::Escape::SetDtr:
      schedule.Change(Line::Dtr, true, 0);
      break;
    case platform::Escape::ClrDtr:
      schedule.Change(Line::Dtr, false, 0);
      break;
    case platform::Escape::SetRts:
      schedule.Change(Line::Rts, true, 0);
      break;
    case platform::Escape::ClrRts:
      schedule.Change(Line::Rts, false, 0);
      break;
    case platform::Escape::SetBreak:
      schedule.Change(Line::Txd, true, 0);
      break;
    case platform::Escape::ClrBreak:
      schedule.Change(Line::Txd, false, 0);
      break;
  }
  // The Terminal's lines stay in the UART's hands: no switch to bit-bang
  // and back for an RTS or a break.
  if (uart_) {
    if (broken_) return Broken();
    const LineStep& step = schedule.Steps().front();
    level_[static_cast<int>(step.line)] = step.on;
    if (step.line != Line::Txd) return ApplyUartLines();
    return Check("ftdi_set_line_property2",
                 usb_->SetLineProperty8N1(Asserted(Line::Txd) ? BreakState::On : BreakState::Off));
  }
  ScheduleResult result;
  Status status;
  RunSchedule(schedule, &result, &status);
  return status;
}

Status FtdiPort::ModemStatus(uint32_t* bits) {
  *bits = 0;
  if (uart_) {
    if (broken_) return Broken();
    uint16_t poll = 0;
    Status status = Check("ftdi_poll_modem_status", usb_->PollModemStatus(&poll));
    if (status.ok && ((poll & kPollCts) != 0) != ttl_) *bits = platform::kModemCtsOn;
    return status;
  }
  LineSchedule schedule;
  schedule.SampleMiso();
  ScheduleResult result;
  Status status;
  RunSchedule(schedule, &result, &status);
  if (status.ok && !result.miso.empty() && result.miso[0] != 0) *bits = platform::kModemCtsOn;
  return status;
}

Status FtdiPort::SetSettings(const platform::LineSettings& settings) {
  if (settings.dataBits != 8 || settings.parity != platform::Parity::None ||
      settings.stopBits != platform::StopBits::One || settings.baud == 0)
    return Status::Fail("ftdi line settings 8N1", EINVAL);
  settings_ = settings;
  // Like every port: DTR and RTS off, no break.
  const bool changed = level_[0] || level_[1] || level_[2];
  if (uart_) {
    level_[0] = level_[1] = level_[2] = false;
    Status status = Check("ftdi_set_baudrate", usb_->SetBaudrate(static_cast<int>(settings_.baud)));
    if (status.ok)
      status = Check("ftdi_set_line_property2", usb_->SetLineProperty8N1(BreakState::Off));
    if (status.ok) status = ApplyUartLines();
    return status;
  }
  if (!changed) return broken_ ? Broken() : Status::Ok();
  LineSchedule schedule;
  schedule.Change(Line::Txd, false, 0);
  schedule.Change(Line::Dtr, false, 0);
  schedule.Change(Line::Rts, false, 0);
  ScheduleResult result;
  Status status;
  RunSchedule(schedule, &result, &status);
  return status;
}

// Whatever has come in over the UART, added to what was read ahead.
Status FtdiPort::PullUart() {
  Status status = EnterUart();
  if (!status.ok) return status;
  uint8_t block[64];
  const UsbResult got = usb_->Read(block, sizeof block);
  if (!got.Ok()) return Failed("ftdi_read_data", got);
  received_.insert(received_.end(), block, block + std::min<size_t>(got.code, sizeof block));
  return Status::Ok();
}

Status FtdiPort::WriteByte(uint8_t value, bool* written) {
  *written = false;
  Status status = EnterUart();
  if (!status.ok) return status;
  const UsbResult sent = usb_->Write(&value, 1);
  if (!sent.Ok()) return Failed("ftdi_write_data", sent);
  *written = sent.code == 1;
  return Status::Ok();
}

Status FtdiPort::ReadByte(uint8_t* value, bool* got) {
  *got = false;
  const double deadline =
      time_.Ms() + timeouts_.readTotalConstantMs + timeouts_.readTotalMultiplierMs;
  do {
    if (received_.empty()) {
      if (Status status = PullUart(); !status.ok) return status;
    }
    if (!received_.empty()) {
      *value = received_.front();
      received_.pop_front();
      *got = true;
      return Status::Ok();
    }
  } while (time_.Ms() < deadline);
  return Status::Ok();
}

Status FtdiPort::ReadWaiting(uint8_t* buffer, size_t max, size_t* got) {
  *got = 0;
  if (Status status = PullUart(); !status.ok) return status;
  while (*got < max && !received_.empty()) {
    buffer[(*got)++] = received_.front();
    received_.pop_front();
  }
  return Status::Ok();
}

Status FtdiPort::InputQueue(uint32_t* count) {
  *count = 0;
  if (Status status = PullUart(); !status.ok) return status;
  *count = static_cast<uint32_t>(received_.size());
  return Status::Ok();
}

// In bit-bang every sample written has been read back before a run ends,
// so there is nothing in the chip's buffers to throw away.
Status FtdiPort::PurgeOutput() {
  if (broken_) return Broken();
  if (!uart_) return Status::Ok();
  return Check("ftdi_tcoflush", usb_->PurgeOutput());
}

Status FtdiPort::PurgeInput() {
  if (broken_) return Broken();
  received_.clear();
  if (!uart_) return Status::Ok();
  return Check("ftdi_tciflush", usb_->PurgeInput());
}

// The target is left running on every path: a last sample with RESET high,
// then the UART's RTS at the level that keeps it high once bit-bang lets go.
void FtdiPort::Release() {
  if (!open_) return;
  if (!broken_) {
    level_[static_cast<int>(Line::Rts)] = true;
    if (bitbang_) {
      std::vector<uint8_t> inputs;
      Exchange({Pins()}, &inputs);
    }
    if (!broken_) ApplyUartLines();
    if (!broken_ && bitbang_) usb_->SetBitmode(0, Mode::Uart);
  }
  usb_->Close();
  open_ = false;
}

}  // namespace

const char* StatusTexts::Keep(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_.insert(text).first->c_str();
}

std::shared_ptr<StatusTexts> FtdiStatusTexts() {
  auto texts = std::dynamic_pointer_cast<StatusTexts>(PortBackendState(kStatusTextsName));
  if (!texts) {
    texts = std::make_shared<StatusTexts>();
    PortKeepBackendState(kStatusTextsName, texts);
  }
  return texts;
}

std::unique_ptr<platform::Port> OpenFtdiPort(const std::string& name, std::unique_ptr<Usb> usb,
                                             std::shared_ptr<StatusTexts> texts,
                                             platform::Status* status, std::string* why,
                                             platform::Clock* clock) {
  CableName cable;
  if (const Result parsed = ParseCableName(name, &cable); !parsed) {
    *status = Status::Fail("ftdi port name", EINVAL);
    if (why) *why = parsed.Text();
    return nullptr;
  }
  if (!texts) texts = std::make_shared<StatusTexts>();
  auto port = std::make_unique<FtdiPort>(std::move(usb), cable.ttl, std::move(texts), clock);
  if (const Result opened = port->Open(cable, status); !opened) {
    if (why) *why = opened.Text();
    return nullptr;
  }
  return port;
}

}  // namespace korvane::ftdi
