// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli: the window's programming commands from a shell. Same core
// procedures in the same order as the window; German messages; exit status
// says what happened.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "ftdi/ftdi_port.h"
#include "ftdi/model_environment.h"
#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_part.h"
#include "isp/chip_reader.h"
#include "isp/eeprom.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/lock_writer.h"
#include "isp/messages.h"
#include "parts/parts.h"
#include "serial/serial.h"
#include "sim/chip_file.h"
#include "sim/sim.h"

namespace korvane::cli {
namespace {

constexpr const char* kVersion = "0.1.0";

enum Exit {
  kExitOk = 0,
  kExitUsage = 2,
  kExitFile = 3,
  kExitPort = 4,
  kExitNoAnswer = 5,
  kExitVerify = 6,
  kExitOutput = 7,
  kExitWrongChip = 8,
  kExitLocked = 9,
};

struct Args {
  std::string command;
  std::vector<std::string> operands;
  std::string port = "sim";
  std::string device;  // what the port stands for: a path, "sim" or "ftdi…"
  std::string simState;
  const Part* part = nullptr;  // --part; nullptr for auto
  bool fast = false;
  FuseValues fuses;  // fuses write
  bool force = false, dryRun = false;
  // How long to wait for the simulated chip while another process uses it.
  double waitSeconds = 5;
  uint32_t baud = 9600;              // terminal
  std::optional<double> forSeconds;  // terminal: ends by itself after this long
  sim::Options simOptions;           // when device is "sim", or the FTDI model
  ftdi::ModelSwitch ftdiModel;       // when device is "ftdi…"

  // The chip behind the port is the simulated one: directly, or through our
  // model of an FT232R cable.
  bool Simulated() const { return device == "sim" || (ftdi::IsFtdiName(device) && ftdiModel.on); }

  // The subcommand of eeprom, fuses and lock.
  std::string Action() const { return operands.empty() ? "" : operands[0]; }
  bool Is(const char* name, const char* action) const {
    return command == name && Action() == action;
  }
};

// Seconds as the user writes them: a plain number from 0 to an hour.
std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(value >= 0.0 && value <= 3600.0)) return std::nullopt;
  return value;
}

// Baud rates as the terminal takes them: digits only, within what UARTs do.
constexpr uint32_t kLeastBaud = 50, kMostBaud = 4000000;
std::optional<uint32_t> ParseBaud(const std::string& text) {
  if (text.empty() || text.size() > 7 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const unsigned long value = std::stoul(text);
  if (value < kLeastBaud || value > kMostBaud) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// A fuse or lock byte as the data sheets write it: exactly two hex digits.
// Anything looser ("A", "0xA4", "164") is more likely a slip than a value.
std::optional<uint8_t> ParseByte(const std::string& text) {
  if (text.size() != 2 || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
      !std::isxdigit(static_cast<unsigned char>(text[1])))
    return std::nullopt;
  return HexPairToByte(text);
}

// The device a --port value stands for, or "" when it names none.
std::string DeviceForPort(const std::string& port) {
  if (port == "sim" || ftdi::IsFtdiName(port) || port.find('/') != std::string::npos) return port;
  if (PortComNumber(port) > 0) return PortDeviceFor(port);
  return "";
}

void Error(const std::string& text) { WriteText(stderr, "korvane-cli: " + text + "\n"); }

// What a command did, for stdout. It is held back until the simulated chip's
// state is safe, so that "done" is never printed for what the next command
// will not see.
std::string doneText;

void Done(const std::string& line) { doneText += line + "\n"; }

// Which command (and subcommand) an option belongs to; it is refused with any other.
struct OptionScope {
  const char* option;
  const char* command;
  const char* action;  // nullptr: any
  const char* where;   // for the message
};
constexpr OptionScope kScopedOptions[] = {
    {"--fast", "flash", nullptr, "flash"},        {"--low", "fuses", "write", "fuses write"},
    {"--high", "fuses", "write", "fuses write"},  {"--ext", "fuses", "write", "fuses write"},
    {"--force", "fuses", "write", "fuses write"}, {"--dry-run", "fuses", "write", "fuses write"},
    {"--baud", "terminal", nullptr, "terminal"},  {"--for", "terminal", nullptr, "terminal"},
};

// The operands each command takes after its name.
struct CommandForm {
  const char* command;
  const char* action;  // nullptr: the command takes no subcommand
  size_t operands;     // including the subcommand
  const char* usage;   // for the message
};
constexpr CommandForm kForms[] = {
    {"flash", nullptr, 1, "flash DATEI.hex"},
    {"read", nullptr, 1, "read AUS.hex"},
    {"signature", nullptr, 0, "signature"},
    {"fuses", "crystal", 1, "fuses crystal"},
    {"fuses", "internal8", 1, "fuses internal8"},
    {"fuses", "write", 1, "fuses write --low XX [--high XX] [--ext XX]"},
    {"eeprom", "write", 2, "eeprom write DATEI"},
    {"eeprom", "read", 2, "eeprom read AUS.hex"},
    {"lock", "read", 1, "lock read"},
    {"lock", "write", 2, "lock write XX"},
    {"terminal", nullptr, 0, "terminal [--baud N] [--for SEKUNDEN]"},
};

std::string PartIds() {
  std::string ids = "auto";
  const auto parts = AllParts();
  for (size_t i = 0; i < parts.size(); ++i)
    ids += std::string(i + 1 == parts.size() ? " oder " : ", ") + std::string(parts[i]->id);
  return ids;
}

// The usages of one command, for the message when its operands are wrong.
std::string UsagesOf(const std::string& command) {
  std::string text;
  for (const CommandForm& form : kForms)
    if (command == form.command) text += std::string(text.empty() ? "" : " | ") + form.usage;
  return text;
}

bool ParseCommand(const Args& args) {
  bool known = false;
  for (const CommandForm& form : kForms) {
    if (args.command != form.command) continue;
    known = true;
    if ((form.action == nullptr || args.Action() == form.action) &&
        args.operands.size() == form.operands)
      return true;
  }
  const std::string& command = args.command;
  if (!known) {
    Error("unbekannter Befehl " + command + " (--help zeigt alle)");
  } else if (command == "flash" || command == "read") {
    Error(command + (args.operands.empty() ? " braucht ein Argument" : " nimmt nur ein Argument"));
  } else if (command == "signature" || command == "terminal") {
    Error(command + " nimmt kein Argument");
  } else if (command == "fuses" && args.operands.size() == 1) {
    Error("fuses " + args.Action() + ": erwartet crystal, internal8 oder write");
  } else {
    Error(command + ": erwartet " + UsagesOf(command));
  }
  return false;
}

std::optional<Args> Parse(int argc, char** argv, int* exitCode) {
  *exitCode = kExitUsage;
  Args args;
  std::vector<std::string> given;  // the scoped options, as given
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      WriteText(stdout, HelpText());
      *exitCode = kExitOk;
      return std::nullopt;
    }
    if (arg == "--version") {
      WriteText(stdout, std::string("korvane-cli ") + kVersion + "\n");
      *exitCode = kExitOk;
      return std::nullopt;
    }
    if (arg == "--fast" || arg == "--force" || arg == "--dry-run") {
      (arg == "--fast" ? args.fast : arg == "--force" ? args.force : args.dryRun) = true;
      given.push_back(arg);
    } else if (arg == "--port" || arg == "--sim-state" || arg == "--wait" || arg == "--part" ||
               arg == "--low" || arg == "--high" || arg == "--ext" || arg == "--baud" ||
               arg == "--for") {
      if (i + 1 >= argc) {
        Error(arg + " braucht einen Wert");
        return std::nullopt;
      }
      const std::string value = argv[++i];
      if (arg == "--wait" || arg == "--for") {
        const std::optional<double> seconds = ParseSeconds(value);
        if (!seconds) {
          Error(arg + " " + value + ": erwartet Sekunden von 0 bis 3600");
          return std::nullopt;
        }
        (arg == "--wait" ? args.waitSeconds : args.forSeconds.emplace()) = *seconds;
        if (arg == "--for") given.push_back(arg);
      } else if (arg == "--baud") {
        const std::optional<uint32_t> baud = ParseBaud(value);
        if (!baud) {
          Error("--baud " + value + ": erwartet eine ganze Zahl von " + std::to_string(kLeastBaud) +
                " bis " + std::to_string(kMostBaud));
          return std::nullopt;
        }
        args.baud = *baud;
        given.push_back(arg);
      } else if (arg == "--part") {
        args.part = value == "auto" ? nullptr : FindPartByIdOrName(value);
        if (value != "auto" && args.part == nullptr) {
          Error("--part " + value + ": kein bekannter Chip; erwartet " + PartIds());
          return std::nullopt;
        }
      } else if (arg == "--low" || arg == "--high" || arg == "--ext") {
        const std::optional<uint8_t> byte = ParseByte(value);
        if (!byte) {
          Error(arg + " " + value + ": erwartet genau zwei Hexziffern, etwa E1");
          return std::nullopt;
        }
        (arg == "--low"    ? args.fuses.low
         : arg == "--high" ? args.fuses.high
                           : args.fuses.extended) = *byte;
        given.push_back(arg);
      } else {
        (arg == "--port" ? args.port : args.simState) = value;
      }
    } else if (arg.rfind("--", 0) == 0) {
      Error("unbekannte Option " + arg + " (--help zeigt alle)");
      return std::nullopt;
    } else if (args.command.empty()) {
      args.command = arg;
    } else {
      args.operands.push_back(arg);
    }
  }
  if (args.command.empty()) {
    Error("kein Befehl (--help zeigt alle)");
    return std::nullopt;
  }
  if (!ParseCommand(args)) return std::nullopt;
  for (const std::string& option : given) {
    for (const OptionScope& scope : kScopedOptions) {
      if (option != scope.option) continue;
      if (args.command != scope.command || (scope.action && args.Action() != scope.action)) {
        Error(option + " gilt nur für " + scope.where);
        return std::nullopt;
      }
    }
  }
  if (args.Is("fuses", "write") && !args.fuses.low && !args.fuses.high && !args.fuses.extended) {
    Error("fuses write braucht mindestens einen Wert: --low XX, --high XX oder --ext XX");
    return std::nullopt;
  }
  if (args.Is("lock", "write") && !ParseByte(args.operands[1])) {
    Error("lock write " + args.operands[1] + ": erwartet genau zwei Hexziffern, etwa FC");
    return std::nullopt;
  }
  args.device = DeviceForPort(args.port);
  if (args.device.empty()) {
    Error("--port " + args.port + ": " + PortComNameError(args.port) +
          " (erwartet COM1 ... COM256, \\\\.\\COM<n>, einen Gerätepfad, ftdi, "
          "ftdi:SERIENNUMMER, ftdi:BUS:GERÄT, jeweils wahlweise mit ,ttl, oder sim)");
    return std::nullopt;
  }
  if (std::string error;
      ftdi::IsFtdiName(args.device) && !ftdi::ModelFromEnvironment(&args.ftdiModel, &error)) {
    Error(error);
    return std::nullopt;
  }
  if (std::string error;
      args.Simulated() && !sim::OptionsFromEnvironment(&args.simOptions, &error)) {
    Error(error);
    return std::nullopt;
  }
  return args;
}

// The port as the messages name it: as given, and the device where that differs.
std::string PortName(const Args& args) {
  return PortDevice() == args.port ? args.port : args.port + " (" + PortDevice() + ")";
}

// The port a --port value stands for, opened as the window opens a port:
// 9600 baud (terminal: --baud), 300 ms time-outs, target released from reset.
class Session {
 public:
  ~Session() { Close(); }

  // Returns an exit code; kExitOk when the port is open.
  int Open(const Args& args) {
    // The one port this process uses goes by COM1, whatever the user named.
    PortMapDevice(1, args.device);
    const std::string portText = "COM1:" + std::to_string(args.baud) + ",N,8,1";
    if (args.Simulated()) {
      if (int code = StartSimulation(args); code != kExitOk) return code;
      simulated_ = true;
    }
    if (simulated_ && args.device != "sim") {
      ftdi::InstallModel(args.ftdiModel.options);
      model_ = true;
    }

    if (PortOpen(portText) != 1) {
      Error("Port " + PortName(args) + " lässt sich nicht öffnen: " + PortOpenErrorText());
      return kExitPort;
    }
    PortSetTimeouts(300);
    LineRts(true);
    ClockStart();
    return kExitOk;
  }

  // Writes the simulated chip back to its file; false with the reason when
  // that failed.
  bool Close(std::string* unsaved = nullptr) {
    // The cable lets the target run as it closes, so the model goes after.
    PortClose();
    if (model_) ftdi::UninstallModel();
    model_ = false;
    if (!simulated_) return true;
    simulated_ = false;
    // A real chip would have ignored these instructions too; say so.
    if (const auto& violations = sim::Violations(); !violations.empty()) {
      Error("Warnung: der simulierte Chip hat " + std::to_string(sim::Count().violations) +
            " Befehle wegen verletzter Zeiten ignoriert, zuerst: " + violations.front());
    }
    std::string error;
    const bool saved = sim::EndSharedChip(&error);
    sim::Uninstall();
    if (!saved && unsaved != nullptr) *unsaved = error;
    return saved;
  }

 private:
  static int StartSimulation(const Args& args) {
    // Installed first: the default file is named after the simulated part.
    sim::Install(args.simOptions);
    const std::string path = args.simState.empty() ? sim::DefaultChipFile() : args.simState;
    sim::ChipWait wait;
    wait.seconds = args.waitSeconds;
    wait.waiting = [](const std::string& message) { Error(message); };
    std::string error;
    if (!sim::BeginSharedChip(path, &error, wait)) {
      Error("Zustandsdatei des simulierten Chips nicht nutzbar: " + error);
      return kExitOutput;
    }
    const std::string behind = args.device == "sim" ? "" : " hinter dem FT232R-Modell";
    WriteText(stderr, "Hinweis: simulierter " + std::string(args.simOptions.part->name) + behind +
                          " (kein Gerät), Zustand in " + path + "\n");
    return kExitOk;
  }

  bool simulated_ = false;
  bool model_ = false;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int ExitFor(FlashOutcome outcome) {
  switch (outcome) {
    case FlashOutcome::Written:
      return kExitOk;
    case FlashOutcome::NoAnswer:
    case FlashOutcome::LostContact:
    case FlashOutcome::Busy:
      return kExitNoAnswer;
    case FlashOutcome::WrongChip:
      return kExitWrongChip;
    case FlashOutcome::TooLarge:
      return kExitFile;  // the file does not fit this chip; nothing erased
    case FlashOutcome::EraseFailed:
    case FlashOutcome::VerifyFailed:
    case FlashOutcome::Stopped:
      return kExitVerify;  // the chip does not hold the image either
  }
  return kExitVerify;
}

int ExitFor(ReadOutcome outcome) {
  switch (outcome) {
    case ReadOutcome::Read:
      return kExitOk;
    case ReadOutcome::NoAnswer:
    case ReadOutcome::Lost:
      return kExitNoAnswer;
    case ReadOutcome::WrongChip:
      return kExitWrongChip;
    case ReadOutcome::Locked:
      return kExitLocked;
  }
  return kExitNoAnswer;
}

int ExitFor(EepromOutcome outcome) {
  switch (outcome) {
    case EepromOutcome::Done:
      return kExitOk;
    case EepromOutcome::NoAnswer:
    case EepromOutcome::Busy:
    case EepromOutcome::Lost:
      return kExitNoAnswer;
    case EepromOutcome::WrongChip:
      return kExitWrongChip;
    case EepromOutcome::TooLarge:
      return kExitFile;
    case EepromOutcome::Locked:
      return kExitLocked;
    case EepromOutcome::VerifyFailed:
      return kExitVerify;
  }
  return kExitVerify;
}

int ExitFor(LockOutcome outcome) {
  switch (outcome) {
    case LockOutcome::Written:
      return kExitOk;
    case LockOutcome::NoAnswer:
    case LockOutcome::Busy:
      return kExitNoAnswer;
    case LockOutcome::WrongChip:
      return kExitWrongChip;
    case LockOutcome::WouldUnprogram:
      return kExitUsage;  // the value asked for cannot be had this way
    case LockOutcome::NotTaken:
      return kExitVerify;
  }
  return kExitVerify;
}

int ExitFor(CustomFuseOutcome outcome) {
  switch (outcome) {
    case CustomFuseOutcome::Written:
    case CustomFuseOutcome::Checked:
      return kExitOk;
    case CustomFuseOutcome::NoAnswer:
    case CustomFuseOutcome::Busy:
      return kExitNoAnswer;
    case CustomFuseOutcome::WrongChip:
      return kExitWrongChip;
    case CustomFuseOutcome::NoSuchByte:
    case CustomFuseOutcome::Hazard:
      return kExitUsage;  // the values asked for are refused, the chip is as it was
    case CustomFuseOutcome::NotTaken:
      return kExitVerify;
  }
  return kExitVerify;
}

// Files are read and checked before the port opens, so that a refused file
// leaves the target running undisturbed.
int LoadFlashFile(const std::string& file) {
  const HexLoad load = LoadForFlash(file);
  if (load.ok) return kExitOk;
  Error(load.error + " (Chip nicht berührt)");
  return kExitFile;
}

int LoadEepromFile(const std::string& file, std::vector<int>* image) {
  HexLoad load = HexLoadMemoryFile(file, kLargestEepromBytes, image);
  if (load.ok && load.dataBytes == 0) {
    load.ok = false;
    load.error = "Datei enthält keine Daten für das EEPROM: " + file;
  }
  if (load.ok) return kExitOk;
  Error(load.error + " (Chip nicht berührt)");
  return kExitFile;
}

// Writes `text` to `file`; false (said) when that failed.
bool WriteOutput(const std::string& file, const std::string& text) {
  // Streams leave errno as the C runtime set it, and a successful open may
  // leave a stale value behind: cleared before each step that can fail.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) {
    errno = 0;
    out << text;
    out.close();
  }
  if (!out) {
    Error(file + " lässt sich nicht schreiben: " + FileErrorText(errno));
    return false;
  }
  return true;
}

// A part's name for the done lines.
std::string NameOf(const Part& part) { return std::string(part.name); }

// Read and signature learn the part from ReadChipInfo: the same refusal the
// writing jobs give, or empty.
std::string ExpectationText(const ChipInfo& info) {
  return ChipPartText(info.chip, "nichts gelesen");
}

int Flash(bool fast) {
  Progress progress(stderr, IsTerminal(stderr));
  const FlashTiming timing = fast ? kFastTiming : kWindowTiming;
  const auto start = std::chrono::steady_clock::now();

  SetPageWords(32);
  const FlashResult result = FlashWrite(progress.Report("Schreiben", "Prüfen"), timing);
  progress.Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    Error(FlashFailureText(result));
    return code;
  }
  const int written = result.pages - result.pagesSkipped;
  std::string text = "Geschrieben und geprüft: " + PagesText(written) + " (" +
                     std::to_string(written * result.pageBytes) + " Bytes)";
  if (result.pagesSkipped > 0) text += ", " + PagesText(result.pagesSkipped) + " nur gelöscht";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s", Seconds(start));
  Done(text + seconds);
  return kExitOk;
}

int FusePresetCommand(const std::string& which) {
  const FusePreset preset =
      which == "crystal" ? FusePreset::ExternalCrystal : FusePreset::Internal8MHz;
  RunFusePreset(preset, FuseReport{});
  const FuseWriteResult result = LastFuseWrite();
  switch (result.failure) {
    case FuseFailure::None:
      Done("Fuses geschrieben und geprüft: high " + ByteToHex(FuseHigh()) + ", low " +
           ByteToHex(FuseLow()));
      return kExitOk;
    case FuseFailure::NoAnswer:
      Error(NoAnswerText());
      return kExitNoAnswer;
    case FuseFailure::WrongChip:
      Error(FuseFailureText(result, FuseHigh(), FuseLow()));
      return kExitWrongChip;
    case FuseFailure::Busy:
      Error(FuseFailureText(result, FuseHigh(), FuseLow()));
      return kExitNoAnswer;
    case FuseFailure::NotTaken:
      break;
  }
  // Locked fuses are the usual reason; reading the lock bits tells.
  std::string text = FuseFailureText(result, FuseHigh(), FuseLow());
  if (const ChipInfo info = ReadChipInfo(); info.answered) text += LockedFusesText(info.lockBits);
  Error(text);
  return kExitVerify;
}

// One fuse byte before and after, as --dry-run shows it.
void ShowFuseChange(const char* label, const BitNames& bits, uint8_t before, uint8_t after) {
  Done(std::string(label) + " jetzt: " + FuseBitsText(bits, before));
  Done(std::string(std::strlen(label), ' ') + " neu:   " + FuseBitsText(bits, after) +
       (after == before ? " (unverändert)" : ""));
}

// "low A4 (vorher E1)" or "high D9 (unverändert)".
std::string FuseChangeText(const char* label, uint8_t before, uint8_t after) {
  return std::string(label) + " " + ByteToHex(after) +
         (after == before ? " (unverändert)" : " (vorher " + ByteToHex(before) + ")");
}

constexpr const char* kForceHint =
    "--force schreibt trotzdem; danach erreicht dieser Adapter den Chip womöglich nie wieder "
    "(SPIEN, RSTDISBL, DWEN: nur ein 12-V-Programmiergerät holt ihn zurück; ein Takt: erst "
    "wenn er auf der Platine anliegt)";

int FuseWriteCommand(const Args& args) {
  const CustomFuseResult result = WriteFuseValues(args.fuses, args.force, args.dryRun);
  const Part* part = result.chip.part;
  if (args.dryRun && part != nullptr &&
      (result.outcome == CustomFuseOutcome::Checked ||
       result.outcome == CustomFuseOutcome::Hazard)) {
    Done("Probelauf für " + NameOf(*part) + " (0 = programmiert), nichts geschrieben:");
    ShowFuseChange("Fuse low ", part->low.bits, result.oldLow, result.newLow);
    ShowFuseChange("Fuse high", part->high.bits, result.oldHigh, result.newHigh);
    if (part->extended.present)
      ShowFuseChange("Fuse ext ", part->extended.bits, result.oldExtended, result.newExtended);
    for (const std::string& hazard : result.hazards) Done("Gefahr: " + hazard);
    if (!result.hazards.empty()) Done("Ohne --force würde das abgelehnt.");
    return kExitOk;
  }
  const int code = ExitFor(result.outcome);
  if (code != kExitOk) {
    // The text names every hazard and, for fuses not taken, the lock bits.
    Error(CustomFuseFailureText(result));
    if (result.outcome == CustomFuseOutcome::Hazard) Error(kForceHint);
    return code;
  }
  for (const std::string& hazard : result.hazards)
    Error("Warnung: mit --force geschrieben: " + hazard);
  std::string text =
      "Fuses geschrieben und geprüft: " + FuseChangeText("low", result.oldLow, result.readLow) +
      ", " + FuseChangeText("high", result.oldHigh, result.readHigh);
  if (part != nullptr && part->extended.present)
    text += ", " + FuseChangeText("ext", result.oldExtended, result.readExtended);
  Done(text);
  return kExitOk;
}

int Read(const std::string& file) {
  Progress progress(stderr, IsTerminal(stderr));
  FlashContents contents = ReadFlash(progress.Report("Lesen", "Lesen"));
  progress.Finish();
  if (const int code = ExitFor(contents.outcome); code != kExitOk) {
    Error(ReadFailureText(contents));
    return code;
  }
  const size_t whole = contents.bytes.size();
  contents.bytes.resize(TrimErased(contents.bytes));
  if (!WriteOutput(file, HexWriteText(contents.bytes))) return kExitOutput;
  Done("Gelesen: " + std::to_string(contents.bytes.size()) + " Bytes (von " +
       std::to_string(whole) + " im Flash des " + NameOf(CurrentPart()) + ") nach " + file);
  return kExitOk;
}

int EepromWrite(const std::vector<int>& image) {
  Progress progress(stderr, IsTerminal(stderr));
  const EepromResult result =
      WriteEeprom(image, progress.Report("EEPROM", "Prüfen", "Byte", "Bytes"));
  progress.Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    Error(EepromFailureText(result));
    return code;
  }
  Done("EEPROM geschrieben und geprüft: " + std::to_string(result.bytesWritten) +
       " Bytes geschrieben, " + std::to_string(result.bytesUnchanged) + " waren schon richtig");
  return kExitOk;
}

int EepromRead(const std::string& file) {
  Progress progress(stderr, IsTerminal(stderr));
  const EepromResult result = ReadEeprom(progress.Report("Lesen", "Lesen", "Byte", "Bytes"));
  progress.Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    Error(EepromFailureText(result));
    return code;
  }
  if (!WriteOutput(file, HexWriteText(result.bytes, ErasedRecords::Kept))) return kExitOutput;
  Done("Gelesen: " + std::to_string(result.bytes.size()) + " Bytes EEPROM des " +
       NameOf(CurrentPart()) + " nach " + file);
  return kExitOk;
}

// What the lock bits still allow, after the bits themselves.
std::string LockMeaning(uint8_t lockBits) {
  const bool reading = LockForbidsReading(lockBits), writing = LockForbidsFuseWrites(lockBits);
  if (!reading && !writing) return "nichts gesperrt";
  std::string text = reading && writing ? "Auslesen und Schreiben gesperrt"
                     : reading          ? "Auslesen gesperrt"
                                        : "Schreiben gesperrt";
  return text + " (nur das Löschen beim Flashen gibt sie frei)";
}

std::string LockLine(const Part& part, uint8_t lockBits) {
  return "Lock-Bits:    " + FuseBitsText(part.lock.bits, lockBits) + "; " + LockMeaning(lockBits);
}

// ReadChipInfo for a command that needs a known chip; 0 when it is one.
int ReadKnownChip(ChipInfo* info) {
  *info = ReadChipInfo();
  if (!info->answered) {
    Error(NoAnswerText());
    return kExitNoAnswer;
  }
  if (const std::string text = ExpectationText(*info); !text.empty()) {
    Error(text);
    return kExitWrongChip;
  }
  return kExitOk;
}

int LockRead() {
  ChipInfo info;
  if (const int code = ReadKnownChip(&info); code != kExitOk) return code;
  Done(LockLine(*info.part, info.lockBits));
  Done("(0 = programmiert)");
  return kExitOk;
}

int LockWrite(const std::string& value) {
  const LockWriteResult result = WriteLockBits(*ParseByte(value));
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    Error(LockFailureText(result));
    return code;
  }
  const Part& part = result.chip.part != nullptr ? *result.chip.part : CurrentPart();
  Done("Lock-Bits geschrieben und geprüft: " + FuseBitsText(part.lock.bits, result.read) +
       " (vorher " + ByteToHex(result.before) + "); " + LockMeaning(result.read));
  return kExitOk;
}

int Signature() {
  const ChipInfo info = ReadChipInfo();
  if (!info.answered) {
    Error(NoAnswerText());
    return kExitNoAnswer;
  }
  // Without --part an unknown chip is shown as far as it can be; one that is
  // not the chip asked for is refused, as every other command refuses it.
  if (const std::string text = ExpectationText(info);
      !text.empty() && (info.part != nullptr || ExpectedPart() != nullptr)) {
    Error(text);
    return kExitWrongChip;
  }
  const Part* part = info.part;
  Done("Signatur:     " + SignatureText(info.signature) + " (" +
       (part ? NameOf(*part) : std::string("unbekannter Chip")) + ")");
  const auto fuse = [&](const char* label, const FuseByte* byte, uint8_t value) {
    Done(std::string(label) + (part ? FuseBitsText(byte->bits, value) : ByteToHex(value)));
  };
  fuse("Fuse low:     ", part ? &part->low : nullptr, info.fuseLow);
  fuse("Fuse high:    ", part ? &part->high : nullptr, info.fuseHigh);
  if (part != nullptr && part->extended.present)
    fuse("Fuse ext:     ", &part->extended, info.fuseExtended);
  // Appended rather than added to a literal: GCC 12 misreads that (-Wrestrict).
  if (part != nullptr) {
    Done(LockLine(*part, info.lockBits));
  } else {
    std::string lock = "Lock-Bits:    ";
    Done(lock.append(ByteToHex(info.lockBits)));
  }
  std::string calibration = "Kalibrierung:";
  const size_t count = part ? std::min<size_t>(part->calibrationBytes, info.calibration.size())
                            : info.calibration.size();
  for (size_t i = 0; i < count; ++i) calibration.append(" ").append(ByteToHex(info.calibration[i]));
  Done(calibration);
  if (part != nullptr) Done("(Fuse- und Lock-Bits: 0 = programmiert)");
  return kExitOk;
}

// ---- terminal ----------------------------------------------------------------

// Ctrl-C ends the terminal as its time running out would: the simulated chip
// is saved and its file let go, exit 0.
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

constexpr size_t kInputLimit = size_t{1} << 20;  // stdin sent at the start on the virtual clock
constexpr double kStepMs = 10;        // the virtual clock's step between reads of the port
constexpr uint32_t kPauseMs = 5;      // real time: the pause of a turn in which nothing moved
constexpr size_t kBytesPerTurn = 16;  // stdin bytes sent before the port is read again
// Without --for: how long after the end of the input the answers to it are shown.
constexpr double kLingerMs = 200;
// The target starts its program only some time after RESET is released (up
// to 65 ms and 16K clocks, as the fuses say); what is sent before that is lost.
constexpr double kStartUpMs = 100;

class TerminalSession {
 public:
  explicit TerminalSession(const Args& args) : args_(args) {}

  // Moves what has arrived on the port to stdout; false when nothing had.
  bool Receive() {
    uint8_t buffer[4096];
    const size_t got = PortReadBytes(buffer, sizeof buffer);
    if (got > 0 && !outputFailed_ &&
        !WriteText(stdout, std::string_view(reinterpret_cast<const char*>(buffer), got)))
      outputFailed_ = true;
    return got > 0;
  }

  void Send(const std::string& bytes) {
    for (const char byte : bytes) PortWriteByte(static_cast<uint8_t>(byte));
  }

  bool Failed() const { return outputFailed_ || !PortLastError().ok; }

  // The exit code, the failure said; kExitOk when there was none.
  int Outcome() const {
    if (const platform::Status status = PortLastError(); !status.ok) {
      Error("Port " + PortName(args_) + " ausgefallen: " +
            (status.osError != 0 ? OsErrorText(status.osError) : std::string(status.op)));
      return kExitPort;
    }
    if (outputFailed_) {
      Error("Standardausgabe nicht schreibbar: empfangene Bytes verloren");
      return kExitOutput;
    }
    return kExitOk;
  }

  // Says once when the simulated chip's program could not keep up with the
  // wall clock.
  void TellWhenBehind() {
    if (!args_.Simulated() || toldBehind_ || !sim::TargetFellBehind()) return;
    toldBehind_ = true;
    WriteText(stderr,
              "Hinweis: der Rechner kommt mit dem simulierten Chip nicht mit, sein Programm "
              "läuft langsamer als in Echtzeit\n");
  }

 private:
  const Args& args_;
  bool outputFailed_ = false;
  bool toldBehind_ = false;
};

// On the virtual clock nothing can be typed while time passes: the input is
// sent whole at the start, then the clock runs in steps to the end.
void TerminalVirtual(const Args& args, TerminalSession* session) {
  const double startMs = ClockMs();
  while (!interrupted && !session->Failed() && ClockMs() < startMs + kStartUpMs) {
    ClockDelay(kStepMs);
    session->Receive();
  }
  // A terminal on stdin would only wait for the user: it is not read.
  if (!InputIsTerminal()) {
    const std::string input = ReadInputWhole(kInputLimit + 1);
    if (input.size() > kInputLimit)
      WriteText(stderr, "Hinweis: von der Eingabe wird nur das erste MiB gesendet\n");
    for (size_t at = 0; at < std::min(input.size(), kInputLimit) && !interrupted;
         at += kBytesPerTurn) {
      session->Send(input.substr(at, std::min(kBytesPerTurn, kInputLimit - at)));
      session->Receive();
      if (session->Failed()) return;
    }
  }
  const double endMs = args.forSeconds ? startMs + *args.forSeconds * 1000 : ClockMs() + kLingerMs;
  while (!interrupted && !session->Failed() && ClockMs() < endMs) {
    ClockDelay(std::min(kStepMs, endMs - ClockMs()));
    session->Receive();
  }
}

// In real time one loop takes what stdin has, sends it, and shows what the
// port has received, pausing a little when nothing moved.
void TerminalRealTime(const Args& args, TerminalSession* session) {
  const double startMs = ClockMs();
  double endMs = args.forSeconds ? startMs + *args.forSeconds * 1000 : 0;
  bool inputEnded = false;
  while (!interrupted && !session->Failed()) {
    bool moved = false;
    if (!inputEnded && ClockMs() >= startMs + kStartUpMs) {
      InputChunk chunk = ReadInputNow(kBytesPerTurn);
      session->Send(chunk.bytes);
      moved = !chunk.bytes.empty();
      inputEnded = chunk.ended;
      if (inputEnded && !args.forSeconds) endMs = ClockMs() + kLingerMs;
    }
    moved |= session->Receive();
    session->TellWhenBehind();
    if ((args.forSeconds || inputEnded) && ClockMs() >= endMs) break;
    if (!moved) ClockSleep(kPauseMs);
  }
  session->Receive();
}

int Terminal(const Args& args) {
  if (args.Simulated() && args.simOptions.target == sim::TargetProgram::Firmware &&
      !sim::FirmwareAvailable())
    WriteText(stderr,
              "Hinweis: dieses Programm kann das Flash des simulierten Chips nicht ausführen; "
              "er sendet nur zurück, was er empfängt\n");
  if (args.Simulated() && !sim::TargetError().empty())
    Error("Warnung: das Programm im Flash des simulierten Chips läuft nicht: " +
          sim::TargetError());
  KeepOutputFailuresVisible();
  interrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  TerminalSession session(args);
  if (args.Simulated() && args.simOptions.virtualClock) {
    TerminalVirtual(args, &session);
  } else {
    TerminalRealTime(args, &session);
  }
  std::signal(SIGINT, SIG_DFL);
  return session.Outcome();
}

int Run(const Args& args) {
  if (args.command == "terminal") return Terminal(args);
  if (args.command == "flash") return Flash(args.fast);
  if (args.command == "read") return Read(args.operands[0]);
  if (args.command == "signature") return Signature();
  if (args.Is("fuses", "write")) return FuseWriteCommand(args);
  if (args.command == "fuses") return FusePresetCommand(args.Action());
  if (args.Is("lock", "read")) return LockRead();
  if (args.Is("lock", "write")) return LockWrite(args.operands[1]);
  if (args.Is("eeprom", "read")) return EepromRead(args.operands[1]);
  return kExitUsage;
}

int Main(int argc, char** argv) {
  // "ftdi…" names open a cable through libftdi1, unless the model stands in.
  ftdi::RegisterFtdiBackend();
  int exitCode = kExitUsage;
  const std::optional<Args> args = Parse(argc, argv, &exitCode);
  if (!args) return exitCode;

  std::vector<int> eeprom;
  if (args->command == "flash") {
    if (int code = LoadFlashFile(args->operands[0]); code != kExitOk) return code;
  }
  if (args->Is("eeprom", "write")) {
    if (int code = LoadEepromFile(args->operands[1], &eeprom); code != kExitOk) return code;
  }
  ExpectPart(args->part);
  Session session;
  if (int code = session.Open(*args); code != kExitOk) return code;
  const int code = args->Is("eeprom", "write") ? EepromWrite(eeprom) : Run(*args);
  std::string unsaved;
  if (!session.Close(&unsaved)) {
    // The command did its work on the simulated chip, but its file keeps
    // something else: say both, and do not call it done.
    std::string text = "Zustand des simulierten Chips nicht gespeichert: " + unsaved;
    if (code == kExitOk && !doneText.empty())
      text += "; der nächste Befehl sieht nicht, was dieser getan hat (" +
              doneText.substr(0, doneText.find('\n')) + ")";
    Error(text);
    return code == kExitOk ? kExitOutput : code;
  }
  WriteText(stdout, doneText);
  return code;
}

}  // namespace
}  // namespace korvane::cli

int main(int argc, char** argv) { return korvane::cli::Main(argc, argv); }
