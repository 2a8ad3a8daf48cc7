#include "sim/chip_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "sim/file_lock.h"

namespace korvane::sim {
namespace {

constexpr char kMagic[] = "KORVANE ATMEGA8 1\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

FileLock sharedLock;
std::string sharedPath;

}  // namespace

std::string DefaultChipFile() {
  if (std::string path = FromEnv("KORVANE_SIM_STATE"); !path.empty()) return path;
  std::string base = FromEnv("XDG_STATE_HOME");
  if (base.empty()) {
    const std::string home = FromEnv("HOME");
    base = (home.empty() ? std::string(".") : home) + "/.local/state";
  }
  return base + "/korvane/sim-atmega8.bin";
}

bool LoadChipFile(const std::string& path, ChipState* chip, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) {
      *chip = FactoryChip();
      return true;
    }
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
  const size_t expected = kMagicSize + chip->flash.size() + chip->eeprom.size() + 3 +
                          chip->calibration.size();
  if (data.size() != expected || std::memcmp(data.data(), kMagic, kMagicSize) != 0) {
    *error = path + ": keine Zustandsdatei des simulierten Chips";
    return false;
  }
  const char* at = data.data() + kMagicSize;
  auto take = [&at](auto& array) {
    std::memcpy(array.data(), at, array.size());
    at += array.size();
  };
  take(chip->flash);
  take(chip->eeprom);
  chip->fuseLow = static_cast<uint8_t>(*at++);
  chip->fuseHigh = static_cast<uint8_t>(*at++);
  chip->lockBits = static_cast<uint8_t>(*at++);
  take(chip->calibration);
  return true;
}

bool SaveChipFile(const std::string& path, const ChipState& chip, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(kMagic, kMagicSize);
    auto put = [&out](const auto& array) {
      out.write(reinterpret_cast<const char*>(array.data()), static_cast<long>(array.size()));
    };
    put(chip.flash);
    put(chip.eeprom);
    const char tail[3] = {static_cast<char>(chip.fuseLow), static_cast<char>(chip.fuseHigh),
                          static_cast<char>(chip.lockBits)};
    out.write(tail, 3);
    put(chip.calibration);
    out.flush();
    if (!out) {
      *error = temp + ": " + std::strerror(errno);
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    *error = path + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

Options OptionsFromEnvironment() {
  Options options;
  options.virtualClock = FromEnv("KORVANE_SIM_CLOCK") == "virtual";
  const std::string fault = FromEnv("KORVANE_SIM_FAULT");
  if (fault == "unplugged") options.fault = Fault::Unplugged;
  if (fault == "nosupply") options.fault = Fault::NoSupply;
  if (fault == "failing-writes") options.fault = Fault::FailingPageWrites;
  if (fault == "other-signature") options.fault = Fault::OtherSignature;
  if (fault == "failing-erase") options.fault = Fault::FailingChipErase;
  options.signature = {0x1E, 0x95, 0x0F};  // what the other-signature fault answers
  return options;
}

bool BeginSharedChip(const std::string& path, std::string* error) {
  EndSharedChip(error);
  error->clear();
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // One command at a time on the same simulated chip, across processes.
  if (!sharedLock.Acquire(path + ".lock", error)) return false;
  ChipState chip;
  if (!LoadChipFile(path, &chip, error)) {
    sharedLock.Release();
    return false;
  }
  Chip() = chip;
  sharedPath = path;
  return true;
}

bool EndSharedChip(std::string* error) {
  if (!sharedLock.Held()) return true;
  const bool saved = SaveChipFile(sharedPath, Chip(), error);
  sharedLock.Release();
  return saved;
}

}  // namespace korvane::sim
