// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for FTDI's ftd2xx.dll, for the tests under wine: the D2XX calls
// the Windows seam makes, answered by our FT232R model in front of the
// simulated chip, so that the product's own D2XX code drives a cable that is
// not there. Its settings come from the environment, as the model's do in
// korvane-cli: KORVANE_FTDI_MODEL_DEVICES and _CABLE, KORVANE_SIM_CLOCK,
// KORVANE_SIM_PART and KORVANE_SIM_STATE (the chip's file; beside it
// FILE.standin tells what the last run left behind).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "tests/ftdi/d2xx_standin.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ftdi/ft232r_model.h"
#include "ftdi/model_environment.h"
#include "serial/platform.h"
#include "sim/chip_file.h"
#include "sim/isp_chip.h"
#include "sim/sim.h"

namespace {

using namespace korvane;
using ftdi::BreakState;
using ftdi::ChipType;
using ftdi::DeviceInfo;
using ftdi::Mode;
using ftdi::UsbResult;

// The library's values (D2XX programmer's guide).
using FtStatus = ULONG;
constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtInvalidHandle = 1;
constexpr FtStatus kFtDeviceNotFound = 2;
constexpr FtStatus kFtDeviceNotOpened = 3;
constexpr FtStatus kFtIoError = 4;
constexpr FtStatus kFtInvalidParameter = 6;
constexpr FtStatus kFtInvalidBaudRate = 7;
constexpr FtStatus kFtOtherError = 18;
constexpr DWORD kOpenBySerialNumber = 1;
constexpr DWORD kOpenByLocation = 4;
constexpr DWORD kFlagOpened = 1;
constexpr DWORD kFt232rId = 0x04036001;
constexpr DWORD kTypeBm = 0, kTypeUnknown = 3, kType232r = 5;
constexpr UCHAR kModeReset = 0x00, kModeSyncBitbang = 0x04;
constexpr ULONG kPurgeRx = 1, kPurgeTx = 2;
constexpr size_t kSerialBytes = 16, kDescriptionBytes = 64;

constexpr size_t kFifoSamples = 384;  // what the model's chip holds unread
constexpr int kUsbNoDevice = -4;      // the model's word for a cable that is gone
// In bit-bang the library is given the rate, the model libftdi's argument.
constexpr ULONG kBitbangRateFactor = 4;
// The driver's own reads from the chip, as FT_SetUSBParameters sizes them.
constexpr size_t kDriverRead = 65536;
// A bit-bang FT_Read whose samples are not on their way waits this long in
// real time for the write that sends them, from another thread.
constexpr auto kWriteWait = std::chrono::milliseconds(200);
// A read with no time-out of its own still ends.
constexpr ULONG kLongestReadMs = 60000;
// The COM port the system's serial driver would give the first cable.
constexpr int kFirstComPort = 5;

struct Handle;

struct Device {
  DeviceInfo info;  // as the model lists it
  ChipType type = ChipType::R;
  DWORD locId = 0;
  int comPort = 0;
  // The model's chip, kept across opens, as a real chip keeps its levels.
  std::unique_ptr<ftdi::Usb> chip;
  Handle* open = nullptr;
};

struct Handle {
  Device* device = nullptr;
  bool bitbang = false;
  bool breakOn = false;
  bool gone = false;
  ULONG readTimeoutMs = 0;
  std::deque<uint8_t> uart;  // UART bytes fetched from the chip and not read yet
  // Bit-bang: the samples the driver has read from the chip and no FT_Read
  // has taken, and how many have been written and read since the mode began.
  std::deque<uint8_t> samples;
  uint64_t written = 0, read = 0;
  std::vector<uint8_t> driverBuffer = std::vector<uint8_t>(kDriverRead);
};

struct StandIn {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  std::string error;  // why the environment gave no chip; every call fails then
  std::string statePath;
  sim::SharedChip chip;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<Device*> listed;  // as FT_CreateDeviceInfoList last found them
  std::set<Handle*> handles;
};

StandIn& S() {
  // Never destroyed: the process may still call in while it ends.
  static StandIn* standIn = new StandIn;
  return *standIn;
}

bool Start(StandIn& s) {
  if (s.started) return s.error.empty();
  s.started = true;
  ftdi::ModelSwitch model;
  sim::Options options;
  if (const Result read = ftdi::ModelFromEnvironment(&model); !read) {
    s.error = read.Text();
  } else if (const Result understood = sim::OptionsFromEnvironment(&options); !understood) {
    s.error = understood.Text();
  } else {
    sim::Install(options);
    ftdi::InstallModel(model.options);
    const char* state = std::getenv("KORVANE_SIM_STATE");
    if (state != nullptr && *state != '\0') {
      if (const Result taken = s.chip.Begin(state, "sim"); taken) {
        s.statePath = state;
      } else {
        s.error = taken.Text();
      }
    }
  }
  if (!s.error.empty()) {
    std::fprintf(stderr, "ftd2xx stand-in: %s\n", s.error.c_str());
    return false;
  }
  std::vector<DeviceInfo> infos;
  ftdi::NewModelUsb()->List(&infos);
  for (size_t i = 0; i < infos.size() && i < model.options.devices.size(); ++i) {
    auto device = std::make_unique<Device>();
    device->info = infos[i];
    device->type = model.options.devices[i].type;
    device->locId = static_cast<DWORD>(infos[i].bus * 0x100 + infos[i].address);
    device->comPort = kFirstComPort + static_cast<int>(i);
    device->chip = ftdi::NewModelUsb();
    s.devices.push_back(std::move(device));
  }
  return true;
}

// What the run left behind, for the tests that run korvane-cli.
void WriteReport(const StandIn& s) {
  if (s.statePath.empty()) return;
  const ftdi::ModelCounters& model = ftdi::ModelCount();
  std::ofstream report(s.statePath + ".standin", std::ios::trunc);
  report << "running " << (sim::ProcessChip().Running() ? 1 : 0) << "\n"
         << "violations " << sim::Count().violations << "\n"
         << "transfers " << model.writes + model.reads + model.other << "\n"
         << "samples " << model.samples << "\n"
         << "ns " << sim::NowNs() << "\n";
}

void Stop(StandIn& s) {
  if (!s.started) return;
  if (s.error.empty()) {
    WriteReport(s);
    if (!s.statePath.empty()) static_cast<void>(s.chip.End());
    ftdi::UninstallModel();
    sim::Uninstall();
  }
  s.devices.clear();
  s.listed.clear();
  s.statePath.clear();
  s.error.clear();
  s.started = false;
}

Handle* Find(StandIn& s, void* handle) {
  auto* h = static_cast<Handle*>(handle);
  return s.handles.count(h) != 0 ? h : nullptr;
}

// A model call's outcome as the library reports it; a cable that is gone
// wakes whoever waits on it.
FtStatus StatusOf(StandIn& s, Handle* h, const UsbResult& result, FtStatus otherwise) {
  if (result.Ok()) return kFtOk;
  if (result.usbError != kUsbNoDevice) return otherwise;
  h->gone = true;
  s.changed.notify_all();
  return kFtIoError;
}

void CopyText(const std::string& text, void* buffer, size_t size) {
  if (buffer == nullptr) return;
  auto* out = static_cast<char*>(buffer);
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Fetches what the target has sent: one transfer, as libftdi's read is.
FtStatus FetchUart(StandIn& s, Handle* h) {
  uint8_t block[512];
  const UsbResult got = h->device->chip->Read(block, sizeof block);
  if (!got.Ok()) return StatusOf(s, h, got, kFtIoError);
  h->uart.insert(h->uart.end(), block, block + got.code);
  return kFtOk;
}

// One read of the driver's, which it keeps going while samples are on
// their way; false when none are, or the cable is gone.
bool DriveStep(StandIn& s, Handle* h) {
  if (h->gone || h->written <= h->read) return false;
  ftdi::Usb& chip = *h->device->chip;
  uint64_t id = 0;
  UsbResult got = chip.SubmitRead(h->driverBuffer.data(), h->driverBuffer.size(), &id);
  if (got.Ok()) got = chip.Finish(id);
  if (!got.Ok()) {
    StatusOf(s, h, got, kFtIoError);
    h->gone = true;
    s.changed.notify_all();
    return false;
  }
  h->samples.insert(h->samples.end(), h->driverBuffer.begin(), h->driverBuffer.begin() + got.code);
  h->read += static_cast<uint64_t>(got.code);
  s.changed.notify_all();
  return true;
}

template <typename F>
FtStatus WithHandle(void* handle, F call) {
  StandIn& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  Handle* h = Find(s, handle);
  if (h == nullptr) return kFtInvalidHandle;
  if (h->gone) return kFtIoError;
  return call(s, h, lock);
}

}  // namespace

#define KORVANE_EXPORT extern "C" __declspec(dllexport)

KORVANE_EXPORT FtStatus WINAPI FT_CreateDeviceInfoList(DWORD* count) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  *count = 0;
  if (!Start(s)) return kFtOtherError;
  s.listed.clear();
  // Nothing is listed once the model's cable has been pulled.
  std::vector<DeviceInfo> present;
  ftdi::NewModelUsb()->List(&present);
  if (!present.empty())
    for (const auto& device : s.devices) s.listed.push_back(device.get());
  *count = static_cast<DWORD>(s.listed.size());
  return kFtOk;
}

KORVANE_EXPORT FtStatus WINAPI FT_GetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type,
                                                      DWORD* id, DWORD* locId, void* serial,
                                                      void* description, void** handle) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (index >= s.listed.size()) return kFtDeviceNotFound;
  const Device& d = *s.listed[index];
  // Of a device another program holds the library knows only that it is
  // open; of one this process holds, all but its location.
  const bool other = d.info.inUse;
  *flags = other || d.open != nullptr ? kFlagOpened : 0;
  *type = other ? kTypeUnknown : d.type == ChipType::R ? kType232r : kTypeBm;
  *id = other ? 0 : kFt232rId;
  *locId = other || d.open != nullptr ? 0 : d.locId;
  CopyText(other ? "" : d.info.serial, serial, kSerialBytes);
  CopyText(other ? "" : d.info.description, description, kDescriptionBytes);
  if (handle != nullptr) *handle = d.open;
  return kFtOk;
}

KORVANE_EXPORT FtStatus WINAPI FT_OpenEx(void* arg, DWORD how, void** handle) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  *handle = nullptr;
  if (!Start(s)) return kFtOtherError;
  Device* found = nullptr;
  for (const auto& device : s.devices) {
    if ((how == kOpenByLocation && device->locId == reinterpret_cast<uintptr_t>(arg)) ||
        (how == kOpenBySerialNumber && arg != nullptr &&
         device->info.serial == static_cast<const char*>(arg)))
      found = device.get();
  }
  if (found == nullptr) return kFtDeviceNotFound;
  if (found->open != nullptr) return kFtDeviceNotOpened;
  const UsbResult opened = found->chip->OpenBusAddr(found->info.bus, found->info.address);
  if (!opened.Ok()) return opened.usbError == kUsbNoDevice ? kFtDeviceNotFound : kFtDeviceNotOpened;
  auto* h = new Handle;
  h->device = found;
  found->open = h;
  s.handles.insert(h);
  *handle = h;
  return kFtOk;
}

KORVANE_EXPORT FtStatus WINAPI FT_Close(void* handle) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Handle* h = Find(s, handle);
  if (h == nullptr) return kFtInvalidHandle;
  h->device->chip->Close();
  h->device->open = nullptr;
  s.handles.erase(h);
  delete h;
  if (s.handles.empty()) WriteReport(s);
  return kFtOk;
}

KORVANE_EXPORT FtStatus WINAPI FT_GetComPortNumber(void* handle, LONG* comPort) {
  return WithHandle(handle, [&](StandIn&, Handle* h, auto&) {
    *comPort = h->device->comPort;
    return kFtOk;
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_SetBitMode(void* handle, UCHAR mask, UCHAR mode) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    if (mode != kModeReset && mode != kModeSyncBitbang) return kFtInvalidParameter;
    const bool bitbang = mode == kModeSyncBitbang;
    const UsbResult set =
        h->device->chip->SetBitmode(mask, bitbang ? Mode::SyncBitbang : Mode::Uart);
    const FtStatus status = StatusOf(s, h, set, kFtOtherError);
    if (status == kFtOk) {
      h->bitbang = bitbang;
      // The chip drops what it held.
      h->samples.clear();
      h->written = h->read = 0;
    }
    return status;
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_SetBaudRate(void* handle, ULONG rate) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    const ULONG argument = h->bitbang ? rate / kBitbangRateFactor : rate;
    if (argument == 0 || argument > 3'000'000) return kFtInvalidBaudRate;
    return StatusOf(s, h, h->device->chip->SetBaudrate(static_cast<int>(argument)),
                    kFtInvalidBaudRate);
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_SetLatencyTimer(void* handle, UCHAR ms) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    return StatusOf(s, h, h->device->chip->SetLatencyTimer(ms), kFtInvalidParameter);
  });
}

// Sizes of the driver's own requests: nothing the chip sees.
KORVANE_EXPORT FtStatus WINAPI FT_SetUSBParameters(void* handle, ULONG inBytes, ULONG) {
  return WithHandle(handle, [&](StandIn&, Handle*, auto&) {
    return inBytes >= 64 && inBytes <= 65536 && inBytes % 64 == 0 ? kFtOk : kFtInvalidParameter;
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_SetTimeouts(void* handle, ULONG readMs, ULONG) {
  return WithHandle(handle, [&](StandIn&, Handle* h, auto&) {
    h->readTimeoutMs = readMs;
    return kFtOk;
  });
}

// The model has no handshake: only "none" is taken, and it costs what a
// control request costs, which the model's output purge is and no more.
KORVANE_EXPORT FtStatus WINAPI FT_SetFlowControl(void* handle, USHORT flow, UCHAR, UCHAR) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    if (flow != 0) return kFtInvalidParameter;
    return StatusOf(s, h, h->device->chip->PurgeOutput(), kFtOtherError);
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_Write(void* handle, void* buffer, DWORD size, DWORD* written) {
  *written = 0;
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    const auto* data = static_cast<const uint8_t*>(buffer);
    ftdi::Usb& chip = *h->device->chip;
    if (!h->bitbang) {
      const UsbResult sent = chip.Write(data, size);
      if (sent.Ok()) *written = static_cast<DWORD>(sent.code);
      return StatusOf(s, h, sent, kFtIoError);
    }
    // Sent once the chip has taken it: the driver reads on meanwhile, until
    // no more of it than the chip's FIFOs hold is still to come back.
    uint64_t id = 0;
    const UsbResult submitted = chip.SubmitWrite(data, size, &id);
    if (!submitted.Ok()) return StatusOf(s, h, submitted, kFtIoError);
    h->written += size;
    const uint64_t end = h->written;
    s.changed.notify_all();
    while (h->read + kFifoSamples < end && DriveStep(s, h)) {
    }
    const UsbResult sent = chip.Finish(id);
    if (sent.Ok()) *written = static_cast<DWORD>(sent.code);
    if (h->gone) return kFtIoError;
    return StatusOf(s, h, sent, kFtIoError);
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_Read(void* handle, void* buffer, DWORD size, DWORD* got) {
  *got = 0;
  return WithHandle(handle, [&](StandIn& s, Handle* h, std::unique_lock<std::mutex>& lock) {
    auto* into = static_cast<uint8_t*>(buffer);
    if (!h->bitbang) {
      // Callers ask for what the queue holds; more is never waited for.
      if (h->uart.size() < size) {
        if (const FtStatus status = FetchUart(s, h); status != kFtOk) return status;
      }
      const size_t n = std::min<size_t>(size, h->uart.size());
      std::copy_n(h->uart.begin(), n, into);
      h->uart.erase(h->uart.begin(), h->uart.begin() + static_cast<std::ptrdiff_t>(n));
      *got = static_cast<DWORD>(n);
      return kFtOk;
    }
    // Until all that was asked for has come, or its time-out with what came.
    const ULONG timeoutMs = h->readTimeoutMs != 0 ? h->readTimeoutMs : kLongestReadMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (h->samples.size() < size && !h->gone) {
      if (DriveStep(s, h)) continue;
      const uint64_t before = h->written;
      s.changed.wait_for(lock, kWriteWait, [&] { return h->written != before || h->gone; });
      if (h->written == before && std::chrono::steady_clock::now() >= deadline) break;
      if (h->written == before && h->samples.size() >= 1) break;
    }
    if (h->gone) return kFtIoError;
    const size_t n = std::min<size_t>(size, h->samples.size());
    std::copy_n(h->samples.begin(), n, into);
    h->samples.erase(h->samples.begin(), h->samples.begin() + static_cast<std::ptrdiff_t>(n));
    *got = static_cast<DWORD>(n);
    return kFtOk;
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_GetQueueStatus(void* handle, DWORD* queued) {
  *queued = 0;
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    if (h->bitbang) {
      *queued = static_cast<DWORD>(h->samples.size());
      return kFtOk;
    }
    const FtStatus status = FetchUart(s, h);
    *queued = static_cast<DWORD>(h->uart.size());
    return status;
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_Purge(void* handle, ULONG mask) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    if ((mask & ~(kPurgeRx | kPurgeTx)) != 0 || mask == 0) return kFtInvalidParameter;
    FtStatus status = kFtOk;
    if ((mask & kPurgeRx) != 0) {
      status = StatusOf(s, h, h->device->chip->PurgeInput(), kFtOtherError);
      h->samples.clear();
      h->read = h->written;
      h->uart.clear();
    }
    if (status == kFtOk && (mask & kPurgeTx) != 0)
      status = StatusOf(s, h, h->device->chip->PurgeOutput(), kFtOtherError);
    return status;
  });
}

KORVANE_EXPORT FtStatus WINAPI FT_SetDataCharacteristics(void* handle, UCHAR bits, UCHAR stopBits,
                                                         UCHAR parity) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    // The model's UART has 8N1 only.
    if (bits != 8 || stopBits != 0 || parity != 0) return kFtInvalidParameter;
    return StatusOf(
        s, h, h->device->chip->SetLineProperty8N1(h->breakOn ? BreakState::On : BreakState::Off),
        kFtOtherError);
  });
}

namespace {

FtStatus SetBreak(void* handle, bool on) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    h->breakOn = on;
    return StatusOf(s, h,
                    h->device->chip->SetLineProperty8N1(on ? BreakState::On : BreakState::Off),
                    kFtOtherError);
  });
}

FtStatus SetLine(void* handle, bool rts, bool on) {
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    ftdi::Usb& chip = *h->device->chip;
    return StatusOf(s, h, rts ? chip.SetRts(on) : chip.SetDtr(on), kFtOtherError);
  });
}

}  // namespace

KORVANE_EXPORT FtStatus WINAPI FT_SetBreakOn(void* handle) { return SetBreak(handle, true); }
KORVANE_EXPORT FtStatus WINAPI FT_SetBreakOff(void* handle) { return SetBreak(handle, false); }
KORVANE_EXPORT FtStatus WINAPI FT_SetRts(void* handle) { return SetLine(handle, true, true); }
KORVANE_EXPORT FtStatus WINAPI FT_ClrRts(void* handle) { return SetLine(handle, true, false); }
KORVANE_EXPORT FtStatus WINAPI FT_SetDtr(void* handle) { return SetLine(handle, false, true); }
KORVANE_EXPORT FtStatus WINAPI FT_ClrDtr(void* handle) { return SetLine(handle, false, false); }

KORVANE_EXPORT FtStatus WINAPI FT_GetModemStatus(void* handle, ULONG* status) {
  *status = 0;
  return WithHandle(handle, [&](StandIn& s, Handle* h, auto&) {
    uint16_t poll = 0;
    const FtStatus result = StatusOf(s, h, h->device->chip->PollModemStatus(&poll), kFtOtherError);
    *status = poll;
    return result;
  });
}

// ---- for tests only ---------------------------------------------------------

KORVANE_EXPORT int KorvaneStandInRestart(char* error, size_t size) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string why;
  if (!s.handles.empty()) {
    why = "a handle is still open";
  } else {
    Stop(s);
    if (!Start(s)) why = s.error;
  }
  if (error != nullptr && size > 0) CopyText(why, error, size);
  return why.empty() ? 0 : -1;
}

KORVANE_EXPORT int64_t KorvaneStandInNowNs() {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Start(s);
  return sim::NowNs();
}

KORVANE_EXPORT void KorvaneStandInSpinUntilNs(int64_t ns) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!Start(s)) return;
  if (const std::shared_ptr<platform::Clock> clock = sim::VirtualClockOrNull()) {
    // The virtual clock counts from before the start; NowNs from the start.
    clock->SpinUntil(clock->Now() + ns - sim::NowNs());
    return;
  }
  while (sim::NowNs() < ns) {
  }
}

KORVANE_EXPORT void KorvaneStandInSleepMs(uint32_t ms) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!Start(s)) return;
  if (const std::shared_ptr<platform::Clock> clock = sim::VirtualClockOrNull()) {
    clock->Sleep(ms);
    return;
  }
  Sleep(ms);
}

KORVANE_EXPORT void KorvaneStandInCount(KorvaneStandInCount* count) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Start(s);
  const ftdi::ModelCounters& model = ftdi::ModelCount();
  const sim::Counters& chip = sim::Count();
  *count = {model.writes,     model.reads,     model.samples,     model.other,
            chip.violations, chip.instructions, chip.sckEdges};
}

KORVANE_EXPORT void KorvaneStandInResetCount() {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Start(s);
  ftdi::ResetModelCounters();
  sim::ResetCounters();
}

KORVANE_EXPORT int KorvaneStandInRunning() {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return Start(s) && sim::ProcessChip().Running() ? 1 : 0;
}

KORVANE_EXPORT size_t KorvaneStandInChipFile(char* buffer, size_t size) {
  StandIn& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!Start(s)) return 0;
  const std::string bytes = sim::ChipFileBytes(sim::Chip());
  if (buffer != nullptr) std::memcpy(buffer, bytes.data(), std::min(size, bytes.size()));
  return bytes.size();
}

// The chip goes back to its file however the process ends. At the process's
// end another thread may have died holding the lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  StandIn& s = S();
  const bool locked = s.mutex.try_lock();
  Stop(s);
  if (locked) s.mutex.unlock();
  return TRUE;
}
