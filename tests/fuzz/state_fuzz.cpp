// SPDX-License-Identifier: GPL-3.0-or-later
// The two small files Korvane reads besides HEX files, on arbitrary bytes:
// the simulated chip's state file and the window's settings file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings_file.h"
#include "sim/chip_file.h"
#include "sim/sim.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "state_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sim = korvane::sim;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A chip file of any part is taken whole or not at all, and says all its chip holds.
  sim::ChipState chip = sim::FactoryChip();
  const std::string before = sim::ChipFileBytes(chip);
  if (const korvane::Result parsed = sim::ParseChipFile(bytes, &chip); parsed) {
    if (sim::ChipFileBytes(chip) != bytes) Fail("chip file accepted, but written back otherwise");
    // What the part does not have stays erased, or two chips that differ
    // only there would be written to the same file.
    const korvane::Part& part = *chip.part;
    const auto erased = [](const auto& memory, size_t from) {
      for (size_t i = from; i < memory.size(); ++i)
        if (memory[i] != 0xFF) return false;
      return true;
    };
    if (!erased(chip.flash, part.flashBytes) || !erased(chip.eeprom, part.eepromBytes) ||
        !erased(chip.calibration, part.calibrationBytes) ||
        (!part.extended.present && chip.fuseExtended != 0xFF))
      Fail("chip file accepted, with memories beyond its part's");
  } else {
    if (parsed.Reason().empty()) Fail("chip file refused without a reason");
    if (sim::ChipFileBytes(chip) != before) Fail("chip file refused, but the chip changed");
  }

  const int port = korvane::SettingsPortFromText(bytes);
  if (port < 0 || port > 9) Fail("settings port outside 0..9");
  for (const char c : korvane::SettingsPortNameFromText(bytes))
    if (static_cast<unsigned char>(c) < 0x20) Fail("settings port name with a control character");
  return 0;
}
