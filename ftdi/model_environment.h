// SPDX-License-Identifier: GPL-3.0-or-later
// The front ends' switch for running whole commands on our FT232R model
// instead of a real cable (tests and CI, or a try without hardware): the
// environment says whether, and which devices and cable the model plays.
#pragma once

#include <string>

#include "ftdi/ft232r_model.h"
#include "i18n/result.h"

namespace korvane::ftdi {

// KORVANE_FTDI_MODEL=1: "ftdi…" names open the model on the simulated
// chip; unset, empty or 0: the real library.
// KORVANE_FTDI_MODEL_DEVICES: one (default, serial KV000001 on bus 1,
// address 7), none, two (KV000001 and KV000002 at 1:8), not-r (an FT232BM),
// no-permission (its device node is not ours), busy (another program holds it).
// KORVANE_FTDI_MODEL_CABLE: rs232 (default) or ttl, optionally followed by
// ",pulled:N" (the cable comes out after N bit-bang samples).
struct ModelSwitch {
  bool on = false;
  ModelOptions options;
};

// Fills *model; the accepted values (in the current language) when a
// variable holds anything else, and *model then has the default devices and
// cable, and is on when KORVANE_FTDI_MODEL=1 (so that a misspelt fault never
// reaches a real cable).
Result ModelFromEnvironment(ModelSwitch* model);

// Whether a port name is one of the FTDI family's ("ftdi", "ftdi:…", "ftdi,…").
bool IsFtdiName(const std::string& name);

}  // namespace korvane::ftdi
