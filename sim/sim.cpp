// SPDX-License-Identifier: GPL-3.0-or-later
// The passive adapter between the serial port and the simulated chip, with
// the clock it runs on and the accounting of every operation asked of it: a
// board. The installed simulator (the process's board behind "sim", the
// named boards behind "sim:NAME") is kept in the serial layer's registry; a
// port holds its board, so that one left open past an Install stays safe.
#include "sim/sim.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "i18n/language.h"
#include "serial/platform.h"
#include "serial/serial.h"
#include "sim/avr_target.h"
#include "sim/boards.h"
#include "sim/isp_chip.h"

namespace korvane::sim {

using platform::Escape;
using platform::Status;

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
// What a PC's serial driver buffers before it drops what comes (Linux's
// tty buffer): a program that floods the line costs no more memory.
constexpr size_t kReceiveBufferBytes = 4096;

}  // namespace

// Ticks are nanoseconds. The process's board's clock never goes back, not
// even when a new Install starts NowNs from zero again, because the serial
// layer may hold old ticks: a new one starts where the last one was.
class VirtualClock final : public platform::Clock {
 public:
  explicit VirtualClock(Board* board) : board_(board) {}
  int64_t Frequency() override { return kNsPerSecond; }
  int64_t Now() override { return ns_; }
  void SpinUntil(int64_t tick) override;
  void Sleep(uint32_t ms) override;
  void Advance(int64_t ns) { ns_ += ns; }
  void StartAt(int64_t ns) { ns_ = ns; }

 private:
  Board* board_;
  int64_t ns_ = 0;
};

// What the PC drives: on = high at the target.
struct AdapterLines {
  bool dtr = false;  // MOSI
  bool rts = false;  // RESET
  bool brk = false;  // TXD at break level: SCK
};

struct Board {
  // `coreMaking` is the installed simulator's, shared by all its boards.
  explicit Board(std::shared_ptr<std::mutex> coreMaking) : target(std::move(coreMaking)) {
    target.OnSent([this](int64_t atNs, uint8_t value) { ProgramSent(atNs, value); });
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  bool installed = false;
  Options options;
  Fault fault = Fault::None;
  // Fault::PulledMidPage: the erases taken before the fault was set, and
  // the page loads taken before the first erase after it.
  uint64_t erasesBeforeFault = 0;
  bool erasedSinceFault = false;
  uint64_t loadsBeforeErase = 0;
  bool pulled = false;

  Counters counters;
  std::vector<Event> events;
  std::vector<std::string> violations;
  bool recordWaits = false;

  VirtualClock clock{this};
  int64_t originNs = 0;  // virtual ns or real ns at Install

  // Only the latest port drives the adapter; an older one left alive by a
  // caller does nothing.
  uint64_t lastPortId = 0;
  uint64_t activePortId = 0;
  AdapterLines lines;
  platform::LineSettings settings;
  platform::Timeouts timeouts;
  // Bytes the target sends towards RXD, each with the time its stop bit is
  // through (ns on NowNs's scale).
  struct Incoming {
    int64_t atNs;
    uint8_t value;
  };
  std::deque<Incoming> received;
  // Program bytes the port's receiver could not frame, not yet reported.
  uint32_t portFramingErrors = 0;

  // The target runs the flash on an AVR core (else it echoes).
  bool firmware = false;
  bool runningSeen = false;  // chip.Running() when last looked at
  bool released = false;     // a program has started since Install
  bool fellBehind = false;
  std::string targetError;

  // The chip behind the adapter, and its program's runner.
  IspChip chip;
  avr_target::Runner target;

  // Fresh as at Install: a factory chip with these options, no port yet.
  // An uninstalled board opens no port.
  void Setup(const Options& given, bool installedNow);
  // Its Install has ended: its ports do nothing from now on.
  void Retire();
  // Virtual time since Install (real time when not virtual).
  int64_t NowNs();
  const Part& InstalledPart() const;
  void Waited(int64_t ns);
  int64_t AbsoluteNs();
  void Spend(int64_t ns);
  int64_t FrameNs();
  uint8_t OnTheLine(uint8_t value);
  int64_t ByteNs();
  bool Plugged();
  bool ProgramRuns();
  void CatchUp(int64_t nowNs, bool stopAtSend = false);
  void ProgramSent(int64_t atNs, uint8_t value);
  void SyncTarget();
  void PullWhenDue();
  void Drive();
  void ApplyFault();
  bool Cts();
  void AllLinesOff();
  void TargetTransmits(const uint8_t* bytes, size_t count);
  void TargetHears(uint8_t sent);
  void AwaitProgram(int64_t deadlineNs);
  size_t ArrivedCount();
  // `self` is this board, for the port to hold.
  static std::unique_ptr<platform::Port> OpenPort(const std::shared_ptr<Board>& self,
                                                  Status* status);
  // Runs the target's program up to the clock's new time.
  void ClockMoved();
};

namespace {

// Shorter waits are the link's bit holds, which would swamp the record.
constexpr int64_t kRecordedWaitNs = 100'000;

}  // namespace

// Waiting is what the clock is for; it is kept apart from the wire's time.
void Board::Waited(int64_t ns) {
  Board& s = *this;
  s.counters.waitNs += ns;
  if (s.recordWaits && s.options.recordEvents && ns >= kRecordedWaitNs) {
    Event wait;
    wait.kind = Event::Wait;
    wait.atNs = s.clock.Now() - s.originNs;
    wait.waitNs = ns;
    s.events.push_back(wait);
  }
}

void VirtualClock::SpinUntil(int64_t tick) {
  if (tick <= ns_) return;
  board_->Waited(tick - ns_);
  ns_ = tick;
  board_->ClockMoved();
}

void VirtualClock::Sleep(uint32_t ms) {
  const int64_t ns = static_cast<int64_t>(ms) * kNsPerMs;
  board_->Waited(ns);
  ns_ += ns;
  board_->ClockMoved();
}

namespace {

int64_t SystemNs() {
  platform::Clock& system = platform::SystemClock();
  const int64_t frequency = system.Frequency();
  const int64_t ticks = system.Now();
  return ticks / frequency * kNsPerSecond + ticks % frequency * kNsPerSecond / frequency;
}

}  // namespace

int64_t Board::AbsoluteNs() { return options.virtualClock ? clock.Now() : SystemNs(); }

int64_t Board::NowNs() { return AbsoluteNs() - originNs; }

void Board::ClockMoved() {
  if (firmware) CatchUp(NowNs());
}

// An operation on the wire: it takes its time before it takes effect.
void Board::Spend(int64_t ns) {
  Board& s = *this;
  if (ns <= 0) return;
  s.counters.wireNs += ns;
  if (s.options.virtualClock) {
    s.clock.Advance(ns);
    return;
  }
  platform::Clock& system = platform::SystemClock();
  const int64_t frequency = system.Frequency();
  const int64_t ticks =
      ns / kNsPerSecond * frequency + ns % kNsPerSecond * frequency / kNsPerSecond;
  system.SpinUntil(system.Now() + ticks);
}

// One frame on the line at the port's settings: the start bit, the data
// bits, the parity bit if any and the stop bits, counted in half bits for
// 1.5 stop bits.
int64_t Board::FrameNs() {
  const platform::LineSettings& line = settings;
  const int64_t baud = line.baud > 0 ? line.baud : 1;
  int64_t halfBits = 2 * (1 + std::clamp(line.dataBits, 5, 8));
  if (line.parity != platform::Parity::None) halfBits += 2;
  switch (line.stopBits) {
    case platform::StopBits::One:
      halfBits += 2;
      break;
    case platform::StopBits::OnePointFive:
      halfBits += 3;
      break;
    case platform::StopBits::Two:
      halfBits += 4;
      break;
  }
  return halfBits * kNsPerSecond / (2 * baud);
}

// The line carries only the frame's data bits of a byte.
uint8_t Board::OnTheLine(uint8_t value) {
  const int bits = std::clamp(settings.dataBits, 5, 8);
  return static_cast<uint8_t>(value & ((1u << bits) - 1));
}

// A byte through the PC's side: the frame and the driver's own overhead.
int64_t Board::ByteNs() { return FrameNs() + options.profile.byteOverheadNs; }

bool Board::Plugged() { return fault != Fault::Unplugged && !pulled; }

bool Board::ProgramRuns() { return firmware && target.Active(); }

// Brings the target's program up to nowNs: exactly on the virtual clock; in
// real time for at most Options::hostBudgetNs of host time (and one slice of
// the core's beyond), and the program loses what it could not run, as if it
// had been paused.
void Board::CatchUp(int64_t nowNs, bool stopAtSend) {
  Board& s = *this;
  if (!ProgramRuns()) return;
  avr_target::RunLimits limits;
  limits.stopAtSend = stopAtSend;
  if (!s.options.virtualClock) limits.hostBudgetNs = std::max<int64_t>(s.options.hostBudgetNs, 0);
  const avr_target::RunResult run = target.Run(nowNs, limits);
  s.counters.targetBytesDropped += run.sendsIgnored;
  s.counters.targetFramingErrors += run.framingErrors;
  if (run.fellBehind) {
    s.fellBehind = true;
    target.Slip(nowNs);
  }
  if (run.eepromChanged) chip.MemoryChangedByProgram();
}

void Board::ProgramSent(int64_t atNs, uint8_t value) {
  Board& s = *this;
  if (!Plugged()) return;
  // The PC's receiver at another rate or format than the program's sees
  // framing errors, not the bytes.
  if (!target.PortReadsProgramFrames(s.settings)) {
    ++s.portFramingErrors;
    return;
  }
  if (s.received.size() >= kReceiveBufferBytes) {
    ++s.counters.targetBytesDropped;
    return;
  }
  s.received.push_back({atNs, value});
}

// Starts the program when RESET has just been released, stops it when
// RESET has just gone low (or power off). The fuses are read at the start.
void Board::SyncTarget() {
  Board& s = *this;
  if (!s.firmware) return;
  const bool running = chip.Running();
  if (running == s.runningSeen) return;
  s.runningSeen = running;
  if (!running) {
    target.Stop();
    // A frame cut off by the reset never arrives whole.
    const int64_t now = NowNs();
    while (!s.received.empty() && s.received.back().atNs > now) s.received.pop_back();
    return;
  }
  const Part& part = InstalledPart();
  ChipState& memories = chip.Memories();
  s.targetError.clear();
  const Result started = target.Start(
      part, std::span<const uint8_t>(memories.flash.data(), part.flashBytes),
      std::span<uint8_t>(memories.eeprom.data(), part.eepromBytes), chip.ClockHz(), NowNs());
  if (!started) {
    s.targetError = started.Text();
    return;
  }
  s.released = true;
}

// The programmer cannot tell the adapter came out; it sees only the answers.
void Board::PullWhenDue() {
  Board& s = *this;
  if (s.fault != Fault::PulledMidPage || s.pulled) return;
  if (!s.erasedSinceFault) {
    if (chip.ChipErasesTaken() == s.erasesBeforeFault) return;
    s.erasedSinceFault = true;
    s.loadsBeforeErase = chip.PageLoadsTaken();
  }
  const uint64_t loads = chip.PageLoadsTaken() - s.loadsBeforeErase;
  if (loads < static_cast<uint64_t>(std::max(s.options.pulledAfterLoads, 0))) return;
  s.pulled = true;
  Drive();
}

// Lays the adapter's lines (or, unplugged, the chip's own pull-up on RESET
// and nothing on SCK and MOSI) onto the chip's pins. When several change at
// once, SCK goes low before RESET does and RESET goes high before SCK moves,
// the order that leaves the chip in step.
void Board::Drive() {
  const Board& s = *this;
  // The program has run until the lines change, not beyond. (Every SCK edge
  // passes here: the echo's path stays one test.)
  if (s.firmware) CatchUp(NowNs());
  const bool plugged = Plugged();
  const bool reset = plugged ? s.lines.rts : true;
  const bool sck = plugged && s.lines.brk;
  const bool mosi = plugged && s.lines.dtr;
  const int64_t now = NowNs();
  if (reset) chip.SetReset(true, now);
  chip.SetSck(sck, now);
  chip.SetMosi(mosi, now);
  if (!reset) chip.SetReset(false, now);
  PullWhenDue();
  if (s.firmware) SyncTarget();
}

// Power goes before the pins move and comes back after they have, so that
// the chip never acts on the levels of the state it is leaving.
void Board::ApplyFault() {
  Board& s = *this;
  s.erasesBeforeFault = chip.ChipErasesTaken();
  s.erasedSinceFault = false;
  s.pulled = false;
  chip.SetOtherSignature(s.fault == Fault::OtherSignature
                             ? std::optional<std::array<uint8_t, 3>>(s.options.signature)
                             : std::nullopt);
  chip.SetFailingPageWrites(s.fault == Fault::FailingPageWrites);
  chip.SetFailingChipErase(s.fault == Fault::FailingChipErase);
  chip.SetWeakFlashByte(s.fault == Fault::WeakFlashByte ? s.options.weakByte : -1);
  chip.SetStaysBusy(s.fault == Fault::StaysBusy);
  chip.SetWeakEepromByte(s.fault == Fault::WeakEepromByte ? s.options.weakEepromByte : -1);
  chip.SetFailingLockWrites(s.fault == Fault::FailingLockWrites);
  chip.SetFlippedFuseBits(s.fault == Fault::FlippedFuseBit ? s.options.flippedFuseBits : 0);
  const bool powered = s.fault != Fault::NoSupply;
  if (!powered) chip.SetPowered(false, NowNs());
  Drive();
  if (powered) chip.SetPowered(true, NowNs());
  SyncTarget();
}

// CTS and RXD hang on the MISO line, which nothing drives when unplugged.
bool Board::Cts() {
  const Board& s = *this;
  if (s.fault == Fault::MisoStuckHigh) return true;
  if (s.fault == Fault::MisoStuckLow) return false;
  return Plugged() && chip.Miso();
}

void Board::AllLinesOff() {
  lines = AdapterLines{};
  Drive();
}

// Queues bytes from the target, one frame after the other at the line's rate.
void Board::TargetTransmits(const uint8_t* bytes, size_t count) {
  Board& s = *this;
  int64_t at = NowNs();
  if (!s.received.empty() && s.received.back().atNs > at) at = s.received.back().atNs;
  for (size_t i = 0; i < count; ++i) {
    at += FrameNs();
    s.received.push_back({at, bytes[i]});
  }
}

// The target's program while it runs: the flash on its core, which hears
// the byte whose frame has just ended, or the stand-in that echoes it.
void Board::TargetHears(uint8_t sent) {
  Board& s = *this;
  const uint8_t value = OnTheLine(sent);
  if (!s.firmware) {
    TargetTransmits(&value, 1);
    return;
  }
  target.Hear(value, NowNs() - FrameNs(), s.settings);
}

// ReadByte's wait for the program's next byte, up to deadlineNs: on the
// virtual clock the program runs until it sends (the port's clock then moves
// to the byte's arrival); in real time it runs alongside the wall clock.
void Board::AwaitProgram(int64_t deadlineNs) {
  Board& s = *this;
  const auto arrivedBy = [&s](int64_t ns) {
    return !s.received.empty() && s.received.front().atNs <= ns;
  };
  CatchUp(NowNs());
  if (s.options.virtualClock) {
    if (!arrivedBy(deadlineNs)) CatchUp(deadlineNs, true);
    return;
  }
  platform::Clock& system = platform::SystemClock();
  const int64_t msTicks = system.Frequency() / 1000;
  while (!arrivedBy(NowNs()) && NowNs() < deadlineNs) {
    system.SpinUntil(system.Now() + std::max<int64_t>(msTicks, 1));
    CatchUp(NowNs());
  }
}

size_t Board::ArrivedCount() {
  const Board& s = *this;
  const int64_t now = NowNs();
  size_t n = 0;
  while (n < s.received.size() && s.received[n].atNs <= now) ++n;
  return n;
}

namespace {

class SimPort final : public platform::Port {
 public:
  SimPort(std::shared_ptr<Board> board, uint64_t id) : board_(std::move(board)), id_(id) {}
  ~SimPort() override {
    if (!Live()) return;
    board_->AllLinesOff();
    board_->activePortId = 0;
  }

  Status GetSettings(platform::LineSettings* settings) override {
    if (!Live()) return Gone();
    *settings = board_->settings;
    return Status::Ok();
  }

  Status SetSettings(const platform::LineSettings& settings) override {
    if (!Live()) return Gone();
    board_->settings = settings;
    board_->AllLinesOff();
    return Status::Ok();
  }

  Status SetTimeouts(const platform::Timeouts& timeouts) override {
    if (!Live()) return Gone();
    board_->timeouts = timeouts;
    return Status::Ok();
  }

  Status WriteByte(uint8_t value, bool* written) override {
    if (!Live()) return Gone();
    Board& s = *board_;
    board_->CatchUp(board_->NowNs());
    board_->Spend(board_->ByteNs());
    ++s.counters.bytesWritten;
    *written = true;
    if (board_->Plugged() && board_->chip.Running()) board_->TargetHears(value);
    return Status::Ok();
  }

  Status ReadByte(uint8_t* value, bool* got) override {
    if (!Live()) return Gone();
    Board& s = *board_;
    const int64_t timeoutNs = (static_cast<int64_t>(s.timeouts.readTotalConstantMs) +
                               s.timeouts.readTotalMultiplierMs) *
                              kNsPerMs;
    // A byte on its way is waited for as long as the time-out allows; zero
    // time-outs would mean "wait for ever" and here return at once.
    const int64_t deadline = board_->NowNs() + timeoutNs;
    if (board_->ProgramRuns()) board_->AwaitProgram(deadline);
    const int64_t now = board_->NowNs();
    const int64_t left = std::max<int64_t>(deadline - now, 0);
    if (s.received.empty() || s.received.front().atNs > now + left) {
      board_->Spend(left);
      *got = false;
      return Status::Ok();
    }
    board_->Spend(std::max<int64_t>(s.received.front().atNs - now, 0) +
                  s.options.profile.byteOverheadNs);
    *value = s.received.front().value;
    s.received.pop_front();
    ++s.counters.bytesRead;
    *got = true;
    return Status::Ok();
  }

  Status ReadWaiting(uint8_t* buffer, size_t max, size_t* got) override {
    if (!Live()) return Gone();
    Board& s = *board_;
    board_->Spend(s.options.profile.queueReadNs);
    board_->CatchUp(board_->NowNs());
    *got = std::min(max, board_->ArrivedCount());
    for (size_t i = 0; i < *got; ++i) {
      buffer[i] = s.received.front().value;
      s.received.pop_front();
    }
    s.counters.bytesRead += *got;
    return Status::Ok();
  }

  Status PurgeOutput() override {
    if (!Live()) return Gone();
    board_->Spend(board_->options.profile.queueReadNs);
    ++board_->counters.purges;
    return Status::Ok();
  }

  Status PurgeInput() override {
    if (!Live()) return Gone();
    board_->Spend(board_->options.profile.queueReadNs);
    board_->CatchUp(board_->NowNs());
    ++board_->counters.purges;
    board_->received.clear();
    return Status::Ok();
  }

  Status InputQueue(uint32_t* count) override {
    if (!Live()) return Gone();
    board_->Spend(board_->options.profile.queueReadNs);
    board_->CatchUp(board_->NowNs());
    ++board_->counters.queueReads;
    *count = static_cast<uint32_t>(board_->ArrivedCount());
    return Status::Ok();
  }

  Status EscapeFunction(Escape code) override {
    if (!Live()) return Gone();
    Board& s = *board_;
    bool* line = nullptr;
    uint64_t* calls = nullptr;
    uint64_t* edges = nullptr;
    switch (code) {
      case Escape::SetDtr:
      case Escape::ClrDtr:
        line = &s.lines.dtr;
        calls = &s.counters.dtrCalls;
        edges = &s.counters.dtrEdges;
        break;
      case Escape::SetRts:
      case Escape::ClrRts:
        line = &s.lines.rts;
        calls = &s.counters.rtsCalls;
        edges = &s.counters.rtsEdges;
        break;
      case Escape::SetBreak:
      case Escape::ClrBreak:
        line = &s.lines.brk;
        calls = &s.counters.breakCalls;
        edges = &s.counters.sckEdges;
        break;
    }
    if (line == nullptr) return Status::Fail("EscapeFunction", EINVAL);
    const bool on = code == Escape::SetDtr || code == Escape::SetRts || code == Escape::SetBreak;
    const bool atStart = s.options.profile.effect == CallEffect::AtStart;
    if (!atStart) board_->Spend(s.options.profile.lineChangeNs);
    ++*calls;
    if (*line != on) {
      ++*edges;
      *line = on;
      board_->Drive();
    }
    if (atStart) board_->Spend(s.options.profile.lineChangeNs);
    return Status::Ok();
  }

  Status ReceiveErrors(platform::ReceiveErrorCounts* counts) override {
    *counts = platform::ReceiveErrorCounts{};
    if (!Live()) return Gone();
    counts->reported = true;
    counts->framing = board_->portFramingErrors;
    board_->portFramingErrors = 0;
    return Status::Ok();
  }

  platform::Clock* OwnClock() override {
    return board_->options.virtualClock ? &board_->clock : nullptr;
  }

  Status ModemStatus(uint32_t* bits) override {
    if (!Live()) return Gone();
    Board& s = *board_;
    const bool atStart = s.options.profile.effect == CallEffect::AtStart;
    if (!atStart) board_->Spend(s.options.profile.modemReadNs);
    ++s.counters.modemReads;
    *bits = board_->Cts() ? platform::kModemCtsOn : 0;
    if (atStart) board_->Spend(s.options.profile.modemReadNs);
    return Status::Ok();
  }

 private:
  bool Live() const { return board_->installed && board_->activePortId == id_; }
  static Status Gone() { return Status::Fail("sim port closed", 0); }

  std::shared_ptr<Board> board_;
  uint64_t id_;
};

}  // namespace

std::unique_ptr<platform::Port> Board::OpenPort(const std::shared_ptr<Board>& self,
                                                Status* status) {
  Board& s = *self;
  if (!s.installed) {
    *status = Status::Fail("sim not installed", 0);
    return nullptr;
  }
  s.activePortId = ++s.lastPortId;
  s.settings = platform::LineSettings{};
  s.timeouts = platform::Timeouts{};
  s.received.clear();
  s.portFramingErrors = 0;
  s.AllLinesOff();
  *status = Status::Ok();
  return std::make_unique<SimPort>(self, s.activePortId);
}

WireProfile NativeUartProfile() { return {"native-uart", 2'000, 2'000, 2'000, 2'000}; }
WireProfile UsbSerialProfile() {
  return {"usb-serial", 1'000'000, 1'000'000, 1'000'000, 1'000'000};
}
WireProfile IdealProfile() { return {"ideal", 0, 0, 0, 0}; }

ChipState FactoryChip(const Part& part) {
  ChipState chip;
  chip.part = &part;
  chip.flash.fill(0xFF);
  chip.eeprom.fill(0xFF);
  chip.fuseLow = part.low.factory;
  chip.fuseHigh = part.high.factory;
  chip.fuseExtended = part.extended.present ? part.extended.factory : 0xFF;
  chip.lockBits = part.lock.unprogrammed;
  // The ATmega8 keeps the bytes it has always had; the others get values
  // of the kind their oscillators are trimmed to, the unused ones 0xFF.
  if (&part != &kAtmega8) {
    constexpr std::array<uint8_t, 4> kTrimmed = {0x9C, 0xA4, 0xA9, 0xAD};
    chip.calibration.fill(0xFF);
    for (size_t i = 0; i < part.calibrationBytes && i < chip.calibration.size(); ++i)
      chip.calibration[i] = kTrimmed[i];
  }
  return chip;
}

const Part& Board::InstalledPart() const {
  return installed && options.part != nullptr ? *options.part : kAtmega8;
}

void Board::Setup(const Options& given, bool installedNow) {
  target.Stop();
  runningSeen = false;
  released = false;
  fellBehind = false;
  targetError.clear();
  installed = installedNow;
  options = given;
  fault = given.fault;
  counters = Counters{};
  events.clear();
  violations.clear();
  recordWaits = false;
  originNs = AbsoluteNs();
  activePortId = 0;
  lines = AdapterLines{};
  settings = platform::LineSettings{};
  timeouts = platform::Timeouts{};
  received.clear();
  portFramingErrors = 0;
  // Known before the chip powers up: an unplugged adapter lets it run at once.
  firmware = given.target == TargetProgram::Firmware && target.Available(InstalledPart());

  chip.Attach(&counters, given.recordEvents ? &events : nullptr, &violations);
  chip.Renew(FactoryChip(given.part != nullptr ? *given.part : kAtmega8));
  chip.SetExternalClockHz(given.externalClockHz);
  ApplyFault();
}

void Board::Retire() {
  target.Stop();
  runningSeen = false;
  installed = false;
  activePortId = 0;
}

namespace {

// The simulator Install made: its options, the process's board, and the
// named boards asked for since. The serial layer's registry holds it, and
// after an Uninstall still holds it uninstalled, so that its chip and
// counters can be read as they were left; every port and model holds the
// board it works on.
class Simulator final : public BackendState {
 public:
  Simulator() : process(std::make_shared<Board>(coreMaking)) {}

  // The board NAME, made with the installed options the first time it is
  // asked for; any thread may ask.
  std::shared_ptr<Board> Named(const std::string& name) {
    std::lock_guard<std::mutex> lock(namedMutex_);
    std::shared_ptr<Board>& board = named_[name];
    if (!board) {
      board = std::make_shared<Board>(coreMaking);
      board->Setup(options, installed);
    }
    return board;
  }

  // Its Install has ended: its boards' ports do nothing from now on, and a
  // name asked for again gets a board made afresh. What was read of the old
  // ones stays readable while this simulator is kept.
  void Retire() {
    installed = false;
    process->Retire();
    std::lock_guard<std::mutex> lock(namedMutex_);
    for (auto& [name, board] : named_) {
      board->Retire();
      retired_.push_back(std::move(board));
    }
    named_.clear();
  }

  Options options;
  bool installed = false;
  // Held while one of its boards makes an AVR core (avr_target.h).
  const std::shared_ptr<std::mutex> coreMaking = std::make_shared<std::mutex>();
  const std::shared_ptr<Board> process;

 private:
  std::mutex namedMutex_;
  std::map<std::string, std::shared_ptr<Board>> named_;
  std::vector<std::shared_ptr<Board>> retired_;
};

// The key in the registry, and the name of the port it answers.
constexpr const char* kSim = "sim";
constexpr size_t kLongestBoardName = 32;

std::shared_ptr<Simulator> Find() {
  return std::dynamic_pointer_cast<Simulator>(PortBackendState(kSim));
}

// The simulator the free functions act on: the installed one, the one last
// uninstalled, or, before any, an uninstalled one made for the purpose.
Simulator& Current() {
  if (std::shared_ptr<Simulator> simulator = Find()) return *simulator;
  auto idle = std::make_shared<Simulator>();
  idle->process->Setup(idle->options, false);
  PortKeepBackendState(kSim, idle);
  return *idle;
}

Board& ProcessBoard() { return *Current().process; }

// NAME of "sim:NAME"; "" when the device is no named board.
std::string BoardNameOf(const std::string& device) {
  const std::string prefix = std::string(kSim) + ":";
  if (device.compare(0, prefix.size(), prefix) != 0) return "";
  const std::string name = device.substr(prefix.size());
  const bool fits = !name.empty() && name.size() <= kLongestBoardName &&
                    std::all_of(name.begin(), name.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
                    });
  return fits ? name : "";
}

// The board a front end's view of `device` shows (sim.h).
Board& ViewedBoard(const std::string& device) {
  const std::string name = BoardNameOf(device);
  return name.empty() ? ProcessBoard() : *Current().Named(name);
}

// "sim:NAME": a board of its own, on a clock of its own.
std::unique_ptr<platform::Port> OpenNamed(Simulator& simulator, const std::string& device,
                                          Status* status, std::string* why) {
  const std::string name = BoardNameOf(device);
  if (name.empty()) {
    *status = Status::Fail("sim name", 0);
    *why = NoBoardText(device);
    return nullptr;
  }
  return Board::OpenPort(simulator.Named(name), status);
}

}  // namespace

IspChip& ProcessChip() { return ProcessBoard().chip; }

std::shared_ptr<Board> BoardFor(const std::string& device) {
  if (device == kSim) return Current().process;
  const std::string name = BoardNameOf(device);
  return name.empty() ? nullptr : Current().Named(name);
}

IspChip& ChipOf(Board& board) { return board.chip; }
const Part& PartOf(const Board& board) { return board.InstalledPart(); }

std::string NoBoardText(const std::string& device) {
  return Format(Tr("\"%1\" nennt keinen simulierten Chip (sim:NAME)"), device);
}

bool IsBoardName(const std::string& device) {
  return device == kSim || !BoardNameOf(device).empty();
}

const Part& InstalledPart() { return ProcessBoard().InstalledPart(); }

void Install(const Options& options) {
  const std::shared_ptr<Simulator> earlier = Find();
  int64_t ticks = 0;
  if (earlier) {
    earlier->Retire();
    ticks = earlier->process->clock.Now();
  }
  auto simulator = std::make_shared<Simulator>();
  simulator->options = options;
  simulator->installed = true;
  simulator->process->clock.StartAt(ticks);
  simulator->process->Setup(options, true);
  PortKeepBackendState(kSim, simulator);
  // A port runs on its board's clock; the registry paces nothing.
  PortRegisterBackend(
      kSim, [simulator](Status* status) { return Board::OpenPort(simulator->process, status); });
  PortRegisterBackendFamily(
      kSim, [simulator](const std::string& device, Status* status, std::string* why) {
        return OpenNamed(*simulator, device, status, why);
      });
}

void Uninstall() {
  const std::shared_ptr<Simulator> simulator = Find();
  if (!simulator || !simulator->installed) return;
  PortUnregisterBackend(kSim);
  PortUnregisterBackendFamily(kSim);
  simulator->Retire();
}

ChipState& Chip(const std::string& device) { return ViewedBoard(device).chip.Memories(); }
const Counters& Count(const std::string& device) { return ViewedBoard(device).counters; }
const std::vector<std::string>& Violations(const std::string& device) {
  return ViewedBoard(device).violations;
}

uint64_t TargetCycles(const std::string& device) {
  Board& board = ViewedBoard(device);
  board.CatchUp(board.NowNs());
  return board.released ? board.target.Cycles() : 0;
}

bool TargetFellBehind(const std::string& device) {
  Board& board = ViewedBoard(device);
  board.CatchUp(board.NowNs());
  return std::exchange(board.fellBehind, false);
}

std::string TargetError(const std::string& device) { return ViewedBoard(device).targetError; }

void ResetCounters() {
  Board& s = ProcessBoard();
  s.counters = Counters{};
  s.violations.clear();
}

const std::vector<Event>& Events() { return ProcessBoard().events; }
void ClearEvents() { ProcessBoard().events.clear(); }
void RecordWaits(bool on) { ProcessBoard().recordWaits = on; }

void TargetSend(const std::vector<uint8_t>& bytes) {
  Board& s = ProcessBoard();
  if (s.chip.Running() && s.Plugged()) s.TargetTransmits(bytes.data(), bytes.size());
}

size_t TargetPending() {
  Board& s = ProcessBoard();
  s.CatchUp(s.NowNs());
  return s.received.size();
}

bool FirmwareAvailable() {
  Board& s = ProcessBoard();
  return s.target.Available(s.InstalledPart());
}

void SetFault(Fault fault) {
  Board& s = ProcessBoard();
  s.fault = fault;
  s.ApplyFault();
}

int64_t NowNs() { return ProcessBoard().NowNs(); }

void AdapterDrive(bool dtr, bool rts, bool sckBreak) {
  Board& s = ProcessBoard();
  if (!s.installed) return;
  const bool changed = s.lines.dtr != dtr || s.lines.rts != rts || s.lines.brk != sckBreak;
  if (s.lines.dtr != dtr) ++s.counters.dtrEdges;
  if (s.lines.rts != rts) ++s.counters.rtsEdges;
  if (s.lines.brk != sckBreak) ++s.counters.sckEdges;
  s.lines = AdapterLines{dtr, rts, sckBreak};
  if (changed) s.Drive();
}

bool AdapterCts() {
  Board& s = ProcessBoard();
  return s.installed && s.Cts();
}

void SpendWire(int64_t ns) {
  Board& s = ProcessBoard();
  if (s.installed) s.Spend(ns);
}

std::shared_ptr<platform::Clock> VirtualClockOrNull() {
  const std::shared_ptr<Simulator> simulator = Find();
  if (!simulator || !simulator->installed || !simulator->options.virtualClock) return nullptr;
  // The clock lives as long as its board, which lives as long as anyone holds either.
  return std::shared_ptr<platform::Clock>(simulator->process, &simulator->process->clock);
}

void AdapterSend(uint8_t value) {
  Board& s = ProcessBoard();
  if (!s.installed) return;
  s.CatchUp(s.NowNs());
  ++s.counters.bytesWritten;
  if (s.Plugged() && s.chip.Running()) s.TargetHears(value);
}

size_t AdapterReceive(uint8_t* buffer, size_t max) {
  Board& s = ProcessBoard();
  if (!s.installed) return 0;
  s.CatchUp(s.NowNs());
  const size_t got = std::min(max, s.ArrivedCount());
  for (size_t i = 0; i < got; ++i) {
    buffer[i] = s.received.front().value;
    s.received.pop_front();
  }
  s.counters.bytesRead += got;
  return got;
}

}  // namespace korvane::sim
