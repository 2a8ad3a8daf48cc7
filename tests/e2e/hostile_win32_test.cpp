// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile cases of Windows: device names, which open a device wherever
// they stand in a path ("NUL", "C:\x\nul.hex"), for files. COM, AUX and
// the like are left out: under wine they lead to real serial ports.
#include <gtest/gtest.h>

#include "tests/e2e/hostile_fixture.h"

namespace korvane {
namespace {

TEST_F(Hostile, deviceNamesAreNoFilesToReadOrKeepAChipIn) {
  // Named in the refusal; "nicht öffnen" or "keine reguläre Datei" depends on
  // what the system's stat says about NUL (wine: nothing).
  ExpectNoHexFiles({{"NUL", "NUL"}, {dir_ + "\\nul.hex", "nul.hex"}});
  ExpectNoStateFiles({"NUL", dir_ + "\\NUL.bin"});
}

}  // namespace
}  // namespace korvane
