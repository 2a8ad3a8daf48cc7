// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/chip_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "i18n/language.h"
#include "sim/file_io.h"
#include "sim/file_lock.h"
#include "sim/isp_chip.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAtmega8Tag = "KORVANE ATMEGA8 1\n";  // untranslated: the file's own tag
static_assert(kChipFileBytes == kAtmega8Tag.size() + kAtmega8.flashBytes + kAtmega8.eepromBytes +
                                    3 + kAtmega8.calibrationBytes);

const Part& PartOf(const ChipState& chip) { return chip.part != nullptr ? *chip.part : kAtmega8; }

std::string Tag(const Part& part) {
  if (&part == &kAtmega8) return std::string(kAtmega8Tag);
  return "KORVANE CHIP " + std::string(part.id) + " 1\n";  // untranslated: the file's own tag
}

// The part whose tag the bytes start with; nullptr for none.
const Part* TaggedPart(std::string_view bytes) {
  for (const Part* part : AllParts())
    if (bytes.substr(0, Tag(*part).size()) == Tag(*part)) return part;
  return nullptr;
}

size_t LargestChipFileSize() {
  size_t most = 0;
  for (const Part* part : AllParts()) most = std::max(most, ChipFileSize(*part));
  return most;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// As many links in a row as Linux follows before it calls it a loop.
constexpr int kMaxLinks = 40;
constexpr auto kRetryEvery = std::chrono::milliseconds(25);
constexpr double kLongestWaitSeconds = 1e6;

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Never destroyed: a port closed while the process ends can still complete
// an instruction, and with it a save.
struct Shared {
  FileLock lock;
  std::string real;   // the file that is locked and replaced
  std::string shown;  // the name the caller gave, for messages
  std::string firstSaveError;
};

Shared& Held() {
  static Shared* shared = new Shared;
  return *shared;
}

// A file's failure with the system's words, when it gave any, or without.
std::string FileText(const char* bare, const char* withOs, const std::string& file,
                     const std::string& osText) {
  return osText.empty() ? Format(Tr(bare), file) : Format(Tr(withOs), file, osText);
}

// `shown` stands for `real` in the texts, so that people see the name they gave.
std::string FailureText(const fileio::Failure& failure, const std::string& real,
                        const std::string& shown) {
  const std::string file = failure.file == real ? shown : failure.file;
  const std::string& os = failure.osText;
  switch (failure.kind) {
    case fileio::Failure::None:
      return "";
    case fileio::Failure::Missing:
      return Format(Tr("%1: nicht vorhanden"), file);
    case fileio::Failure::NotRegular:
      return Format(Tr("%1: keine reguläre Datei"), file);
    case fileio::Failure::Open:
      return FileText(TrNoop("%1: nicht erreichbar"), TrNoop("%1: nicht erreichbar (%2)"), file,
                      os);
    case fileio::Failure::Read:
      return FileText(TrNoop("%1: nicht lesbar"), TrNoop("%1: nicht lesbar (%2)"), file, os);
    case fileio::Failure::Create:
      return FileText(TrNoop("%1: lässt sich nicht anlegen"),
                      TrNoop("%1: lässt sich nicht anlegen (%2)"), file, os);
    case fileio::Failure::Write:
      return FileText(TrNoop("%1: Schreiben fehlgeschlagen"),
                      TrNoop("%1: Schreiben fehlgeschlagen (%2)"), file, os);
    case fileio::Failure::Rename:
      return FileText(TrNoop("%1: lässt sich nicht ersetzen"),
                      TrNoop("%1: lässt sich nicht ersetzen (%2)"), file, os);
  }
  return file;
}

// Follows links in the last part of the name too when the file they name
// does not exist yet, which weakly_canonical alone would leave as they are.
bool RealPath(const std::string& path, std::string* real, std::string* error) {
  if (path.empty()) {
    *error = Tr("kein Dateiname angegeben");
    return false;
  }
  fs::path at(path);
  for (int links = 0;; ++links) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (!fs::is_symlink(status)) {
      if (ec && status.type() != fs::file_type::not_found) {
        *error = Format(Tr("%1: nicht erreichbar (%2)"), path, ec.message());
        return false;
      }
      break;
    }
    if (links == kMaxLinks) {
      *error = Format(Tr("%1: zu viele Verweise hintereinander"), path);
      return false;
    }
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) {
      *error = Format(Tr("%1: Verweis nicht lesbar (%2)"), path, ec.message());
      return false;
    }
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(at, ec);
  *real = ec ? at.lexically_normal().string() : resolved.string();
  return true;
}

bool MakeFolder(const std::string& file, std::string* error) {
  const fs::path folder = fs::path(file).parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) return true;
  *error = Format(Tr("%1: Ordner lässt sich nicht anlegen (%2)"), folder.string(), ec.message());
  return false;
}

// st_mode, not access(): root may write anywhere, and the file still says no.
bool ReadOnly(const std::string& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  return !ec && fs::is_regular_file(status) &&
         (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool LoadFrom(const std::string& real, const std::string& shown, ChipState* chip,
              std::string* error) {
  std::string bytes;
  // One byte more than the largest chip file is enough to tell that it is not one.
  const fileio::Failure failure = fileio::ReadRegular(real, LargestChipFileSize() + 1, &bytes);
  if (failure.kind == fileio::Failure::Missing) {
    *chip = FactoryChip(InstalledPart());
    return true;
  }
  if (!failure.ok()) {
    *error = FailureText(failure, real, shown);
    return false;
  }
  const Part* tagged = TaggedPart(bytes);
  const size_t size = ChipFileSize(tagged != nullptr ? *tagged : InstalledPart());
  if (bytes.size() > size) {
    *error = Format(Tr("%1: keine Zustandsdatei des simulierten Chips (mehr als %2 Bytes)"), shown,
                    size);
    return false;
  }
  std::string why;
  if (ParseChipFile(bytes, chip, &why)) return true;
  *error = shown + ": " + why;
  return false;
}

bool WriteTo(const std::string& real, const std::string& shown, const ChipState& chip,
             std::string* error) {
  if (ReadOnly(real)) {
    *error = Format(Tr("%1: schreibgeschützt"), shown);
    return false;
  }
  const fileio::Failure failure = fileio::Replace(real, ChipFileBytes(chip));
  if (failure.ok()) return true;
  *error = FailureText(failure, real, shown);
  return false;
}

void SaveHeldChip() {
  Shared& held = Held();
  std::string error;
  if (!WriteTo(held.real, held.shown, Chip(), &error) && held.firstSaveError.empty()) {
    held.firstSaveError = error;
  }
}

// With the decimal mark of the language the text is in.
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  std::string result = text;
  if (CurrentLanguage() == Language::German) std::replace(result.begin(), result.end(), '.', ',');
  return result;
}

// Who holds the lock, known or not, and whether anyone waited for it.
std::string BusyText(const std::string& shown, int64_t holder, double seconds) {
  const std::string waited = SecondsText(seconds);
  if (holder > 0 && seconds > 0)
    return Format(Tr("%1: von Prozess %2 belegt, nach %3 s aufgegeben"), shown, holder, waited);
  if (holder > 0) return Format(Tr("%1: von Prozess %2 belegt"), shown, holder);
  if (seconds > 0)
    return Format(Tr("%1: von einem anderen Prozess belegt, nach %2 s aufgegeben"), shown, waited);
  return Format(Tr("%1: von einem anderen Prozess belegt"), shown);
}

std::string WaitingText(int64_t holder, double seconds) {
  if (holder > 0)
    return Format(Tr("Der simulierte Chip wird von Prozess %1 benutzt; warte bis zu %2 s …"),
                  holder, SecondsText(seconds));
  return Format(
      Tr("Der simulierte Chip wird von einem anderen Prozess benutzt; warte bis zu %1 s …"),
      SecondsText(seconds));
}

bool TakeLock(const std::string& lockPath, const std::string& shown, const ChipWait& wait,
              std::string* error) {
  using Clock = std::chrono::steady_clock;
  const double seconds = wait.seconds > 0 ? std::min(wait.seconds, kLongestWaitSeconds) : 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  bool told = false;
  for (;;) {
    int64_t holder = 0;
    switch (Held().lock.TryAcquire(lockPath, &holder, error)) {
      case FileLock::Result::Taken:
        return true;
      case FileLock::Result::Failed:
        return false;
      case FileLock::Result::Busy:
        break;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      *error = BusyText(shown, holder, seconds);
      return false;
    }
    if (!told && wait.waiting) {
      wait.waiting(WaitingText(holder, seconds));
    }
    told = true;
    if (wait.poll) wait.poll();
    // A sleep may end early (Windows counts in coarser ticks than this
    // clock): sleeping on until the next try is due keeps it to one a 25 ms.
    const Clock::time_point next = std::min<Clock::time_point>(now + kRetryEvery, deadline);
    for (Clock::time_point at = Clock::now(); at < next; at = Clock::now())
      std::this_thread::sleep_for(next - at);
  }
}

// "a, b, c" of a list whose last name the sentence joins on with its own word.
std::string AllButLast(const std::vector<std::string_view>& names) {
  std::string text;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

struct FaultName {
  const char* name;
  Fault fault;
};

constexpr FaultName kFaultNames[] = {
    {"unplugged", Fault::Unplugged},
    {"nosupply", Fault::NoSupply},
    {"failing-writes", Fault::FailingPageWrites},
    {"failing-erase", Fault::FailingChipErase},
    {"other-signature", Fault::OtherSignature},
    {"miso-high", Fault::MisoStuckHigh},
    {"miso-low", Fault::MisoStuckLow},
    {"weak-byte", Fault::WeakFlashByte},
    {"pulled-mid-page", Fault::PulledMidPage},
    {"stays-busy", Fault::StaysBusy},
    {"weak-eeprom-byte", Fault::WeakEepromByte},
    {"failing-lock", Fault::FailingLockWrites},
    {"flipped-fuse-bit", Fault::FlippedFuseBit},
};

}  // namespace

std::string DefaultChipFile(std::string* error) {
  if (std::string path = FromEnv("KORVANE_SIM_STATE"); !path.empty()) return path;
  std::string why;
  std::string path = UserChipFile(&why);
  if (path.empty() && error != nullptr) *error = why;
  return path;
}

size_t ChipFileSize(const Part& part) {
  return Tag(part).size() + part.flashBytes + part.eepromBytes + 3 +
         (part.extended.present ? 1 : 0) + part.calibrationBytes;
}

std::string ChipFileName(const Part& part) { return "sim-" + Lower(part.name) + ".bin"; }

std::string ChipFileBytes(const ChipState& chip) {
  const Part& part = PartOf(chip);
  std::string bytes = Tag(part);
  bytes.reserve(ChipFileSize(part));
  const auto put = [&bytes](const auto& array, size_t count) {
    bytes.append(reinterpret_cast<const char*>(array.data()), count);
  };
  put(chip.flash, part.flashBytes);
  put(chip.eeprom, part.eepromBytes);
  bytes.push_back(static_cast<char>(chip.fuseLow));
  bytes.push_back(static_cast<char>(chip.fuseHigh));
  if (part.extended.present) bytes.push_back(static_cast<char>(chip.fuseExtended));
  bytes.push_back(static_cast<char>(chip.lockBits));
  put(chip.calibration, part.calibrationBytes);
  return bytes;
}

bool ParseChipFile(std::string_view bytes, ChipState* chip, std::string* error) {
  const Part* part = TaggedPart(bytes);
  const size_t size = ChipFileSize(part != nullptr ? *part : InstalledPart());
  if (bytes.size() != size) {
    *error = Format(Tr("keine Zustandsdatei des simulierten Chips (%1 statt %2 Bytes)"),
                    bytes.size(), size);
    return false;
  }
  if (part == nullptr) {
    *error = Tr("keine Zustandsdatei des simulierten Chips (Kennung fehlt)");
    return false;
  }
  // What the file does not hold stays as on a chip fresh from the factory.
  ChipState parsed = FactoryChip(*part);
  const char* at = bytes.data() + Tag(*part).size();
  const auto take = [&at](auto& array, size_t count) {
    std::memcpy(array.data(), at, count);
    at += count;
  };
  take(parsed.flash, part->flashBytes);
  take(parsed.eeprom, part->eepromBytes);
  parsed.fuseLow = static_cast<uint8_t>(*at++);
  parsed.fuseHigh = static_cast<uint8_t>(*at++);
  if (part->extended.present) parsed.fuseExtended = static_cast<uint8_t>(*at++);
  parsed.lockBits = static_cast<uint8_t>(*at++);
  take(parsed.calibration, part->calibrationBytes);
  *chip = parsed;
  return true;
}

bool LoadChipFile(const std::string& path, ChipState* chip, std::string* error) {
  return LoadFrom(path, path, chip, error);
}

bool SaveChipFile(const std::string& path, const ChipState& chip, std::string* error) {
  std::string real;
  if (!RealPath(path, &real, error) || !MakeFolder(real, error)) return false;
  return WriteTo(real, path, chip, error);
}

bool OptionsFromEnvironment(Options* options, std::string* error) {
  Options parsed;
  parsed.recordEvents = false;  // nobody reads them, and the window runs for hours
  const std::string clock = FromEnv("KORVANE_SIM_CLOCK");
  if (clock != "" && clock != "virtual" && clock != "real") {
    *error = Format(Tr("KORVANE_SIM_CLOCK=%1: erwartet virtual oder real"), clock);
    return false;
  }
  parsed.virtualClock = clock == "virtual";

  const std::string fault = FromEnv("KORVANE_SIM_FAULT");
  const auto known = std::find_if(std::begin(kFaultNames), std::end(kFaultNames),
                                  [&fault](const FaultName& f) { return fault == f.name; });
  if (known != std::end(kFaultNames)) {
    parsed.fault = known->fault;
  } else if (!fault.empty()) {
    std::vector<std::string_view> names;
    for (const FaultName& f : kFaultNames) names.push_back(f.name);
    *error = Format(Tr("KORVANE_SIM_FAULT=%1: erwartet %2 oder %3"), fault, AllButLast(names),
                    names.back());
    return false;
  }
  // What the other-signature fault answers: a signature no known part has.
  parsed.signature = {0x1E, 0x97, 0x02};

  const std::string part = FromEnv("KORVANE_SIM_PART");
  if (!part.empty()) {
    const Part* found = FindPartByIdOrName(part);
    if (found == nullptr) {
      std::vector<std::string_view> ids;
      for (const Part* known : AllParts()) ids.push_back(known->id);
      *error =
          Format(Tr("KORVANE_SIM_PART=%1: erwartet %2 oder %3"), part, AllButLast(ids), ids.back());
      return false;
    }
    parsed.part = found;
  }

  const std::string target = FromEnv("KORVANE_SIM_TARGET");
  if (target != "" && target != "firmware" && target != "echo") {
    *error = Format(Tr("KORVANE_SIM_TARGET=%1: erwartet firmware oder echo"), target);
    return false;
  }
  parsed.target = target == "echo" ? TargetProgram::Echo : TargetProgram::Firmware;

  const std::string crystal = FromEnv("KORVANE_SIM_CRYSTAL_HZ");
  if (!crystal.empty()) {
    constexpr unsigned long kHighestHz = 20'000'000;
    const bool digits =
        std::all_of(crystal.begin(), crystal.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned long hz = digits && crystal.size() <= 9 ? std::stoul(crystal) : 0;
    if (hz < 1 || hz > kHighestHz) {
      *error = Format(Tr("KORVANE_SIM_CRYSTAL_HZ=%1: erwartet eine Frequenz in Hz von 1 bis %2"),
                      crystal, kHighestHz);
      return false;
    }
    parsed.externalClockHz = static_cast<uint32_t>(hz);
  }
  *options = parsed;
  return true;
}

bool BeginSharedChip(const std::string& given, std::string* error, const ChipWait& wait) {
  EndSharedChip(error);
  error->clear();
  Shared& held = Held();
  held.firstSaveError.clear();
  const std::string path = given.empty() ? DefaultChipFile(error) : given;
  if (path.empty()) return false;
  std::string real;
  if (!RealPath(path, &real, error)) return false;
  // Refused before anyone waits for the lock or anything is simulated.
  if (const fileio::Failure check = fileio::CheckRegular(real);
      !check.ok() && check.kind != fileio::Failure::Missing) {
    *error = FailureText(check, real, path);
    return false;
  }
  if (ReadOnly(real)) {
    *error = Format(Tr("%1: schreibgeschützt"), path);
    return false;
  }
  if (!MakeFolder(real, error)) return false;
  // One command at a time on the same simulated chip, across processes.
  if (!TakeLock(real + ".lock", path, wait, error)) return false;
  ChipState chip;
  if (!LoadFrom(real, path, &chip, error)) {
    held.lock.Release();
    return false;
  }
  if (const Part& installed = InstalledPart(); &PartOf(chip) != &installed) {
    const Part& inFile = PartOf(chip);
    *error =
        Format(Tr("%1: hält einen %2, simuliert wird ein %3 (KORVANE_SIM_PART=%4 wählt den %2)"),
               path, inFile.name, installed.name, inFile.id);
    held.lock.Release();
    return false;
  }
  Chip() = chip;
  held.real = real;
  held.shown = path;
  ProcessChip().OnMemoryChanged(SaveHeldChip);
  return true;
}

bool EndSharedChip(std::string* error) {
  Shared& held = Held();
  if (!held.lock.Held()) return true;
  ProcessChip().OnMemoryChanged(nullptr);
  SaveHeldChip();
  held.lock.Release();
  if (held.firstSaveError.empty()) return true;
  *error = held.firstSaveError;
  return false;
}

std::string SharedChipSaveError() { return Held().firstSaveError; }

}  // namespace korvane::sim
