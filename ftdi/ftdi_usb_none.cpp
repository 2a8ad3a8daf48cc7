// SPDX-License-Identifier: GPL-3.0-or-later
// The seam where libftdi1 is not built in (a Linux build without it): every
// call fails with a text that says so, and no cable is ever listed.
#include "ftdi/ftdi_usb.h"
#include "i18n/language.h"

namespace korvane::ftdi {
namespace {

// Answers the whole Usb interface without touching hardware or keeping state. Nearly all
// operations return the one failure built in Unsupported(); Type() and Close() instead answer as
// LibftdiContext does with no device open. Transfer ids and read buffers are left unwritten, so
// callers must check the result before using them.
class NoUsb final : public Usb {
 public:
  UsbResult List(std::vector<DeviceInfo>* devices) override {
    // Emptied before failing, so entries from an earlier listing cannot be taken for present
    // devices.
    devices->clear();
    return Unsupported();
  }
  UsbResult OpenBusAddr(int, int) override { return Unsupported(); }
  ChipType Type() override { return ChipType::Unknown; }
  UsbResult SetBitmode(uint8_t, Mode) override { return Unsupported(); }
  UsbResult SetBaudrate(int) override { return Unsupported(); }
  UsbResult SetLatencyTimer(uint8_t) override { return Unsupported(); }
  UsbResult Write(const uint8_t*, size_t) override { return Unsupported(); }
  UsbResult Read(uint8_t*, size_t) override { return Unsupported(); }
  UsbResult SubmitWrite(const uint8_t*, size_t, uint64_t*) override { return Unsupported(); }
  UsbResult SubmitRead(uint8_t*, size_t, uint64_t*) override { return Unsupported(); }
  UsbResult Finish(uint64_t) override { return Unsupported(); }
  UsbResult PurgeInput() override { return Unsupported(); }
  UsbResult PurgeOutput() override { return Unsupported(); }
  UsbResult SetLineProperty8N1(BreakState) override { return Unsupported(); }
  UsbResult SetRts(bool) override { return Unsupported(); }
  UsbResult SetDtr(bool) override { return Unsupported(); }
  UsbResult PollModemStatus(uint16_t* status) override {
    *status = 0;
    return Unsupported();
  }
  // With nothing ever open, closing succeeds, so cleanup paths need no special case.
  UsbResult Close() override { return {0, "", 0}; }

 private:
  static UsbResult Unsupported() {
    // The third field, usbError, carries kNoSystemLibrary instead of a libusb error.
    return {-1, Tr("dieses Korvane ist ohne FTDI-Unterstützung gebaut"), kNoSystemLibrary};
  }
};

}  // namespace

// Defines the same function as ftdi_usb_libftdi.cpp, so a program can link only one of the two.
std::unique_ptr<Usb> SystemUsb() { return std::make_unique<NoUsb>(); }

}  // namespace korvane::ftdi
