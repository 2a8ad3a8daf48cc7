// SPDX-License-Identifier: GPL-3.0-or-later
// The seam over Debian's libftdi1 (1.5): each method is the one library call
// it is named for, its failure kept with the library's code and text, and
// the libusb error behind it where that can be told.
#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ftdi/ftdi_packets.h"
#include "ftdi/ftdi_usb.h"

namespace korvane::ftdi {
namespace {

constexpr int kVendor = 0x0403, kProduct = 0x6001;

std::string NodePath(int bus, int address) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", bus, address);
  return path;
}

// libftdi reports a failed libusb_open as its own -4 and a failed bulk
// transfer as -1, without the libusb error; the device node says the usual
// two reasons: not ours to open, or gone.
int NodeError(int bus, int address) {
  if (bus <= 0) return 0;
  const std::string path = NodePath(bus, address);
  if (access(path.c_str(), R_OK | W_OK) == 0) return 0;
  if (errno == ENOENT) return LIBUSB_ERROR_NO_DEVICE;
  if (errno == EACCES || errno == EPERM) return LIBUSB_ERROR_ACCESS;
  return 0;
}

ChipType TypeOf(ftdi_chip_type type) {
  switch (type) {
    case TYPE_AM:
      return ChipType::Am;
    case TYPE_BM:
      return ChipType::Bm;
    case TYPE_2232C:
      return ChipType::Ft2232c;
    case TYPE_R:
      return ChipType::R;
    case TYPE_2232H:
      return ChipType::Ft2232h;
    case TYPE_4232H:
      return ChipType::Ft4232h;
    case TYPE_232H:
      return ChipType::Ft232h;
    case TYPE_230X:
      return ChipType::Ft230x;
  }
  return ChipType::Unknown;
}

class LibftdiContext final : public Usb {
 public:
  LibftdiContext() : ctx_(ftdi_new()) {
    // Given back to ftdi_sio on close, so that /dev/ttyUSB0 returns.
    if (ctx_ != nullptr) ctx_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  }
  ~LibftdiContext() override {
    if (ctx_ == nullptr) return;
    if (open_) ftdi_usb_close(ctx_);
    ftdi_free(ctx_);
  }

  UsbResult List(std::vector<DeviceInfo>* devices) override {
    devices->clear();
    if (ctx_ == nullptr) return NoContext();
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(ctx_, &list, kVendor, kProduct);
    if (found < 0) return Failed(found);
    for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
      DeviceInfo info;
      info.bus = libusb_get_bus_number(entry->dev);
      info.address = libusb_get_device_address(entry->dev);
      info.noPermission = NodeError(info.bus, info.address) == LIBUSB_ERROR_ACCESS;
      char description[128] = "", serial[128] = "";
      // The strings need the device opened; without permission that fails,
      // and the device is still listed by bus and address. The older
      // ftdi_usb_get_strings would close a device this context holds.
      if (!info.noPermission &&
          ftdi_usb_get_strings2(ctx_, entry->dev, nullptr, 0, description, sizeof description,
                                serial, sizeof serial) == 0) {
        info.description = description;
        info.serial = serial;
      }
      devices->push_back(std::move(info));
    }
    ftdi_list_free(&list);
    return {found, "", 0};
  }

  UsbResult OpenBusAddr(int bus, int address) override {
    if (ctx_ == nullptr) return NoContext();
    if (bus < 0 || bus > 255 || address < 0 || address > 255)
      return {-3, "usb device not found", LIBUSB_ERROR_NO_DEVICE};
    if (const int code = ftdi_set_interface(ctx_, INTERFACE_A); code < 0) return Failed(code);
    const int code =
        ftdi_usb_open_bus_addr(ctx_, static_cast<uint8_t>(bus), static_cast<uint8_t>(address));
    const int openErrno = errno;
    if (code < 0) {
      UsbResult result = Failed(code);
      result.usbError = NodeError(bus, address);
      // -5: claiming failed, another program (or a driver that would not let
      // go) has it. -8 on open: the detach was refused for want of permission.
      if (result.usbError == 0 && code == -5) result.usbError = LIBUSB_ERROR_BUSY;
      if (result.usbError == 0 && code == -8 && openErrno == EPERM)
        result.usbError = LIBUSB_ERROR_ACCESS;
      return result;
    }
    open_ = true;
    bus_ = bus;
    address_ = address;
    return {code, "", 0};
  }

  ChipType Type() override {
    return ctx_ != nullptr && open_ ? TypeOf(ctx_->type) : ChipType::Unknown;
  }

  UsbResult SetBitmode(uint8_t outputMask, Mode mode) override {
    return Call([&] {
      return ftdi_set_bitmode(ctx_, outputMask,
                              mode == Mode::Uart ? BITMODE_RESET : BITMODE_SYNCBB);
    });
  }

  UsbResult SetBaudrate(int baud) override {
    return Call([&] { return ftdi_set_baudrate(ctx_, baud); });
  }

  UsbResult SetLatencyTimer(uint8_t ms) override {
    return Call([&] { return ftdi_set_latency_timer(ctx_, ms); });
  }

  UsbResult Write(const uint8_t* data, size_t size) override {
    return Call([&] { return ftdi_write_data(ctx_, data, static_cast<int>(size)); });
  }

  UsbResult Read(uint8_t* data, size_t size) override {
    return Call([&] { return ftdi_read_data(ctx_, data, static_cast<int>(size)); });
  }

  // Straight onto libusb, on libftdi's own handle and endpoints (named from
  // the chip's side: in_ep takes what we write): libftdi's submit calls keep
  // one read in flight at a time, in a buffer of its own, and resubmit it
  // until it is full.
  UsbResult SubmitWrite(const uint8_t* data, size_t size, uint64_t* id) override {
    if (!open_) return NotOpen();
    auto pending = std::make_unique<Pending>();
    // libusb takes the buffer as writable but only reads an OUT transfer's.
    return Submit(std::move(pending), ctx_->in_ep, const_cast<uint8_t*>(data),
                  static_cast<int>(size), ctx_->usb_write_timeout, id);
  }

  UsbResult SubmitRead(uint8_t* data, size_t size, uint64_t* id) override {
    if (!open_) return NotOpen();
    auto pending = std::make_unique<Pending>();
    pending->into = data;
    pending->size = size;
    pending->raw.resize(RawReadSize(size, PacketSize()));
    uint8_t* raw = pending->raw.data();
    const int length = static_cast<int>(pending->raw.size());
    return Submit(std::move(pending), ctx_->out_ep, raw, length, ctx_->usb_read_timeout, id);
  }

  UsbResult Finish(uint64_t id) override {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return {-1, "no such transfer", 0};
    std::unique_ptr<Pending> pending = std::move(found->second);
    pending_.erase(found);
    Complete(*pending);
    libusb_transfer* transfer = pending->transfer;
    UsbResult result;
    switch (transfer->status) {
      case LIBUSB_TRANSFER_COMPLETED:
        if (pending->into == nullptr) {
          result = {transfer->actual_length, "", 0};
        } else {
          const size_t got =
              StripModemStatus(pending->raw.data(), static_cast<size_t>(transfer->actual_length),
                               PacketSize(), pending->into, pending->size);
          result = {static_cast<int>(got), "", 0};
        }
        break;
      case LIBUSB_TRANSFER_NO_DEVICE:
        result = TransferFailed(LIBUSB_ERROR_NO_DEVICE);
        break;
      case LIBUSB_TRANSFER_TIMED_OUT:
        result = TransferFailed(LIBUSB_ERROR_TIMEOUT);
        break;
      default:
        result = TransferFailed(LIBUSB_ERROR_IO);
        break;
    }
    libusb_free_transfer(transfer);
    return result;
  }

  UsbResult PurgeInput() override {
    return Call([&] { return ftdi_tciflush(ctx_); });
  }
  UsbResult PurgeOutput() override {
    return Call([&] { return ftdi_tcoflush(ctx_); });
  }

  UsbResult SetLineProperty8N1(BreakState breakState) override {
    return Call([&] {
      return ftdi_set_line_property2(ctx_, BITS_8, STOP_BIT_1, NONE,
                                     breakState == BreakState::On ? BREAK_ON : BREAK_OFF);
    });
  }

  UsbResult SetRts(bool asserted) override {
    return Call([&] { return ftdi_setrts(ctx_, asserted ? 1 : 0); });
  }
  UsbResult SetDtr(bool asserted) override {
    return Call([&] { return ftdi_setdtr(ctx_, asserted ? 1 : 0); });
  }

  UsbResult PollModemStatus(uint16_t* status) override {
    unsigned short value = 0;
    UsbResult result = Call([&] { return ftdi_poll_modem_status(ctx_, &value); });
    *status = value;
    return result;
  }

  UsbResult Close() override {
    if (!open_) return {0, "", 0};
    // A transfer in flight would outlive its buffers.
    for (auto& [id, pending] : pending_) libusb_cancel_transfer(pending->transfer);
    for (auto& [id, pending] : pending_) {
      Complete(*pending);
      libusb_free_transfer(pending->transfer);
    }
    pending_.clear();
    open_ = false;
    // Releasing the interface hands the device back to ftdi_sio.
    const int code = ftdi_usb_close(ctx_);
    return code < 0 ? Failed(code) : UsbResult{code, "", 0};
  }

 private:
  std::string ErrorText() const {
    const char* text = ctx_ != nullptr ? ftdi_get_error_string(ctx_) : nullptr;
    return text != nullptr ? text : "";
  }

  UsbResult Failed(int code) const { return {code, ErrorText(), NodeError(bus_, address_)}; }

  // ftdi_transfer_data_done passes libusb's own error up (below -1); -1 is
  // a transfer that did not complete.
  UsbResult TransferFailed(int code) const {
    UsbResult result{code,
                     code < -1 ? libusb_strerror(static_cast<libusb_error>(code))
                               : "usb transfer did not complete",
                     code < -1 ? code : NodeError(bus_, address_)};
    return result;
  }

  struct Pending {
    libusb_transfer* transfer = nullptr;
    int done = 0;
    uint8_t* into = nullptr;   // a read's caller's buffer; nullptr for a write
    size_t size = 0;
    std::vector<uint8_t> raw;  // a read's packets, status bytes and all
  };

  static void LIBUSB_CALL Done(libusb_transfer* transfer) {
    static_cast<Pending*>(transfer->user_data)->done = 1;
  }

  size_t PacketSize() const { return ctx_->max_packet_size != 0 ? ctx_->max_packet_size : 64; }

  UsbResult Submit(std::unique_ptr<Pending> pending, int endpoint, uint8_t* buffer, int length,
                   int timeoutMs, uint64_t* id) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) return {-1, "libusb_alloc_transfer failed", LIBUSB_ERROR_NO_MEM};
    libusb_fill_bulk_transfer(transfer, ctx_->usb_dev, static_cast<unsigned char>(endpoint),
                              buffer, length, &Done, pending.get(),
                              static_cast<unsigned int>(timeoutMs));
    pending->transfer = transfer;
    if (const int code = libusb_submit_transfer(transfer); code < 0) {
      libusb_free_transfer(transfer);
      return TransferFailed(code);
    }
    *id = nextId_++;
    pending_[*id] = std::move(pending);
    return {0, "", 0};
  }

  // Lets libusb run until the transfer's callback has come.
  void Complete(Pending& pending) {
    while (pending.done == 0) {
      timeval wait{1, 0};
      if (libusb_handle_events_timeout_completed(ctx_->usb_ctx, &wait, &pending.done) < 0 &&
          pending.done == 0)
        libusb_cancel_transfer(pending.transfer);
    }
  }

  static UsbResult NoContext() { return {-1, "ftdi_new() failed (libusb_init)", 0}; }
  static UsbResult NotOpen() { return {-1, "device not open", 0}; }

  template <typename F>
  UsbResult Call(F call) {
    if (!open_) return NotOpen();
    const int code = call();
    return code < 0 ? Failed(code) : UsbResult{code, "", 0};
  }

  ftdi_context* ctx_;
  bool open_ = false;
  int bus_ = 0, address_ = 0;
  std::map<uint64_t, std::unique_ptr<Pending>> pending_;
  uint64_t nextId_ = 1;
};

}  // namespace

std::unique_ptr<Usb> SystemUsb() { return std::make_unique<LibftdiContext>(); }

}  // namespace korvane::ftdi
