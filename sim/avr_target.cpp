// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated chip's program on simavr's core. The program's time is its
// cycle count at the fuses' clock, laid onto the simulator's nanoseconds; the
// USART's frame time comes from the registers as the data sheet reads them,
// because simavr 1.6 ignores URSEL and counts a parity bit in every frame.
//
// What two cores in two threads share inside simavr 1.6: its one logger
// (a function pointer, set once to ours and then only read), the part
// templates a core is copied from (only read), and the process's standard
// output, which a core's set-up prints to. Everything else lives in the core.
#include "sim/avr_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "avr_eeprom.h"
#include "avr_uart.h"
#include "avr_watchdog.h"
#include "i18n/language.h"
#include "sim_avr.h"
#include "sim_cycle_timers.h"
#include "sim_io.h"
#include "sim_irq.h"
#include "sim_regbit.h"

namespace korvane::sim::avr_target {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
// Cycles between two looks at the host's clock: well under a millisecond.
constexpr uint64_t kCyclesPerSlice = 20'000;
constexpr uint8_t kUrsel = 0x80;
constexpr uint8_t kUpmShift = 4;  // UPM1:0 in UCSRC, on every part of the table
constexpr uint8_t kUsbs = 0x08;
constexpr uint8_t kUcszShift = 1;
// UCSRC after reset: asynchronous, no parity, one stop bit, 8 data bits.
constexpr uint8_t kUcsrcReset = 0x06;

// What a core's data and flash buffers hold: every 16-bit address, and
// the flash a page and simavr's end mark beyond.
constexpr size_t kAddresses = 0x10000;
constexpr size_t kLargestSpmPage = 256;

struct Core;

struct Pending {
  int64_t startNs;
  uint8_t value;
  platform::LineSettings port;
};

}  // namespace

// What one runner keeps: the cores it has made and the run in progress.
struct Runner::State {
  std::shared_ptr<std::mutex> coreMaking;
  // Making a core costs more than resetting one, so each part asked about
  // keeps its core; one with no avr stands for a part that has none.
  std::vector<std::unique_ptr<Core>> cores;
  std::function<void(int64_t, uint8_t)> sent;
  Core* core = nullptr;  // the one running, else nullptr
  std::span<uint8_t> eeprom;
  uint32_t hz = 1;
  // The program's time at cycle c is baseNs + (c - baseCycle) at hz.
  int64_t baseNs = 0;
  uint64_t baseCycle = 0;
  uint64_t startCycle = 0;
  uint64_t lastCycles = 0;  // of the last run, once it has stopped
  // The USART as the program set it up.
  uint16_t ubrr = 0;
  uint8_t ucsrc = kUcsrcReset;
  // The transmitter: when its shift register is through with the last frame,
  // and when that frame started (UDR is free again from then on).
  int64_t lineFreeNs = 0;
  int64_t lastStartNs = 0;
  bool sentInRun = false;
  uint64_t ignoredInRun = 0;
  uint64_t framingErrorsInRun = 0;
  std::deque<Pending> pending;
};

namespace {

using State = Runner::State;

// One core of one part, and the runner whose callbacks it calls.
struct Core {
  State* owner = nullptr;
  const Part* part = nullptr;
  avr_t* avr = nullptr;
  avr_uart_t* uart = nullptr;
  uint8_t* eeprom = nullptr;  // simavr's own bytes
  uint32_t eepromBytes = 0;
  struct Hook {
    uint16_t addr = 0;
    bool store = false;  // nobody else writes the register's value for us
  };
  std::vector<Hook> hooks;

  Core() = default;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core();
};

// simavr 1.6's external interrupts keep a small context of their own while
// a level-triggered pin is held low, freed only when the pin goes high: a
// reset (which clears the timers) or the end of the core drops it unfreed.
// Its second word is the interrupt module, which tells it from the others.
void FreeLevelPolls(avr_t* avr) {
  const avr_io_t* extint = nullptr;
  for (avr_io_t* io = avr->io_port; io != nullptr; io = io->next)
    if (std::strcmp(io->kind, "extint") == 0) extint = io;
  if (extint == nullptr) return;
  struct Poll {  // simavr's layout
    uint32_t index;
    const avr_io_t* extint;
  };
  std::vector<avr_cycle_timer_slot_t> polls;
  for (avr_cycle_timer_slot_p slot = avr->cycle_timers.timer; slot != nullptr; slot = slot->next)
    if (slot->param != nullptr && static_cast<const Poll*>(slot->param)->extint == extint)
      polls.push_back(*slot);
  for (const avr_cycle_timer_slot_t& poll : polls) {
    avr_cycle_timer_cancel(avr, poll.timer, poll.param);
    std::free(poll.param);
  }
}

// simavr 1.6 ends a core without its IRQs: those left in the pool (with
// their names and hooks), the pool itself, and the hooks a watchdog without
// an interrupt puts on IRQs that never joined the pool (ATmega8, 16, 32).
void EndCore(avr_t* avr) {
  FreeLevelPolls(avr);
  for (avr_io_t* io = avr->io_port; io != nullptr; io = io->next) {
    if (std::strcmp(io->kind, "watchdog") != 0) continue;
    auto* watchdog = reinterpret_cast<avr_watchdog_t*>(io);  // the io is its first member
    for (avr_irq_t& irq : watchdog->watchdog.irq)
      if (irq.pool == nullptr) avr_free_irq(&irq, 1);
  }
  avr_terminate(avr);
  // A run of IRQs at consecutive addresses was made by one call, and is
  // freed by one: that frees its block too when simavr allocated it.
  const std::vector<avr_irq_t*> left(avr->irq_pool.irq, avr->irq_pool.irq + avr->irq_pool.count);
  for (size_t i = 0; i < left.size();) {
    size_t run = 1;
    while (i + run < left.size() && left[i + run] == left[i] + run) ++run;
    avr_free_irq(left[i], static_cast<uint32_t>(run));
    i += run;
  }
  std::free(avr->irq_pool.irq);
  avr->irq_pool.irq = nullptr;
  avr->irq_pool.count = 0;
  std::free(avr);
}

Core::~Core() {
  if (avr != nullptr) EndCore(avr);
}

void Quiet(avr_t*, const int, const char*, va_list) {}

// simavr's own wait for the wall clock; the caller keeps the pace.
void NoSleep(avr_t*, avr_cycle_count_t) {}

// A core's set-up prints to standard output past the logger ("skipping
// PORT ..."), where a terminal's received bytes go: it goes to /dev/null.
class StdoutMuted {
 public:
  StdoutMuted() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
    if (null >= 0) close(null);
  }
  ~StdoutMuted() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutMuted(const StdoutMuted&) = delete;
  StdoutMuted& operator=(const StdoutMuted&) = delete;

 private:
  int saved_ = -1;
};

int64_t CyclesToNs(uint64_t cycles, uint32_t hz) {
  return static_cast<int64_t>(cycles / hz) * kNsPerSecond +
         static_cast<int64_t>(cycles % hz * kNsPerSecond / hz);
}

uint64_t NsToCycles(int64_t ns, uint32_t hz) {
  if (ns <= 0) return 0;
  const auto whole = static_cast<uint64_t>(ns / kNsPerSecond);
  const auto part = static_cast<uint64_t>(ns % kNsPerSecond);
  return whole * hz + part * hz / kNsPerSecond;
}

int64_t NsAt(const State& t, uint64_t cycle) {
  return t.baseNs + CyclesToNs(cycle - t.baseCycle, t.hz);
}

uint64_t CycleAt(const State& t, int64_t ns) {
  return t.baseCycle + NsToCycles(ns - t.baseNs, t.hz);
}

// The frame as the program set it: UCSZ2 sits in UCSRB, the rest in UCSRC.
struct Frame {
  int dataBits = 8;
  int parity = 0;  // UPM1:0: 0 none, 2 even, 3 odd
  int stopBits = 1;
  bool doubleSpeed = false;
  uint64_t cyclesPerBit = 16;
  int Bits() const { return 1 + dataBits + (parity != 0 ? 1 : 0) + stopBits; }
};

Frame ProgramFrame(const State& t) {
  avr_t* avr = t.core->avr;
  const avr_uart_t* uart = t.core->uart;
  Frame frame;
  const int size = ((t.ucsrc >> kUcszShift) & 3) | (avr_regbit_get(avr, uart->ucsz2) << 2);
  constexpr int kDataBits[8] = {5, 6, 7, 8, 8, 8, 8, 9};  // 4..6 reserved
  frame.dataBits = kDataBits[size];
  frame.parity = (t.ucsrc >> kUpmShift) & 3;
  frame.stopBits = (t.ucsrc & kUsbs) != 0 ? 2 : 1;
  frame.doubleSpeed = avr_regbit_get(avr, uart->u2x) != 0;
  frame.cyclesPerBit = (static_cast<uint64_t>(t.ubrr) + 1) * (frame.doubleSpeed ? 8 : 16);
  return frame;
}

uint64_t FrameCycles(const State& t) {
  const Frame frame = ProgramFrame(t);
  return frame.cyclesPerBit * static_cast<uint64_t>(frame.Bits());
}

// simavr paces UDRE, TXC and RXC by its own byte time; it gets ours.
void Reframe(const State& t) {
  if (t.core != nullptr) t.core->uart->cycles_per_byte = FrameCycles(t);
}

// Writes to UBRRL, UBRRH, UCSRA and UCSRC. On the ATmega8 (and 16, 32)
// UBRRH and UCSRC share an address, and URSEL says which one is meant; a
// read there gives the last value written to either. UCSZ2 (UCSRB) is read
// afresh for every frame, but reaches simavr's own pacing only with the next
// of these writes.
void OnUsartWrite(avr_t* avr, avr_io_addr_t addr, uint8_t value, void* param) {
  Core* core = static_cast<Core*>(param);
  for (const Core::Hook& hook : core->hooks)
    if (hook.addr == addr && hook.store) avr->data[addr] = value;
  State& t = *core->owner;
  if (t.core != core) return;
  const avr_uart_t* uart = core->uart;
  const bool shared = uart->ubrrh.reg == uart->r_ucsrc;
  if (addr == uart->ubrrl.reg) {
    t.ubrr = static_cast<uint16_t>((t.ubrr & 0x0F00) | value);
  } else if (addr == uart->r_ucsrc && (!shared || (value & kUrsel) != 0)) {
    t.ucsrc = value;
  } else if (addr == uart->ubrrh.reg) {
    t.ubrr = static_cast<uint16_t>((t.ubrr & 0x00FF) | ((value & 0x0F) << 8));
  }
  Reframe(t);
}

// A byte the program wrote into UDR with its transmitter on.
void OnOutput(avr_irq_t*, uint32_t value, void* param) {
  Core* core = static_cast<Core*>(param);
  State& t = *core->owner;
  if (t.core != core) return;
  const int64_t at = NsAt(t, core->avr->cycle);
  // UDR still holds a byte that waits for the shift register: the chip
  // ignores the write.
  if (t.lastStartNs > at) {
    ++t.ignoredInRun;
    return;
  }
  const int64_t start = std::max(at, t.lineFreeNs);
  const int64_t frameNs = CyclesToNs(FrameCycles(t), t.hz);
  t.lastStartNs = start;
  t.lineFreeNs = start + frameNs;
  t.sentInRun = true;
  // Only the frame's data bits go out (a ninth is not for a PC's UART).
  const int bits = std::min(ProgramFrame(t).dataBits, 8);
  if (t.sent) t.sent(t.lineFreeNs, static_cast<uint8_t>(value & ((1u << bits) - 1)));
}

avr_irq_t* UartIrq(avr_t* avr, int which) {
  return avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), which);
}

bool FrameMatches(const State& t, const platform::LineSettings& port);

// Frames from the port go into simavr's receiver when they start, with the
// receiver's settings of that moment; simavr raises RXC one frame later. A
// receiver that is off misses the frame altogether.
avr_cycle_count_t DeliverDue(avr_t* avr, avr_cycle_count_t, void* param) {
  Core* core = static_cast<Core*>(param);
  State& t = *core->owner;
  if (t.core != core) return 0;
  avr_irq_t* input = UartIrq(avr, UART_IRQ_INPUT);
  while (!t.pending.empty() && CycleAt(t, t.pending.front().startNs) <= avr->cycle) {
    const Pending& frame = t.pending.front();
    if (avr_regbit_get(avr, core->uart->rxen)) {
      const bool matches = FrameMatches(t, frame.port);
      if (!matches) ++t.framingErrorsInRun;
      avr_raise_irq(input, matches ? frame.value : (frame.value | UART_INPUT_FE));
    }
    t.pending.pop_front();
  }
  return t.pending.empty()
             ? 0
             : std::max<uint64_t>(CycleAt(t, t.pending.front().startNs), avr->cycle + 1);
}

void ScheduleDelivery(const State& t) {
  if (t.core == nullptr || t.pending.empty()) return;
  avr_t* avr = t.core->avr;
  const uint64_t at = CycleAt(t, t.pending.front().startNs);
  avr_cycle_timer_register(avr, at > avr->cycle ? at - avr->cycle : 0, DeliverDue, t.core);
}

// Ends a sleep exactly where a run is to stop, instead of up to 1000
// cycles beyond it.
avr_cycle_count_t StopHere(avr_t*, avr_cycle_count_t, void*) { return 0; }

avr_uart_t* FindUart(avr_t* avr) {
  for (avr_io_t* io = avr->io_port; io != nullptr; io = io->next)
    if (io->irq_ioctl_get == AVR_IOCTL_UART_GETIRQ('0') && std::strcmp(io->kind, "uart") == 0)
      return reinterpret_cast<avr_uart_t*>(io);  // the io is the struct's first member
  return nullptr;
}

// simavr aborts the process when a register has more writers than it has
// room for: hook only where there is room.
bool RoomForHooks(const avr_t* avr, int shared) {
  constexpr int kSlots = static_cast<int>(sizeof avr->io_shared_io / sizeof avr->io_shared_io[0]);
  constexpr int kPerSlot =
      static_cast<int>(sizeof avr->io_shared_io[0].io / sizeof avr->io_shared_io[0].io[0]);
  if (avr->io_shared_io_count + shared > kSlots) return false;
  for (int i = 0; i < avr->io_shared_io_count; ++i)
    if (avr->io_shared_io[i].used >= kPerSlot) return false;
  return true;
}

// simavr still stores beyond the end of RAM after calling it a crash, and
// LPM and SPM take any Z into the flash: with room for every 16-bit address
// (and a page beyond) those land in buffers of the core's own, not in ours.
bool GiveRoomForStrayAddresses(avr_t* avr) {
  auto* data = static_cast<uint8_t*>(std::calloc(kAddresses, 1));
  auto* flash = static_cast<uint8_t*>(std::malloc(kAddresses + kLargestSpmPage + 4));
  if (data == nullptr || flash == nullptr) {
    std::free(data);
    std::free(flash);
    return false;
  }
  std::memcpy(data, avr->data, avr->ramend + 1);
  std::memset(flash, 0xFF, kAddresses + kLargestSpmPage + 4);
  std::memcpy(flash, avr->flash, avr->flashend + 4);  // with simavr's mark past the end
  std::free(avr->data);
  std::free(avr->flash);
  avr->data = data;
  avr->flash = flash;
  return true;
}

std::string LowerName(const Part& part) {
  std::string name(part.name);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// The part's core for `owner`, or one with no avr when the part has none.
std::unique_ptr<Core> MakeCore(const Part& part, State* owner) {
  auto core = std::make_unique<Core>();
  core->owner = owner;
  core->part = &part;
  std::unique_lock<std::mutex> making;
  if (owner->coreMaking) making = std::unique_lock<std::mutex>(*owner->coreMaking);
  // Set once: from then on every core only reads it, whichever thread it runs in.
  if (avr_global_logger_get() != Quiet) avr_global_logger_set(Quiet);
  const std::string name = LowerName(part);
  const StdoutMuted muted;
  avr_t* avr = avr_make_mcu_by_name(name.c_str());
  if (avr == nullptr) return core;
  avr_init(avr);
  avr->log = LOG_NONE;
  avr->sleep = NoSleep;
  const auto none = [&core, avr] {
    EndCore(avr);
    return std::move(core);
  };
  // Without that room the core is not safe to run: the part has none then.
  if (!GiveRoomForStrayAddresses(avr)) return none();
  avr_uart_t* uart = FindUart(avr);
  if (uart == nullptr) return none();
  avr_eeprom_desc_t eeprom{nullptr, 0, avr->e2end + 1};
  avr_ioctl(avr, AVR_IOCTL_EEPROM_GET, &eeprom);
  uint32_t flags = 0;
  avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  // Polling sleeps the host for every look at UCSRA, and stdio prints.
  flags &= ~static_cast<uint32_t>(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
  avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  std::vector<uint16_t> addrs = {static_cast<uint16_t>(uart->ubrrl.reg),
                                 static_cast<uint16_t>(uart->ubrrh.reg), uart->r_ucsra,
                                 uart->r_ucsrc};
  std::sort(addrs.begin(), addrs.end());
  addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
  std::vector<Core::Hook> hooks;
  int shared = 0;
  for (uint16_t addr : addrs) {
    const bool taken = avr->io[AVR_DATA_TO_IO(addr)].w.c != nullptr;
    hooks.push_back({addr, !taken});
    shared += taken ? 1 : 0;
  }
  // Without the hooks the frame time would be simavr's: no core then.
  if (!RoomForHooks(avr, shared)) return none();
  core->avr = avr;
  core->uart = uart;
  core->eeprom = eeprom.ee;
  core->eepromBytes = eeprom.ee != nullptr ? avr->e2end + 1 : 0;
  core->hooks = std::move(hooks);
  for (const Core::Hook& hook : core->hooks)
    avr_register_io_write(avr, hook.addr, OnUsartWrite, core.get());
  avr_irq_register_notify(UartIrq(avr, UART_IRQ_OUTPUT), OnOutput, core.get());
  return core;
}

Core* CoreFor(State& t, const Part& part) {
  for (const std::unique_ptr<Core>& core : t.cores)
    if (core->part == &part) return core->avr != nullptr ? core.get() : nullptr;
  t.cores.push_back(MakeCore(part, &t));
  return t.cores.back()->avr != nullptr ? t.cores.back().get() : nullptr;
}

bool Halted(const avr_t* avr) { return avr->state != cpu_Running && avr->state != cpu_Sleeping; }

// From the data sheets' "Asynchronous Operational Range": Table
// "Recommended Maximum Receiver Baud Rate Error for Normal Speed Mode
// (U2X = 0)" and its Double Speed (U2X = 1) twin, by D = data plus parity
// bits, 5 to 10. 8N1 at normal speed: ±2.0 %.
double ReceiverTolerance(int d, bool doubleSpeed) {
  constexpr double kNormal[6] = {3.0, 2.5, 2.0, 2.0, 1.5, 1.5};
  constexpr double kDouble[6] = {2.5, 2.0, 1.5, 1.5, 1.5, 1.0};
  const int i = std::clamp(d, 5, 10) - 5;
  return (doubleSpeed ? kDouble[i] : kNormal[i]) / 100.0;
}

int ParityCode(platform::Parity parity) {
  switch (parity) {
    case platform::Parity::None:
      return 0;
    case platform::Parity::Even:
      return 2;
    case platform::Parity::Odd:
      return 3;
    case platform::Parity::Mark:
    case platform::Parity::Space:
      return -1;  // the USART has neither
  }
  return -1;
}

bool FrameMatches(const State& t, const platform::LineSettings& port) {
  const Frame frame = ProgramFrame(t);
  const double programBaud = static_cast<double>(t.hz) / static_cast<double>(frame.cyclesPerBit);
  const double error = static_cast<double>(port.baud) / programBaud - 1.0;
  const int d = frame.dataBits + (frame.parity != 0 ? 1 : 0);
  return std::abs(error) <= ReceiverTolerance(d, frame.doubleSpeed) &&
         port.dataBits == frame.dataBits && ParityCode(port.parity) == frame.parity;
}

}  // namespace

Runner::Runner(std::shared_ptr<std::mutex> coreMaking) : state_(std::make_unique<State>()) {
  state_->coreMaking = std::move(coreMaking);
}

Runner::~Runner() { Stop(); }

bool Runner::Available(const Part& part) { return CoreFor(*state_, part) != nullptr; }

void Runner::OnSent(std::function<void(int64_t, uint8_t)> sent) { state_->sent = std::move(sent); }

Result Runner::Start(const Part& part, std::span<const uint8_t> flash, std::span<uint8_t> eeprom,
                     uint32_t cpuHz, int64_t nowNs) {
  Stop();
  State& t = *state_;
  Core* core = CoreFor(t, part);
  if (core == nullptr || core->uart == nullptr)
    return Result::Fail(Format(Tr("kein AVR-Kern für den %1"), part.name));
  avr_t* avr = core->avr;
  const uint32_t room = avr->flashend + 1;
  // avr_loadcode ends the process for an image larger than the flash.
  if (flash.size() > room) {
    return Result::Fail(
        Format(Tr("Programm passt nicht in den Flash des %1 (%2 statt höchstens %3 Bytes)"),
               part.name, flash.size(), room));
  }
  // As fresh as a new core: registers and RAM cleared, flash erased.
  std::memset(avr->data, 0, kAddresses);
  std::memset(avr->flash, 0xFF, room);
  std::memset(avr->flash + room + 2, 0xFF, kAddresses + kLargestSpmPage + 2 - room);
  if (!flash.empty())
    avr_loadcode(avr, const_cast<uint8_t*>(flash.data()), static_cast<uint32_t>(flash.size()), 0);
  avr->frequency = cpuHz > 0 ? cpuHz : 1;
  FreeLevelPolls(avr);
  avr_reset(avr);
  // simavr switches the transmitter on for its own printing; the chip
  // starts with UCSRB = 0.
  avr_regbit_clear(avr, core->uart->txen);
  if (core->eeprom != nullptr) {
    const size_t bytes = std::min<size_t>(eeprom.size(), core->eepromBytes);
    std::memcpy(core->eeprom, eeprom.data(), bytes);
  }

  t.core = core;
  t.eeprom = eeprom.first(std::min<size_t>(eeprom.size(), core->eepromBytes));
  t.hz = avr->frequency;
  t.baseNs = nowNs;
  t.baseCycle = t.startCycle = avr->cycle;
  t.ubrr = 0;
  t.ucsrc = kUcsrcReset;
  t.lineFreeNs = t.lastStartNs = nowNs;
  t.pending.clear();
  Reframe(t);
  return Result::Ok();
}

void Runner::Stop() {
  State& t = *state_;
  if (t.core == nullptr) return;
  t.lastCycles = t.core->avr->cycle - t.startCycle;
  avr_cycle_timer_cancel(t.core->avr, DeliverDue, t.core);
  avr_cycle_timer_cancel(t.core->avr, StopHere, t.core);
  t.core = nullptr;
  t.pending.clear();
  t.eeprom = {};
}

bool Runner::Active() const { return state_->core != nullptr; }

RunResult Runner::Run(int64_t atNs, const RunLimits& limits) {
  State& t = *state_;
  RunResult result;
  result.reachedNs = atNs;
  if (t.core == nullptr) return result;
  avr_t* avr = t.core->avr;
  const uint64_t goal = CycleAt(t, atNs);
  const auto hostStart = std::chrono::steady_clock::now();
  t.sentInRun = false;
  t.ignoredInRun = 0;
  t.framingErrorsInRun = 0;
  if (avr->cycle < goal) avr_cycle_timer_register(avr, goal - avr->cycle, StopHere, t.core);
  bool stopped = false;
  while (!stopped && avr->cycle < goal) {
    if (Halted(avr)) {
      // Crashed, or asleep with interrupts off: silent until the next reset.
      avr->cycle = goal;
      break;
    }
    // A watchdog reset inside simavr drops its timers.
    if (!t.pending.empty() && avr_cycle_timer_status(avr, DeliverDue, t.core) == 0)
      ScheduleDelivery(t);
    const uint64_t sliceEnd = std::min(goal, avr->cycle + kCyclesPerSlice);
    while (avr->cycle < sliceEnd && !Halted(avr)) {
      // The program counter wraps at the end of the flash, as on the chip.
      if (avr->pc > avr->flashend) avr->pc &= avr->flashend;
      avr_run(avr);
      if (limits.stopAtSend && t.sentInRun) {
        stopped = true;
        break;
      }
    }
    if (limits.hostBudgetNs >= 0 && avr->cycle < goal &&
        std::chrono::steady_clock::now() - hostStart >=
            std::chrono::nanoseconds(limits.hostBudgetNs)) {
      result.fellBehind = true;
      break;
    }
  }
  result.reachedNs = std::min(atNs, NsAt(t, avr->cycle));
  result.sendsIgnored = t.ignoredInRun;
  result.framingErrors = t.framingErrorsInRun;
  if (t.core->eeprom != nullptr && !t.eeprom.empty() &&
      std::memcmp(t.eeprom.data(), t.core->eeprom, t.eeprom.size()) != 0) {
    std::memcpy(t.eeprom.data(), t.core->eeprom, t.eeprom.size());
    result.eepromChanged = true;
  }
  return result;
}

void Runner::Slip(int64_t nowNs) {
  State& t = *state_;
  if (t.core == nullptr) return;
  if (nowNs <= NsAt(t, t.core->avr->cycle)) return;
  t.baseNs = nowNs;
  t.baseCycle = t.core->avr->cycle;
  ScheduleDelivery(t);
}

void Runner::Hear(uint8_t value, int64_t startNs, const platform::LineSettings& port) {
  State& t = *state_;
  if (t.core == nullptr) return;
  const bool wasEmpty = t.pending.empty();
  t.pending.push_back({std::max(startNs, NsAt(t, t.core->avr->cycle)), value, port});
  if (wasEmpty) ScheduleDelivery(t);
}

uint64_t Runner::Cycles() const {
  const State& t = *state_;
  return t.core != nullptr ? t.core->avr->cycle - t.startCycle : t.lastCycles;
}

bool Runner::PortReadsProgramFrames(const platform::LineSettings& port) const {
  return state_->core != nullptr && FrameMatches(*state_, port);
}

}  // namespace korvane::sim::avr_target
