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
#include "sim/boards.h"
#include "sim/file_io.h"
#include "sim/file_lock.h"
#include "sim/isp_chip.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAtmega8Tag = "KORVANE ATMEGA8 1\n";  // untranslated: the file's own tag
static_assert(kChipFileBytes == kAtmega8Tag.size() + kAtmega8.flashBytes + kAtmega8.eepromBytes +
                                    3 + kAtmega8.calibrationBytes);

const Part& PartIn(const ChipState& chip) { return chip.part != nullptr ? *chip.part : kAtmega8; }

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

// `shown` stands for `real` in the texts, so that people see the name they
// gave. The system's words, when it gave any, follow in parentheses.
Result FailureResult(const fileio::Failure& failure, const std::string& real,
                     const std::string& shown) {
  const std::string file = failure.file == real ? shown : failure.file;
  const std::string& os = failure.osText;
  switch (failure.kind) {
    case fileio::Failure::None:
      return Result::Ok();
    case fileio::Failure::Missing:
      return Result::Fail(Format(Tr("%1: nicht vorhanden"), file));
    case fileio::Failure::NotRegular:
      return Result::Fail(Format(Tr("%1: keine reguläre Datei"), file));
    case fileio::Failure::Open:
      return Result::Fail(Format(Tr("%1: nicht erreichbar"), file), os);
    case fileio::Failure::Read:
      return Result::Fail(Format(Tr("%1: nicht lesbar"), file), os);
    case fileio::Failure::Create:
      return Result::Fail(Format(Tr("%1: lässt sich nicht anlegen"), file), os);
    case fileio::Failure::Write:
      return Result::Fail(Format(Tr("%1: Schreiben fehlgeschlagen"), file), os);
    case fileio::Failure::Rename:
      return Result::Fail(Format(Tr("%1: lässt sich nicht ersetzen"), file), os);
  }
  return Result::Fail(file);
}

// Follows links in the last part of the name too when the file they name
// does not exist yet, which weakly_canonical alone would leave as they are.
Result RealPath(const std::string& path, std::string* real) {
  if (path.empty()) return Result::Fail(Tr("kein Dateiname angegeben"));
  fs::path at(path);
  for (int links = 0;; ++links) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (!fs::is_symlink(status)) {
      if (ec && status.type() != fs::file_type::not_found)
        return Result::Fail(Format(Tr("%1: nicht erreichbar"), path), ec.message(), ec.value());
      break;
    }
    if (links == kMaxLinks)
      return Result::Fail(Format(Tr("%1: zu viele Verweise hintereinander"), path));
    const fs::path target = fs::read_symlink(at, ec);
    // Its text has the system's words in its own parentheses.
    if (ec) {
      return Result::Fail(Format(Tr("%1: Verweis nicht lesbar (%2)"), path, ec.message()), "",
                          ec.value());
    }
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(at, ec);
  *real = ec ? at.lexically_normal().string() : resolved.string();
  return Result::Ok();
}

Result MakeFolder(const std::string& file) {
  const fs::path folder = fs::path(file).parent_path();
  if (folder.empty()) return Result::Ok();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) return Result::Ok();
  // Its text has the system's words in its own parentheses.
  return Result::Fail(
      Format(Tr("%1: Ordner lässt sich nicht anlegen (%2)"), folder.string(), ec.message()), "",
      ec.value());
}

// st_mode, not access(): root may write anywhere, and the file still says no.
bool ReadOnly(const std::string& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  return !ec && fs::is_regular_file(status) &&
         (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A missing file is a factory-fresh chip of `part`.
Result LoadFrom(const std::string& real, const std::string& shown, const Part& part,
                ChipState* chip) {
  std::string bytes;
  // One byte more than the largest chip file is enough to tell that it is not one.
  const fileio::Failure failure = fileio::ReadRegular(real, LargestChipFileSize() + 1, &bytes);
  if (failure.kind == fileio::Failure::Missing) {
    *chip = FactoryChip(part);
    return Result::Ok();
  }
  if (!failure.ok()) return FailureResult(failure, real, shown);
  const Part* tagged = TaggedPart(bytes);
  const size_t size = ChipFileSize(tagged != nullptr ? *tagged : InstalledPart());
  if (bytes.size() > size) {
    return Result::Fail(Format(
        Tr("%1: keine Zustandsdatei des simulierten Chips (mehr als %2 Bytes)"), shown, size));
  }
  const Result parsed = ParseChipFile(bytes, chip);
  if (parsed) return parsed;
  return Result::Fail(shown + ": " + parsed.Reason(), parsed.SystemText(), parsed.OsError());
}

Result WriteTo(const std::string& real, const std::string& shown, const ChipState& chip) {
  if (ReadOnly(real)) return Result::Fail(Format(Tr("%1: schreibgeschützt"), shown));
  return FailureResult(fileio::Replace(real, ChipFileBytes(chip)), real, shown);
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

Result TakeLock(FileLock& lock, const std::string& lockPath, const std::string& shown,
                const ChipWait& wait) {
  using Clock = std::chrono::steady_clock;
  const double seconds = wait.seconds > 0 ? std::min(wait.seconds, kLongestWaitSeconds) : 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  bool told = false;
  for (;;) {
    int64_t holder = 0;
    std::string error;
    switch (lock.TryAcquire(lockPath, &holder, &error)) {
      case FileLock::Result::Taken:
        return Result::Ok();
      case FileLock::Result::Failed:
        return Result::Fail(error);
      case FileLock::Result::Busy:
        break;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Result::Fail(BusyText(shown, holder, seconds));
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

std::string ChipFileFor(const std::string& defaultPath, const std::string& device) {
  if (device == "sim") return defaultPath;
  if (!IsBoardName(device) || defaultPath.empty()) return "";
  const std::string name = device.substr(device.find(':') + 1);
  fs::path path(defaultPath);
  path.replace_filename(path.stem().string() + "-" + name + path.extension().string());
  return path.string();
}

std::string ChipFileBytes(const ChipState& chip) {
  const Part& part = PartIn(chip);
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

Result ParseChipFile(std::string_view bytes, ChipState* chip) {
  const Part* part = TaggedPart(bytes);
  const size_t size = ChipFileSize(part != nullptr ? *part : InstalledPart());
  if (bytes.size() != size) {
    return Result::Fail(Format(Tr("keine Zustandsdatei des simulierten Chips (%1 statt %2 Bytes)"),
                               bytes.size(), size));
  }
  if (part == nullptr)
    return Result::Fail(Tr("keine Zustandsdatei des simulierten Chips (Kennung fehlt)"));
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
  return Result::Ok();
}

Result LoadChipFile(const std::string& path, ChipState* chip) {
  return LoadFrom(path, path, InstalledPart(), chip);
}

Result SaveChipFile(const std::string& path, const ChipState& chip) {
  std::string real;
  if (Result found = RealPath(path, &real); !found) return found;
  if (Result made = MakeFolder(real); !made) return made;
  return WriteTo(real, path, chip);
}

Result OptionsFromEnvironment(Options* options) {
  Options parsed;
  parsed.recordEvents = false;  // nobody reads them, and the window runs for hours
  const std::string clock = FromEnv("KORVANE_SIM_CLOCK");
  if (clock != "" && clock != "virtual" && clock != "real") {
    return Result::Fail(Format(Tr("KORVANE_SIM_CLOCK=%1: erwartet virtual oder real"), clock));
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
    return Result::Fail(Format(Tr("KORVANE_SIM_FAULT=%1: erwartet %2 oder %3"), fault,
                               AllButLast(names), names.back()));
  }
  // What the other-signature fault answers: a signature no known part has.
  parsed.signature = {0x1E, 0x97, 0x02};

  const std::string part = FromEnv("KORVANE_SIM_PART");
  if (!part.empty()) {
    const Part* found = FindPartByIdOrName(part);
    if (found == nullptr) {
      std::vector<std::string_view> ids;
      for (const Part* known : AllParts()) ids.push_back(known->id);
      return Result::Fail(Format(Tr("KORVANE_SIM_PART=%1: erwartet %2 oder %3"), part,
                                 AllButLast(ids), ids.back()));
    }
    parsed.part = found;
  }

  const std::string target = FromEnv("KORVANE_SIM_TARGET");
  if (target != "" && target != "firmware" && target != "echo") {
    return Result::Fail(Format(Tr("KORVANE_SIM_TARGET=%1: erwartet firmware oder echo"), target));
  }
  parsed.target = target == "echo" ? TargetProgram::Echo : TargetProgram::Firmware;

  const std::string crystal = FromEnv("KORVANE_SIM_CRYSTAL_HZ");
  if (!crystal.empty()) {
    constexpr unsigned long kHighestHz = 20'000'000;
    const bool digits =
        std::all_of(crystal.begin(), crystal.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned long hz = digits && crystal.size() <= 9 ? std::stoul(crystal) : 0;
    if (hz < 1 || hz > kHighestHz) {
      return Result::Fail(
          Format(Tr("KORVANE_SIM_CRYSTAL_HZ=%1: erwartet eine Frequenz in Hz von 1 bis %2"),
                 crystal, kHighestHz));
    }
    parsed.externalClockHz = static_cast<uint32_t>(hz);
  }
  *options = parsed;
  return Result::Ok();
}

SharedChip::~SharedChip() { static_cast<void>(End()); }

Result SharedChip::Begin(const std::string& given, const std::string& device,
                         const ChipWait& wait) {
  static_cast<void>(End());
  firstSaveFailure_ = Result::Ok();
  const std::shared_ptr<Board> board = BoardFor(device);
  if (!board)
    return Result::Fail(Format(Tr("\"%1\" nennt keinen simulierten Chip (sim:NAME)"), device));
  std::string path = given;
  if (path.empty()) {
    std::string why;
    path = ChipFileFor(DefaultChipFile(&why), device);
    if (path.empty()) return Result::Fail(why);
  }
  std::string real;
  if (Result found = RealPath(path, &real); !found) return found;
  // Refused before anyone waits for the lock or anything is simulated.
  if (const fileio::Failure check = fileio::CheckRegular(real);
      !check.ok() && check.kind != fileio::Failure::Missing) {
    return FailureResult(check, real, path);
  }
  if (ReadOnly(real)) return Result::Fail(Format(Tr("%1: schreibgeschützt"), path));
  if (Result made = MakeFolder(real); !made) return made;
  // One command at a time on the same simulated chip, across processes.
  if (Result taken = TakeLock(lock_, real + ".lock", path, wait); !taken) return taken;
  const Part& simulated = PartOf(*board);
  ChipState chip;
  if (Result loaded = LoadFrom(real, path, simulated, &chip); !loaded) {
    lock_.Release();
    return loaded;
  }
  if (const Part& inFile = PartIn(chip); &inFile != &simulated) {
    lock_.Release();
    return Result::Fail(
        Format(Tr("%1: hält einen %2, simuliert wird ein %3 (KORVANE_SIM_PART=%4 wählt den %2)"),
               path, inFile.name, simulated.name, inFile.id));
  }
  ChipOf(*board).Memories() = chip;
  board_ = board;
  real_ = real;
  shown_ = path;
  ChipOf(*board).OnMemoryChanged([this] { Save(); });
  return Result::Ok();
}

Result SharedChip::End() {
  if (!lock_.Held()) return Result::Ok();
  ChipOf(*board_).OnMemoryChanged(nullptr);
  Save();
  lock_.Release();
  board_.reset();
  return firstSaveFailure_;
}

void SharedChip::Save() {
  const Result saved = WriteTo(real_, shown_, ChipOf(*board_).Memories());
  if (!saved && firstSaveFailure_.ok()) firstSaveFailure_ = saved;
}

}  // namespace korvane::sim
