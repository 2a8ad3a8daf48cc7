// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R cables in the port list: what a seam's List() finds, each as
// the name the ftdi backend opens ("ftdi:SERIAL"), marked as the fast way.
#pragma once

#include "ftdi/ftdi_usb.h"
#include "serial/port_list.h"

namespace korvane::ftdi {

// Adds every cable `usb` lists to the listing; a failed List adds its text as
// a note instead.
void ListFtdiCables(Usb& usb, PortListing* listing);

}  // namespace korvane::ftdi
