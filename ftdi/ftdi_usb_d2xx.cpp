// SPDX-License-Identifier: GPL-3.0-or-later
// The seam over FTDI's D2XX library (ftd2xx.dll, which FTDI's Windows driver
// package installs beside the COM port driver): loaded when first needed,
// each call looked up by name and declared here from the programmer's guide,
// so that nothing of FTDI's is needed to build Korvane or ships with it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ftdi/ftdi_usb.h"
#include "i18n/language.h"

namespace korvane::ftdi {
namespace {

// ---- the library's types and values, as the guide gives them -------------
using FtStatus = ULONG;
using FtHandle = void*;

constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtDeviceNotFound = 2;
constexpr FtStatus kFtDeviceNotOpened = 3;
constexpr FtStatus kFtIoError = 4;
constexpr const char* kStatusNames[] = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY",
};

constexpr DWORD kOpenBySerialNumber = 1;
constexpr DWORD kOpenByLocation = 4;
constexpr DWORD kFlagOpened = 1;  // FT_GetDeviceInfoDetail's flags, bit 0
// Vendor and product in one: 0403:6001.
constexpr DWORD kFt232rId = 0x04036001;
constexpr UCHAR kModeReset = 0x00;
constexpr UCHAR kModeSyncBitbang = 0x04;
constexpr ULONG kPurgeRx = 1;
constexpr ULONG kPurgeTx = 2;
constexpr UCHAR kBits8 = 8, kStopBits1 = 0, kParityNone = 0;
constexpr USHORT kFlowNone = 0x0000;
constexpr UCHAR kXon = 0x11, kXoff = 0x13;
// The buffers FT_GetDeviceInfoDetail fills hold 16 and 64 bytes; ours have
// room to spare.
constexpr size_t kSerialBytes = 64, kDescriptionBytes = 128;

// The libusb codes ftdi_port.cpp reads from UsbResult::usbError.
constexpr int kUsbNoDevice = -4;
constexpr int kUsbBusy = -6;

// libftdi waits 5 s for a bulk transfer; so does every call here, so that a
// cable that stops answering never hangs the program.
constexpr ULONG kTimeoutMs = 5000;
// The largest request the guide allows: bit-bang reads come back in one.
constexpr ULONG kTransferBytes = 65536;
// D2XX takes the rate itself in bit-bang, where libftdi's argument is a
// quarter of it (libftdi multiplies by four before it computes the divisor).
constexpr int64_t kBitbangRateFactor = 4;

// The calls, each as the guide declares it.
struct Calls {
  FtStatus(WINAPI* createDeviceInfoList)(DWORD* count);
  FtStatus(WINAPI* getDeviceInfoDetail)(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                        DWORD* locId, void* serial, void* description,
                                        FtHandle* handle);
  FtStatus(WINAPI* openEx)(void* arg, DWORD flags, FtHandle* handle);
  FtStatus(WINAPI* close)(FtHandle handle);
  FtStatus(WINAPI* getComPortNumber)(FtHandle handle, LONG* comPort);
  FtStatus(WINAPI* setBitMode)(FtHandle handle, UCHAR mask, UCHAR mode);
  FtStatus(WINAPI* setBaudRate)(FtHandle handle, ULONG rate);
  FtStatus(WINAPI* setLatencyTimer)(FtHandle handle, UCHAR ms);
  FtStatus(WINAPI* setUsbParameters)(FtHandle handle, ULONG inBytes, ULONG outBytes);
  FtStatus(WINAPI* setTimeouts)(FtHandle handle, ULONG readMs, ULONG writeMs);
  FtStatus(WINAPI* setFlowControl)(FtHandle handle, USHORT flow, UCHAR xon, UCHAR xoff);
  FtStatus(WINAPI* write)(FtHandle handle, void* buffer, DWORD size, DWORD* written);
  FtStatus(WINAPI* read)(FtHandle handle, void* buffer, DWORD size, DWORD* got);
  FtStatus(WINAPI* getQueueStatus)(FtHandle handle, DWORD* queued);
  FtStatus(WINAPI* purge)(FtHandle handle, ULONG mask);
  FtStatus(WINAPI* setDataCharacteristics)(FtHandle handle, UCHAR bits, UCHAR stopBits,
                                           UCHAR parity);
  FtStatus(WINAPI* setBreakOn)(FtHandle handle);
  FtStatus(WINAPI* setBreakOff)(FtHandle handle);
  FtStatus(WINAPI* setRts)(FtHandle handle);
  FtStatus(WINAPI* clrRts)(FtHandle handle);
  FtStatus(WINAPI* setDtr)(FtHandle handle);
  FtStatus(WINAPI* clrDtr)(FtHandle handle);
  FtStatus(WINAPI* getModemStatus)(FtHandle handle, ULONG* status);
};

std::string StatusName(FtStatus status) {
  if (status < std::size(kStatusNames)) return kStatusNames[status];
  return "FT_STATUS " + std::to_string(status);
}

ChipType TypeOf(DWORD type) {
  switch (type) {  // FT_DEVICE
    case 0:
      return ChipType::Bm;
    case 1:
      return ChipType::Am;
    case 4:
      return ChipType::Ft2232c;
    case 5:
      return ChipType::R;
    case 6:
      return ChipType::Ft2232h;
    case 7:
      return ChipType::Ft4232h;
    case 8:
      return ChipType::Ft232h;
    case 9:
      return ChipType::Ft230x;
  }
  return ChipType::Unknown;
}

template <typename F>
void Resolve(HMODULE module, const char* name, F* slot, std::string* missing) {
  const FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr && missing->empty()) *missing = name;
  // Through the one function type that converts to any other without a warning.
  *slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

// ftd2xx.dll for one seam object, loaded at its first use and let go with
// it. Only the application's folder and System32 are searched, never the
// current one, which a document's folder may be.
class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // False with *failure the reason, in the current language, when the
  // library or one of its calls is not there.
  bool Ready(UsbResult* failure) {
    if (!tried_) Load();
    if (module_ != nullptr) return true;
    *failure = {-1, Reason(), kNoSystemLibrary};
    return false;
  }
  const Calls& calls() const { return calls_; }

 private:
  void Load() {
    tried_ = true;
    constexpr DWORD kSafeSearch =
        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    for (const char* name : {"ftd2xx.dll", "ftd2xx64.dll"}) {
      module_ = LoadLibraryExA(name, nullptr, kSafeSearch);
      if (module_ != nullptr) break;
    }
    if (module_ == nullptr) return;
    Calls& c = calls_;
    Resolve(module_, "FT_CreateDeviceInfoList", &c.createDeviceInfoList, &missing_);
    Resolve(module_, "FT_GetDeviceInfoDetail", &c.getDeviceInfoDetail, &missing_);
    Resolve(module_, "FT_OpenEx", &c.openEx, &missing_);
    Resolve(module_, "FT_Close", &c.close, &missing_);
    Resolve(module_, "FT_GetComPortNumber", &c.getComPortNumber, &missing_);
    Resolve(module_, "FT_SetBitMode", &c.setBitMode, &missing_);
    Resolve(module_, "FT_SetBaudRate", &c.setBaudRate, &missing_);
    Resolve(module_, "FT_SetLatencyTimer", &c.setLatencyTimer, &missing_);
    Resolve(module_, "FT_SetUSBParameters", &c.setUsbParameters, &missing_);
    Resolve(module_, "FT_SetTimeouts", &c.setTimeouts, &missing_);
    Resolve(module_, "FT_SetFlowControl", &c.setFlowControl, &missing_);
    Resolve(module_, "FT_Write", &c.write, &missing_);
    Resolve(module_, "FT_Read", &c.read, &missing_);
    Resolve(module_, "FT_GetQueueStatus", &c.getQueueStatus, &missing_);
    Resolve(module_, "FT_Purge", &c.purge, &missing_);
    Resolve(module_, "FT_SetDataCharacteristics", &c.setDataCharacteristics, &missing_);
    Resolve(module_, "FT_SetBreakOn", &c.setBreakOn, &missing_);
    Resolve(module_, "FT_SetBreakOff", &c.setBreakOff, &missing_);
    Resolve(module_, "FT_SetRts", &c.setRts, &missing_);
    Resolve(module_, "FT_ClrRts", &c.clrRts, &missing_);
    Resolve(module_, "FT_SetDtr", &c.setDtr, &missing_);
    Resolve(module_, "FT_ClrDtr", &c.clrDtr, &missing_);
    Resolve(module_, "FT_GetModemStatus", &c.getModemStatus, &missing_);
    if (missing_.empty()) return;
    char path[MAX_PATH] = "ftd2xx.dll";
    GetModuleFileNameA(module_, path, sizeof path);
    path_ = path;
    FreeLibrary(module_);
    module_ = nullptr;
  }

  std::string Reason() const {
    if (missing_.empty())
      return Tr(
          "FTDI-Treiber nicht gefunden (ftd2xx.dll fehlt): den Windows-Treiber für "
          "FTDI-Kabel installieren");
    return Format(Tr("FTDI-Treiber unvollständig: %1 fehlt in %2; den Windows-Treiber für "
                     "FTDI-Kabel neu installieren"),
                  missing_, path_);
  }

  bool tried_ = false;
  HMODULE module_ = nullptr;
  Calls calls_{};
  std::string missing_;  // the first call the library lacks
  std::string path_;
};

// Calls made one after another on a thread of their own: bit-bang writes on
// one, their reads on another, so that both are in flight together and with
// the caller, as libusb's transfers are on Linux. The driver buffers on its
// own, so each call is simply the library's blocking one.
class Lane {
 public:
  Lane() = default;
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
  ~Lane() { Stop(); }

  // Queues `call` behind the ones before it; the thread comes at the first.
  uint64_t Submit(uint64_t id, std::function<UsbResult()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    queued_.push_back({id, std::move(call)});
    changed_.notify_all();
    return id;
  }

  bool Has(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_.count(id) != 0 || running_ == id ||
           std::any_of(queued_.begin(), queued_.end(), [id](const Job& j) { return j.id == id; });
  }

  // Waits for the call and returns what it returned.
  UsbResult Wait(uint64_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(id) != 0; });
    const UsbResult result = done_[id];
    done_.erase(id);
    return result;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    queued_.clear();
    done_.clear();
  }

 private:
  struct Job {
    uint64_t id;
    std::function<UsbResult()> call;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queued_.empty() || stop_; });
      if (stop_) return;
      Job job = std::move(queued_.front());
      queued_.pop_front();
      running_ = job.id;
      lock.unlock();
      const UsbResult result = job.call();
      lock.lock();
      running_ = 0;
      done_[job.id] = result;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  std::deque<Job> queued_;
  std::map<uint64_t, UsbResult> done_;
  uint64_t running_ = 0;
  bool stop_ = false;
};

// D2XX knows no bus and address. Every cable is on bus 1, its address its
// place in the last List plus one; OpenBusAddr opens the entry of that List
// by its location id, so that a cable plugged in since cannot take its place.
class D2xxUsb final : public Usb {
 public:
  ~D2xxUsb() override { Close(); }

  UsbResult List(std::vector<DeviceInfo>* devices) override {
    devices->clear();
    listed_.clear();
    UsbResult failure;
    if (!library_.Ready(&failure)) return failure;
    const Calls& c = library_.calls();
    DWORD count = 0;
    if (const FtStatus status = c.createDeviceInfoList(&count); status != kFtOk)
      return Failed("FT_CreateDeviceInfoList", status);
    for (DWORD index = 0; index < count && listed_.size() < kMostDevices; ++index) {
      Entry entry;
      char serial[kSerialBytes] = {}, description[kDescriptionBytes] = {};
      FtHandle ignored = nullptr;
      if (c.getDeviceInfoDetail(index, &entry.flags, &entry.type, &entry.id, &entry.locId, serial,
                                description, &ignored) != kFtOk)
        continue;
      serial[kSerialBytes - 1] = description[kDescriptionBytes - 1] = '\0';
      const bool opened = (entry.flags & kFlagOpened) != 0;
      // Of a device another program holds the library says only that it is
      // open, not what it is: it may be the cable meant, so it is listed.
      if (entry.id != kFt232rId && !(opened && entry.id == 0)) continue;
      entry.serial = serial;
      DeviceInfo info;
      info.bus = 1;
      info.address = static_cast<int>(listed_.size()) + 1;
      info.serial = serial;
      info.description = description;
      info.inUse = opened;
      if (!opened) info.comPort = ComPortOf(entry.locId);
      listed_.push_back(std::move(entry));
      devices->push_back(std::move(info));
    }
    return {static_cast<int>(devices->size()), "", 0};
  }

  UsbResult OpenBusAddr(int bus, int address) override {
    UsbResult failure;
    if (!library_.Ready(&failure)) return failure;
    if (handle_ != nullptr) return {-1, "device already open", 0};
    if (listed_.empty()) {
      std::vector<DeviceInfo> devices;
      if (UsbResult listed = List(&devices); !listed.Ok()) return listed;
    }
    if (bus != 1 || address < 1 || static_cast<size_t>(address) > listed_.size())
      return {-3, "usb device not found", kUsbNoDevice};
    const Entry& entry = listed_[static_cast<size_t>(address) - 1];
    const Calls& c = library_.calls();
    FtHandle handle = nullptr;
    FtStatus status = kFtOk;
    // An open device has no location id in the list; one this process holds
    // still has its serial number.
    if (entry.locId != 0) {
      status = c.openEx(reinterpret_cast<void*>(static_cast<uintptr_t>(entry.locId)),
                        kOpenByLocation, &handle);
    } else if (!entry.serial.empty()) {
      std::string serial = entry.serial;
      status = c.openEx(serial.data(), kOpenBySerialNumber, &handle);
    } else if ((entry.flags & kFlagOpened) != 0) {
      return {-1, "FT_GetDeviceInfoDetail: open in another program", kUsbBusy};
    } else {
      return {-3, "FT_GetDeviceInfoDetail: no location id", kUsbNoDevice};
    }
    if (status != kFtOk) {
      UsbResult result = Failed("FT_OpenEx", status);
      // The library's word for a device that another program has open.
      if (status == kFtDeviceNotOpened) result.usbError = kUsbBusy;
      return result;
    }
    const char* call = nullptr;
    if (status = c.setUsbParameters(handle, kTransferBytes, kTransferBytes); status != kFtOk) {
      call = "FT_SetUSBParameters";
    } else if (status = c.setTimeouts(handle, kTimeoutMs, kTimeoutMs); status != kFtOk) {
      call = "FT_SetTimeouts";
    } else if (status = c.setFlowControl(handle, kFlowNone, kXon, kXoff); status != kFtOk) {
      // A terminal may have left RTS/CTS handshake on; the Terminal page
      // drives RTS itself.
      call = "FT_SetFlowControl";
    }
    if (call != nullptr) {
      c.close(handle);
      return Failed(call, status);
    }
    handle_ = handle;
    type_ = TypeOf(entry.type);
    bitbang_ = false;
    lineSet_ = false;
    return {0, "", 0};
  }

  ChipType Type() override { return handle_ != nullptr ? type_ : ChipType::Unknown; }

  UsbResult SetBitmode(uint8_t outputMask, Mode mode) override {
    const bool bitbang = mode == Mode::SyncBitbang;
    UsbResult result = Call("FT_SetBitMode", [&](const Calls& c) {
      return c.setBitMode(handle_, outputMask, bitbang ? kModeSyncBitbang : kModeReset);
    });
    if (result.Ok()) bitbang_ = bitbang;
    return result;
  }

  UsbResult SetBaudrate(int baud) override {
    const int64_t rate = static_cast<int64_t>(baud) * (bitbang_ ? kBitbangRateFactor : 1);
    if (baud <= 0 || rate > ULONG_MAX) return {-1, "baud rate out of range", 0};
    return Call("FT_SetBaudRate",
                [&](const Calls& c) { return c.setBaudRate(handle_, static_cast<ULONG>(rate)); });
  }

  UsbResult SetLatencyTimer(uint8_t ms) override {
    return Call("FT_SetLatencyTimer",
                [&](const Calls& c) { return c.setLatencyTimer(handle_, ms); });
  }

  UsbResult Write(const uint8_t* data, size_t size) override {
    DWORD written = 0;
    UsbResult result = Call("FT_Write", [&](const Calls& c) {
      // The library takes the buffer as writable but only reads it.
      return c.write(handle_, const_cast<uint8_t*>(data), static_cast<DWORD>(size), &written);
    });
    if (result.Ok()) result.code = static_cast<int>(written);
    return result;
  }

  // Takes what has arrived and never waits for more.
  UsbResult Read(uint8_t* data, size_t size) override {
    DWORD queued = 0;
    UsbResult result = Call("FT_GetQueueStatus",
                            [&](const Calls& c) { return c.getQueueStatus(handle_, &queued); });
    if (!result.Ok() || queued == 0) return result;
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, queued));
    result = Call("FT_Read", [&](const Calls& c) { return c.read(handle_, data, wanted, &got); });
    if (result.Ok()) result.code = static_cast<int>(got);
    return result;
  }

  UsbResult SubmitWrite(const uint8_t* data, size_t size, uint64_t* id) override {
    if (handle_ == nullptr) return NotOpen();
    const Calls* c = &library_.calls();
    FtHandle handle = handle_;
    *id = writes_.Submit(nextId_++, [c, handle, data, size] {
      DWORD written = 0;
      // The library takes the buffer as writable but only reads it.
      const FtStatus status =
          c->write(handle, const_cast<uint8_t*>(data), static_cast<DWORD>(size), &written);
      if (status != kFtOk) return Failed("FT_Write", status);
      return UsbResult{static_cast<int>(written), "", 0};
    });
    return {0, "", 0};
  }

  // The driver strips the status bytes itself; the read ends when it has
  // all, or at the time-out with what came.
  UsbResult SubmitRead(uint8_t* data, size_t size, uint64_t* id) override {
    if (handle_ == nullptr) return NotOpen();
    const Calls* c = &library_.calls();
    FtHandle handle = handle_;
    *id = reads_.Submit(nextId_++, [c, handle, data, size] {
      DWORD got = 0;
      const FtStatus status = c->read(handle, data, static_cast<DWORD>(size), &got);
      if (status != kFtOk) return Failed("FT_Read", status);
      return UsbResult{static_cast<int>(got), "", 0};
    });
    return {0, "", 0};
  }

  UsbResult Finish(uint64_t id) override {
    if (writes_.Has(id)) return writes_.Wait(id);
    if (reads_.Has(id)) return reads_.Wait(id);
    return {-1, "no such transfer", 0};
  }

  UsbResult PurgeInput() override {
    return Call("FT_Purge", [&](const Calls& c) { return c.purge(handle_, kPurgeRx); });
  }
  UsbResult PurgeOutput() override {
    return Call("FT_Purge", [&](const Calls& c) { return c.purge(handle_, kPurgeTx); });
  }

  UsbResult SetLineProperty8N1(BreakState breakState) override {
    if (!lineSet_) {
      UsbResult result = Call("FT_SetDataCharacteristics", [&](const Calls& c) {
        return c.setDataCharacteristics(handle_, kBits8, kStopBits1, kParityNone);
      });
      if (!result.Ok()) return result;
      lineSet_ = true;
    }
    if (breakState == BreakState::On)
      return Call("FT_SetBreakOn", [&](const Calls& c) { return c.setBreakOn(handle_); });
    return Call("FT_SetBreakOff", [&](const Calls& c) { return c.setBreakOff(handle_); });
  }

  UsbResult SetRts(bool asserted) override {
    if (asserted) return Call("FT_SetRts", [&](const Calls& c) { return c.setRts(handle_); });
    return Call("FT_ClrRts", [&](const Calls& c) { return c.clrRts(handle_); });
  }
  UsbResult SetDtr(bool asserted) override {
    if (asserted) return Call("FT_SetDtr", [&](const Calls& c) { return c.setDtr(handle_); });
    return Call("FT_ClrDtr", [&](const Calls& c) { return c.clrDtr(handle_); });
  }

  // The low byte is the modem status (CTS 0x10 ...), the next the line
  // status: the layout of libftdi's two bytes.
  UsbResult PollModemStatus(uint16_t* status) override {
    ULONG value = 0;
    UsbResult result = Call("FT_GetModemStatus",
                            [&](const Calls& c) { return c.getModemStatus(handle_, &value); });
    *status = static_cast<uint16_t>(value & 0xFFFF);
    return result;
  }

  // Once closed, the cable's COM port is free for other programs again.
  UsbResult Close() override {
    if (handle_ == nullptr) return {0, "", 0};
    writes_.Stop();
    reads_.Stop();
    const FtStatus status = library_.calls().close(handle_);
    handle_ = nullptr;
    return status == kFtOk ? UsbResult{0, "", 0} : Failed("FT_Close", status);
  }

 private:
  struct Entry {
    DWORD flags = 0, type = 0, id = 0, locId = 0;
    std::string serial;
  };
  // ftdi:BUS:ADDR names an address up to 127.
  static constexpr size_t kMostDevices = 127;

  // The cable's COM port, which takes a short open; 0 when it has none.
  int ComPortOf(DWORD locId) {
    if (locId == 0) return 0;
    const Calls& c = library_.calls();
    FtHandle handle = nullptr;
    if (c.openEx(reinterpret_cast<void*>(static_cast<uintptr_t>(locId)), kOpenByLocation,
                 &handle) != kFtOk)
      return 0;
    LONG comPort = -1;
    if (c.getComPortNumber(handle, &comPort) != kFtOk) comPort = -1;
    c.close(handle);
    return comPort > 0 ? static_cast<int>(comPort) : 0;
  }

  // A cable gone from the bus shows as either of two codes mid-transfer;
  // the port then counts it as pulled.
  static UsbResult Failed(const char* call, FtStatus status) {
    UsbResult result{-static_cast<int>(status), std::string(call) + ": " + StatusName(status), 0};
    if (status == kFtDeviceNotFound || status == kFtIoError) result.usbError = kUsbNoDevice;
    return result;
  }
  static UsbResult NotOpen() { return {-1, "device not open", 0}; }

  template <typename F>
  UsbResult Call(const char* name, F call) {
    if (handle_ == nullptr) return NotOpen();
    const FtStatus status = call(library_.calls());
    return status == kFtOk ? UsbResult{0, "", 0} : Failed(name, status);
  }

  // Declared first, so that it goes last: a lane may still be in a call.
  Library library_;
  Lane writes_, reads_;
  uint64_t nextId_ = 1;
  std::vector<Entry> listed_;  // the last List; an address is an index + 1
  FtHandle handle_ = nullptr;
  ChipType type_ = ChipType::Unknown;
  bool bitbang_ = false;
  bool lineSet_ = false;  // 8N1 sent since the open
};

}  // namespace

std::unique_ptr<Usb> SystemUsb() { return std::make_unique<D2xxUsb>(); }

}  // namespace korvane::ftdi
