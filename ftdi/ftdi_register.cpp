// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftdi/ftdi_list.h"
#include "ftdi/ftdi_port.h"
#include "serial/port_list.h"
#include "serial/serial.h"

namespace korvane::ftdi {

// Kept apart from ftdi_port.cpp so that tests over the model link without
// the real library. The port list's cables come from the same library.
void RegisterFtdiBackend() {
  PortRegisterBackendFamily(
      "ftdi", [texts = FtdiStatusTexts()](const std::string& device, platform::Status* status,
                                          std::string* why) {
        return OpenFtdiPort(device, SystemUsb(), texts, status, why);
      });
  PortRegisterLister("ftdi", [](PortListing* listing) { ListFtdiCables(*SystemUsb(), listing); });
}

}  // namespace korvane::ftdi
