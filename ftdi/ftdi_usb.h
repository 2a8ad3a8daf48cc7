// SPDX-License-Identifier: GPL-3.0-or-later
// The seam below the FTDI backend: the few library calls it needs, one
// method per call, so that the backend runs unchanged on the system's library
// (libftdi1 on Linux: ftdi_usb_libftdi.cpp; FTDI's D2XX on Windows:
// ftdi_usb_d2xx.cpp) and on our model of the FT232R (ft232r_model.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane::ftdi {

// The outcome of one call: libftdi's return code (negative = failed), the
// library's own text for a failure, and the libusb error behind it when
// there is one (LIBUSB_ERROR_ACCESS and the like, 0 otherwise).
// UsbResult::usbError of a failure that is no device's: the system's library
// itself is missing or incomplete (or not built in), and `text` is the whole
// sentence to tell the user, what to install included.
inline constexpr int kNoSystemLibrary = -1000;

struct UsbResult {
  int code = 0;
  std::string text;
  int usbError = 0;
  bool Ok() const { return code >= 0; }
};

// The chip generations libftdi tells apart; 0403:6001 is shared by the
// AM, BM and R chips (and FT245 parts), and only the R has sync bit-bang
// on the modem lines.
enum class ChipType { Am, Bm, Ft2232c, R, Ft2232h, Ft4232h, Ft232h, Ft230x, Unknown };

// One attached device with the FT232R's vendor and product ids.
struct DeviceInfo {
  int bus = 0;
  int address = 0;
  std::string serial;       // "" when it has none or it cannot be read
  std::string description;  // the product string, e.g. "FT232R USB UART"
  // The strings could not be read for want of permission (the device node
  // /dev/bus/usb/BBB/DDD is not the user's); such a device can still be
  // named by bus and address.
  bool noPermission = false;
  // The COM port the system's serial driver gives the same cable (Windows:
  // COM<n>), 0 when it has none or it cannot be told.
  int comPort = 0;
  // Another program holds the cable (its COM port is open): it can be listed
  // but not opened.
  bool inUse = false;
};

enum class Mode { Uart, SyncBitbang };

enum class BreakState { Off, On };

class Usb {
 public:
  virtual ~Usb() = default;

  // Every device with vendor 0x0403 and product 0x6001.
  virtual UsbResult List(std::vector<DeviceInfo>* devices) = 0;
  // Opens one of them. The kernel's serial driver is detached while it is
  // open and reattached by Close.
  virtual UsbResult OpenBusAddr(int bus, int address) = 0;
  virtual ChipType Type() = 0;
  // The outputs are the bits set in `outputMask`; Uart returns the chip to
  // its serial function.
  virtual UsbResult SetBitmode(uint8_t outputMask, Mode mode) = 0;
  // The argument as libftdi takes it; what it does to the bit-bang clock is
  // measured, not assumed.
  virtual UsbResult SetBaudrate(int baud) = 0;
  virtual UsbResult SetLatencyTimer(uint8_t ms) = 0;
  // One USB bulk transfer each way, waited for. Write returns how many bytes
  // went out (libftdi's code), Read how many came in (0 when none have
  // arrived).
  virtual UsbResult Write(const uint8_t* data, size_t size) = 0;
  virtual UsbResult Read(uint8_t* data, size_t size) = 0;
  // Bulk transfers in flight, for sync bit-bang: each Submit starts one and
  // returns at once with its id; Finish waits for it and returns how many
  // bytes it moved. Transfers of one direction reach the chip in the order
  // they were submitted; several may be in flight each way. A read asks for
  // as many 64-byte packets as carry `size` bytes and returns the bytes that
  // came, the two modem-status bytes of each packet left out: fewer than
  // `size` when the chip had clocked no more by the transfer's end. The
  // buffers belong to the caller and stay untouched until Finish; every
  // submitted transfer is finished exactly once, failures included.
  virtual UsbResult SubmitWrite(const uint8_t* data, size_t size, uint64_t* id) = 0;
  virtual UsbResult SubmitRead(uint8_t* data, size_t size, uint64_t* id) = 0;
  virtual UsbResult Finish(uint64_t id) = 0;
  virtual UsbResult PurgeInput() = 0;   // ftdi_tciflush
  virtual UsbResult PurgeOutput() = 0;  // ftdi_tcoflush
  // The serial function's settings and lines (8N1 always).
  virtual UsbResult SetLineProperty8N1(BreakState breakState) = 0;
  virtual UsbResult SetRts(bool asserted) = 0;
  virtual UsbResult SetDtr(bool asserted) = 0;
  // The two status bytes of ftdi_poll_modem_status: bit 4 CTS, 5 DSR, 6 RI,
  // 7 DCD in the low byte; receive errors in the high byte.
  virtual UsbResult PollModemStatus(uint16_t* status) = 0;
  virtual UsbResult Close() = 0;
};

// The system's library: libftdi1 on Linux, D2XX (ftd2xx.dll, loaded when
// first needed) on Windows. On a build without either every call fails with a
// text that says so.
std::unique_ptr<Usb> SystemUsb();

}  // namespace korvane::ftdi
