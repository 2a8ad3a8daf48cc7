// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftdi/model_environment.h"

#include <cstdlib>

#include "i18n/language.h"

namespace korvane::ftdi {
namespace {

// Turns three environment variables into a ModelSwitch and recognises ftdi port names.
// ModelFromEnvironment reads the on/off switch, then the device list, then the cable, and stops at
// the first value it cannot parse. An unset variable reads as empty, which each parser accepts as
// its default.
std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A sample count written plainly: digits only, no sign, no overflow.
bool ParseCount(const std::string& text, int64_t* count) {
  // Twelve digits reach at most 999999999999, well inside int64_t, so the loop needs no overflow
  // check. Leading zeros count towards the twelve.
  if (text.empty() || text.size() > 12) return false;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *count = value;
  return true;
}

bool ParseDevices(const std::string& text, ModelOptions* options) {
  ModelDevice first;
  if (text.empty() || text == "one") {
    options->devices = {first};
  } else if (text == "none") {
    options->devices.clear();
  } else if (text == "two") {
    ModelDevice second;
    second.serial = "KV000002";
    second.address = 8;
    options->devices = {first, second};
  } else if (text == "not-r") {
    first.type = ChipType::Bm;
    options->devices = {first};
  } else if (text == "no-permission") {
    first.noPermission = true;
    options->devices = {first};
  } else if (text == "busy") {
    first.inUse = true;
    options->devices = {first};
  } else {
    return false;
  }
  return true;
}

// Splits at the first comma: "ttl,pulled:4800" sets ttlCable and a pullAfterSamples of 4800.
// Without a comma, substr takes the whole text. ",pulled:4800" is accepted with the default cable,
// while "ttl," fails for lack of the prefix.
bool ParseCable(const std::string& text, ModelOptions* options) {
  const size_t comma = text.find(',');
  const std::string kind = text.substr(0, comma);
  if (kind == "ttl") {
    options->ttlCable = true;
  } else if (kind != "" && kind != "rs232") {
    return false;
  }
  if (comma == std::string::npos) return true;
  const std::string pulled = text.substr(comma + 1);
  constexpr const char* kPulled = "pulled:";
  return pulled.rfind(kPulled, 0) == 0 &&
         ParseCount(pulled.substr(std::string(kPulled).size()), &options->pullAfterSamples);
}

}  // namespace

// Options are gathered in a local and copied out only on success. After a failure *model holds
// default options, but its on flag still tells whether "1" was given. Devices and cable are
// checked even when the model is off.
Result ModelFromEnvironment(ModelSwitch* model) {
  ModelSwitch parsed;
  const std::string on = FromEnv("KORVANE_FTDI_MODEL");
  *model = ModelSwitch{};
  model->on = on == "1";
  if (on != "" && on != "0" && on != "1")
    return Result::Fail(Format(Tr("KORVANE_FTDI_MODEL=%1: erwartet 1 oder 0"), on));
  parsed.on = model->on;
  const std::string devices = FromEnv("KORVANE_FTDI_MODEL_DEVICES");
  if (!ParseDevices(devices, &parsed.options)) {
    return Result::Fail(Format(Tr("KORVANE_FTDI_MODEL_DEVICES=%1: erwartet one, none, two, not-r, "
                                  "no-permission oder busy"),
                               devices));
  }
  const std::string cable = FromEnv("KORVANE_FTDI_MODEL_CABLE");
  if (!ParseCable(cable, &parsed.options)) {
    return Result::Fail(Format(Tr("KORVANE_FTDI_MODEL_CABLE=%1: erwartet rs232 oder ttl, danach "
                                  "wahlweise ,pulled:N (N Abtastungen)"),
                               cable));
  }
  *model = parsed;
  return Result::Ok();
}

bool IsFtdiName(const std::string& name) {
  // Accepts "ftdi", "ftdi:x" and "ftdi,x" but not "ftdi0". The size test comes first, so name[4]
  // is read only when a fifth character exists.
  return name.rfind("ftdi", 0) == 0 && (name.size() == 4 || name[4] == ':' || name[4] == ',');
}

}  // namespace korvane::ftdi
