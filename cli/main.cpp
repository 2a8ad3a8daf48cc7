// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli: the window's programming commands from a shell. Same core
// procedures in the same order as the window; German messages (English with
// --lang en or an English locale); exit status says what happened.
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
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/help.h"
#include "cli/input.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/standard_streams.h"
#include "ftdi/cable_name.h"
#include "ftdi/ftdi_port.h"
#include "ftdi/model_environment.h"
#include "i18n/language.h"
#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_eraser.h"
#include "isp/chip_part.h"
#include "isp/chip_reader.h"
#include "isp/eeprom.h"
#include "isp/flash_verifier.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/lock_writer.h"
#include "isp/messages.h"
#include "isp/target_port.h"
#include "parts/parts.h"
#include "serial/com_port.h"
#include "serial/port_list.h"
#include "serial/serial.h"
#include "serial/serial_port.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "terminal/terminal.h"

namespace korvane::cli {
namespace {

// From project() in the top CMakeLists.txt, as the window has it.
constexpr const char* kVersion = KORVANE_VERSION;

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

// How many boards one command writes at most.
constexpr size_t kMostPorts = 8;

struct Args {
  std::string command;
  std::vector<std::string> operands;
  // Each --port as given, in order; "sim" when none is.
  std::vector<std::string> ports;
  // What each stands for: a path, "sim", "sim:NAME" or "ftdi…".
  std::vector<std::string> devices;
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

  // The chip behind `device` is a simulated one: directly, or through our
  // model of an FT232R cable.
  bool Simulated(const std::string& device) const {
    return sim::IsBoardName(device) || (ftdi::IsFtdiName(device) && ftdiModel.on);
  }
  bool AnySimulated() const {
    return std::any_of(devices.begin(), devices.end(),
                       [this](const std::string& device) { return Simulated(device); });
  }

  // The subcommand of eeprom, fuses and lock.
  std::string Action() const { return operands.empty() ? "" : operands[0]; }
  bool Is(const char* name, const char* action) const {
    return command == name && Action() == action;
  }
  // read and eeprom read write their HEX to stdout for the file "-".
  bool WritesToStdout() const {
    return (command == "read" && operands.size() == 1 && operands[0] == "-") ||
           (Is("eeprom", "read") && operands.size() == 2 && operands[1] == "-");
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Seconds as the user writes them: a plain decimal number ("2", "0.5") from 0
// to an hour. strtod alone would also take blanks, hex and exponents.
std::optional<double> ParseSeconds(const std::string& text) {
  const size_t point = std::min(text.find('.'), text.size());
  const auto digits = [&](size_t from, size_t to) {
    return from < to && std::all_of(text.begin() + from, text.begin() + to, IsDigit);
  };
  if (text.size() > 16 || !digits(0, point) ||
      (point < text.size() && !digits(point + 1, text.size())))
    return std::nullopt;
  const double value = std::strtod(text.c_str(), nullptr);
  if (!(value >= 0.0 && value <= 3600.0)) return std::nullopt;
  return value;
}

// "auto" as --part takes every part name: in any case.
bool IsAuto(const std::string& text) {
  return text.size() == 4 && std::equal(text.begin(), text.end(), "auto", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// Baud rates as the terminal takes them: digits only, within what UARTs do.
constexpr uint32_t kLeastBaud = 50, kMostBaud = 4000000;
std::optional<uint32_t> ParseBaud(const std::string& text) {
  if (text.empty() || text.size() > 7 || !std::all_of(text.begin(), text.end(), IsDigit))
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
  if (port == "sim" || port.rfind("sim:", 0) == 0 || ftdi::IsFtdiName(port) ||
      port.find('/') != std::string::npos)
    return port;
  if (PortComNumber(port) > 0) return PortDeviceFor(port);
  return "";
}

void Error(const std::string& text) { WriteText(stderr, "korvane-cli: " + text + "\n"); }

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
  const char* usage;   // for the message, marked where it is German
};
constexpr CommandForm kForms[] = {
    {"flash", nullptr, 1, TrNoop("flash DATEI.hex")},
    {"verify", nullptr, 1, TrNoop("verify DATEI.hex")},
    {"erase", nullptr, 0, "erase"},
    {"read", nullptr, 1, TrNoop("read AUS.hex")},
    {"signature", nullptr, 0, "signature"},
    {"fuses", "crystal", 1, "fuses crystal"},
    {"fuses", "internal8", 1, "fuses internal8"},
    {"fuses", "write", 1, "fuses write --low XX [--high XX] [--ext XX]"},
    {"eeprom", "write", 2, TrNoop("eeprom write DATEI")},
    {"eeprom", "read", 2, TrNoop("eeprom read AUS.hex")},
    {"lock", "read", 1, "lock read"},
    {"lock", "write", 2, "lock write XX"},
    {"terminal", nullptr, 0, TrNoop("terminal [--baud N] [--for SEKUNDEN]")},
    {"ports", nullptr, 0, "ports"},
};

std::string PartIds() {
  std::string ids = "auto";
  const auto parts = AllParts();
  for (size_t i = 0; i + 1 < parts.size(); ++i) ids += ", " + std::string(parts[i]->id);
  return parts.empty() ? ids : Format(Tr("%1 oder %2"), ids, parts.back()->id);
}

// The usages of one command, for the message when its operands are wrong.
std::string UsagesOf(const std::string& command) {
  std::string text;
  for (const CommandForm& form : kForms)
    if (command == form.command) text += std::string(text.empty() ? "" : " | ") + Tr(form.usage);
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
    Error(Format(Tr("unbekannter Befehl %1 (--help zeigt alle)"), command));
  } else if (command == "flash" || command == "verify" || command == "read") {
    Error(Format(
        args.operands.empty() ? Tr("%1 braucht ein Argument") : Tr("%1 nimmt nur ein Argument"),
        command));
  } else if (command == "signature" || command == "erase" || command == "terminal" ||
             command == "ports") {
    Error(Format(Tr("%1 nimmt kein Argument"), command));
  } else if (command == "fuses" && args.operands.size() == 1) {
    Error(Format(Tr("fuses %1: erwartet crystal, internal8 oder write"), args.Action()));
  } else {
    Error(Format(Tr("%1: erwartet %2"), command, UsagesOf(command)));
  }
  return false;
}

// What a port reaches the chip through: the device, or the simulated board
// the model's cables all lead to.
std::string ReachedThrough(const Args& args, const std::string& device) {
  return ftdi::IsFtdiName(device) && args.ftdiModel.on ? "sim" : device;
}

// `words` as WithoutLanguageOption leaves them: the program's name first.
std::optional<Args> Parse(const std::vector<std::string>& words, int* exitCode) {
  *exitCode = kExitUsage;
  Args args;
  std::vector<std::string> given;  // the scoped options, as given
  std::set<std::string> seen;      // every option so far: a second one is a slip
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& arg = words[i];
    const auto twice = [&] {
      if (seen.insert(arg).second) return false;
      Error(Format(Tr("%1 doppelt angegeben"), arg));
      return true;
    };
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
      if (twice()) return std::nullopt;
      (arg == "--fast" ? args.fast : arg == "--force" ? args.force : args.dryRun) = true;
      given.push_back(arg);
    } else if (arg == "--port") {
      if (i + 1 >= words.size()) {
        Error(Format(Tr("%1 braucht einen Wert"), arg));
        return std::nullopt;
      }
      const std::string& value = words[++i];
      if (std::find(args.ports.begin(), args.ports.end(), value) != args.ports.end()) {
        Error(Format(Tr("%1 doppelt angegeben"), arg));
        return std::nullopt;
      }
      if (args.ports.size() == kMostPorts) {
        Error(Format(Tr("höchstens %1 Ports auf einmal"), kMostPorts));
        return std::nullopt;
      }
      args.ports.push_back(value);
    } else if (arg == "--sim-state" || arg == "--wait" || arg == "--part" || arg == "--low" ||
               arg == "--high" || arg == "--ext" || arg == "--baud" || arg == "--for") {
      if (twice()) return std::nullopt;
      if (i + 1 >= words.size()) {
        Error(Format(Tr("%1 braucht einen Wert"), arg));
        return std::nullopt;
      }
      const std::string& value = words[++i];
      if (arg == "--wait" || arg == "--for") {
        const std::optional<double> seconds = ParseSeconds(value);
        if (!seconds) {
          Error(Format(Tr("%1 %2: erwartet Sekunden von 0 bis 3600"), arg, value));
          return std::nullopt;
        }
        (arg == "--wait" ? args.waitSeconds : args.forSeconds.emplace()) = *seconds;
        if (arg == "--for") given.push_back(arg);
      } else if (arg == "--baud") {
        const std::optional<uint32_t> baud = ParseBaud(value);
        if (!baud) {
          Error(Format(Tr("--baud %1: erwartet eine ganze Zahl von %2 bis %3"), value, kLeastBaud,
                       kMostBaud));
          return std::nullopt;
        }
        args.baud = *baud;
        given.push_back(arg);
      } else if (arg == "--part") {
        args.part = IsAuto(value) ? nullptr : FindPartByIdOrName(value);
        if (!IsAuto(value) && args.part == nullptr) {
          Error(Format(Tr("--part %1: kein bekannter Chip; erwartet %2"), value, PartIds()));
          return std::nullopt;
        }
      } else if (arg == "--low" || arg == "--high" || arg == "--ext") {
        const std::optional<uint8_t> byte = ParseByte(value);
        if (!byte) {
          Error(Format(Tr("%1 %2: erwartet genau zwei Hexziffern, etwa E1"), arg, value));
          return std::nullopt;
        }
        (arg == "--low"    ? args.fuses.low
         : arg == "--high" ? args.fuses.high
                           : args.fuses.extended) = *byte;
        given.push_back(arg);
      } else {
        args.simState = value;
      }
    } else if (arg.rfind("--", 0) == 0) {
      Error(Format(Tr("unbekannte Option %1 (--help zeigt alle)"), arg));
      return std::nullopt;
    } else if (args.command.empty()) {
      args.command = arg;
    } else {
      args.operands.push_back(arg);
    }
  }
  if (args.command.empty()) {
    Error(Tr("kein Befehl (--help zeigt alle)"));
    return std::nullopt;
  }
  if (!ParseCommand(args)) return std::nullopt;
  for (const std::string& option : given) {
    for (const OptionScope& scope : kScopedOptions) {
      if (option != scope.option) continue;
      if (args.command != scope.command || (scope.action && args.Action() != scope.action)) {
        Error(Format(Tr("%1 gilt nur für %2"), option, scope.where));
        return std::nullopt;
      }
    }
  }
  if (args.Is("fuses", "write") && !args.fuses.low && !args.fuses.high && !args.fuses.extended) {
    Error(Tr("fuses write braucht mindestens einen Wert: --low XX, --high XX oder --ext XX"));
    return std::nullopt;
  }
  if (args.Is("lock", "write") && !ParseByte(args.operands[1])) {
    Error(Format(Tr("lock write %1: erwartet genau zwei Hexziffern, etwa FC"), args.operands[1]));
    return std::nullopt;
  }
  // ports opens nothing; it only has to know whether the model's cables stand
  // in for real ones.
  if (args.command == "ports") {
    if (const Result read = ftdi::ModelFromEnvironment(&args.ftdiModel); !read) {
      Error(read.Text());
      return std::nullopt;
    }
    return args;
  }
  if (args.ports.empty()) args.ports.push_back("sim");
  // Each port's own file, or the chip as a whole: one board at a time.
  if (args.ports.size() > 1 &&
      (args.command == "read" || args.Is("eeprom", "read") || args.command == "terminal")) {
    Error(Format(Tr("%1 nimmt nur einen --port"), args.command == "read"       ? "read"
                                                  : args.command == "terminal" ? "terminal"
                                                                               : "eeprom read"));
    return std::nullopt;
  }
  for (const std::string& port : args.ports) {
    const std::string device = DeviceForPort(port);
    if (device.rfind("sim:", 0) == 0 && !sim::IsBoardName(device)) {
      Error(sim::NoBoardText(device));
      return std::nullopt;
    }
    if (device.empty()) {
      Error(Format(Tr("--port %1: %2 (erwartet COM1 ... COM256, \\\\.\\COM<n>, einen Gerätepfad, "
                      "ftdi, ftdi:SERIENNUMMER, ftdi:BUS:GERÄT, jeweils wahlweise mit ,ttl, "
                      "oder sim)"),
                   port, PortComNameError(port)));
      return std::nullopt;
    }
    if (ftdi::CableName cable; ftdi::IsFtdiName(device)) {
      if (const Result parsed = ftdi::ParseCableName(device, &cable); !parsed) {
        Error(parsed.Text());
        return std::nullopt;
      }
      if (const Result read = ftdi::ModelFromEnvironment(&args.ftdiModel); !read) {
        Error(read.Text());
        return std::nullopt;
      }
    }
    args.devices.push_back(device);
  }
  // Two names for one device (COM1 and its path), or two ways to the one
  // simulated chip behind the model's cables, would write it twice at once.
  for (size_t i = 0; i < args.devices.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (ReachedThrough(args, args.devices[i]) != ReachedThrough(args, args.devices[j])) continue;
      Error(Format(Tr("--port %1 und --port %2 erreichen denselben Chip"), args.ports[j],
                   args.ports[i]));
      return std::nullopt;
    }
  }
  if (const Result understood =
          args.AnySimulated() ? sim::OptionsFromEnvironment(&args.simOptions) : Result::Ok();
      !understood) {
    Error(understood.Text());
    return std::nullopt;
  }
  return args;
}

// The simulated chips and the model's cables, there for every port's run
// from before the first opens until after the last has closed.
class Simulation {
 public:
  explicit Simulation(const Args& args) : args_(args) {}
  ~Simulation() { End(); }

  void Start() {
    if (!args_.AnySimulated()) return;
    sim::Install(args_.simOptions);
    simulated_ = true;
    const bool viaModel =
        std::any_of(args_.devices.begin(), args_.devices.end(), [this](const std::string& device) {
          return !sim::IsBoardName(device) && args_.Simulated(device);
        });
    if (viaModel) {
      ftdi::InstallModel(args_.ftdiModel.options);
      model_ = true;
    }
  }

  void End() {
    // The cable lets the target run as it closes, so the model goes after.
    if (model_) ftdi::UninstallModel();
    model_ = false;
    if (simulated_) sim::Uninstall();
    simulated_ = false;
  }

 private:
  const Args& args_;
  bool simulated_ = false;
  bool model_ = false;
};

// One port's share of a command: the port, the job on it, its simulated
// chip's file, and what it has to say. Alone it speaks as it goes. Beside
// others each runs in a thread of its own and keeps its words until all are
// done, to be shown in the order the ports were given, each line under its
// port's name.
class BoardRun {
 public:
  BoardRun(const Args& args, size_t index, bool alone)
      : args_(args), name_(args.ports[index]), device_(args.devices[index]), alone_(alone) {
    job_.expectedPart = args.part;
  }
  ~BoardRun() { Close(); }
  BoardRun(const BoardRun&) = delete;
  BoardRun& operator=(const BoardRun&) = delete;

  const Args& Arguments() const { return args_; }
  bool Simulated() const { return args_.Simulated(device_); }
  IspJob& Job() { return job_; }
  ComPort& Port() { return port_; }
  // The board this port's chip sits on: its own for "sim:NAME", the
  // process's for "sim" and the model's cables.
  std::string Board() const { return sim::IsBoardName(device_) ? device_ : "sim"; }

  // The first line of a command's result names the simulated chip where it
  // was one, so that it cannot be taken for a real chip's.
  void Done(const std::string& line) {
    done_ += Prefix() + (done_.empty() ? OnTheSimulatedChip(line) : line) + "\n";
  }
  void Error(const std::string& text) {
    // Which port was tried, and which device stands behind it.
    const std::string tried = text == NoAnswerText() ? PortTried() : "";
    Say("korvane-cli: " + Prefix() + text + tried + "\n");
  }
  // A line of its own, ending in a newline.
  void Note(const std::string& text) { Say(Prefix() + text); }
  const std::string& DoneText() const { return done_; }
  void ForgetDone() { done_.clear(); }
  const std::string& Said() const { return said_; }

  // The port as the messages name it: as given, and the device where that differs.
  std::string PortName() const {
    const std::string device = port_.PortDevice();
    return device == name_ ? name_ : name_ + " (" + device + ")";
  }

  // The progress a command shows: alone on stderr, beside others none.
  IspReport Report(std::optional<Progress>* progress, std::string first, std::string second,
                   const char* one = TrNoop("Seite"), const char* many = TrNoop("Seiten")) const {
    if (!alone_) return IspReport{};
    progress->emplace(stderr, IsTerminal(stderr));
    return (*progress)->Report(std::move(first), std::move(second), one, many);
  }

  // Returns an exit code; kExitOk when the port is open, at 9600 baud
  // (terminal: --baud) and with the target released from reset.
  int Open() {
    if (Simulated()) {
      if (int code = TakeChip(); code != kExitOk) return code;
    }
    const std::string modeText = std::to_string(args_.baud) + ",N,8,1";
    const int opened = OpenTargetPort(port_, name_, modeText);
    if (opened != 1) {
      Error(Format(Tr("Port %1 lässt sich nicht öffnen: %2"), PortName(),
                   port_.PortOpenErrorText()));
      return kExitPort;
    }
    return kExitOk;
  }

  // Writes the simulated chip back to its file; false with the reason when
  // that failed.
  bool Close(std::string* unsaved = nullptr) {
    port_.PortClose();
    if (!chipTaken_) return true;
    chipTaken_ = false;
    // A real chip would have ignored these instructions too; say so.
    if (const auto& violations = sim::Violations(Board()); !violations.empty()) {
      Error(Format(Tr("Warnung: der simulierte Chip hat %1 Befehle wegen verletzter Zeiten "
                      "ignoriert, zuerst: %2"),
                   sim::Count(Board()).violations, violations.front()));
    }
    const Result saved = chip_.End();
    if (!saved && unsaved != nullptr) *unsaved = saved.Text();
    return saved.ok();
  }

 private:
  void Say(const std::string& text) {
    if (alone_) {
      WriteText(stderr, text);
    } else {
      said_ += text;
    }
  }
  std::string Prefix() const { return alone_ ? "" : name_ + ": "; }

  // " (Port COM1 = /dev/ttyS0)", or " (Port /dev/ttyUSB0)" for a name that
  // is its own device.
  std::string PortTried() const {
    const std::string device = port_.PortDevice();
    return " (Port " + (device.empty() || device == name_ ? name_ : name_ + " = " + device) + ")";
  }

  // A line that introduces what follows keeps its colon at the end.
  std::string OnTheSimulatedChip(const std::string& line) const {
    if (!Simulated()) return line;
    const std::string chip =
        Format(sim::IsBoardName(device_) ? Tr(" auf dem simulierten %1")
                                         : Tr(" auf dem simulierten %1 hinter dem FT232R-Modell"),
               args_.simOptions.part->name);
    if (!line.empty() && line.back() == ':') return line.substr(0, line.size() - 1) + chip + ":";
    return line + chip;
  }

  int TakeChip() {
    const std::string base = args_.simState.empty() ? sim::DefaultChipFile() : args_.simState;
    const std::string path = sim::ChipFileFor(base, Board());
    sim::ChipWait wait;
    wait.seconds = args_.waitSeconds;
    // Said at once even beside other ports: the user is kept waiting now.
    wait.waiting = [this](const std::string& message) {
      WriteText(stderr, "korvane-cli: " + Prefix() + message + "\n");
    };
    if (const Result taken = chip_.Begin(path, Board(), wait); !taken) {
      Error(Format(Tr("Zustandsdatei des simulierten Chips nicht nutzbar: %1"), taken.Text()));
      return kExitOutput;
    }
    chipTaken_ = true;
    const std::string pattern =
        sim::IsBoardName(device_)
            ? Tr("Hinweis: simulierter %1 (kein Gerät), Zustand in %2\n")
            : Tr("Hinweis: simulierter %1 hinter dem FT232R-Modell (kein Gerät), Zustand in %2\n");
    Note(Format(pattern, args_.simOptions.part->name, path));
    return kExitOk;
  }

  const Args& args_;
  const std::string name_;
  const std::string device_;
  const bool alone_;
  ComPort port_;
  IspJob job_ = JobOn(port_);
  sim::SharedChip chip_;
  bool chipTaken_ = false;
  std::string done_;
  std::string said_;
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

int ExitFor(VerifyOutcome outcome) {
  switch (outcome) {
    case VerifyOutcome::Same:
      return kExitOk;
    case VerifyOutcome::NoAnswer:
    case VerifyOutcome::Lost:
      return kExitNoAnswer;
    case VerifyOutcome::WrongChip:
      return kExitWrongChip;
    case VerifyOutcome::TooLarge:
      return kExitFile;  // as flash refuses it
    case VerifyOutcome::Locked:
      return kExitLocked;
    case VerifyOutcome::Differs:
    case VerifyOutcome::Stopped:
      return kExitVerify;
  }
  return kExitVerify;
}

int ExitFor(EraseOutcome outcome) {
  switch (outcome) {
    case EraseOutcome::Erased:
      return kExitOk;
    case EraseOutcome::NoAnswer:
    case EraseOutcome::Busy:
    case EraseOutcome::LostContact:
      return kExitNoAnswer;
    case EraseOutcome::WrongChip:
      return kExitWrongChip;
    case EraseOutcome::FlashKept:
    case EraseOutcome::LockBitsKept:
      return kExitVerify;
  }
  return kExitVerify;
}

// Files are read and checked before the port opens, so that a refused file
// leaves the target running undisturbed.
int LoadFlashFile(const std::string& file, FlashImage* image) {
  const HexLoad load = LoadForFlash(file);
  if (load.ok) {
    *image = *load.image;
    return kExitOk;
  }
  Error(Format(Tr("%1 (Chip nicht berührt)"), load.error));
  return kExitFile;
}

// With --part the EEPROM's size is known before the chip is asked, so a file
// too large for it leaves the target running as every other refused file does.
int LoadEepromFile(const std::string& file, const Part* part, std::vector<int>* image) {
  HexLoad load = HexLoadMemoryFile(file, kLargestEepromBytes, image);
  if (load.ok && load.dataBytes == 0) {
    load.ok = false;
    load.error = Format(Tr("Datei enthält keine Daten für das EEPROM: %1"), file);
  }
  int highest = static_cast<int>(image->size()) - 1;
  while (highest >= 0 && (*image)[static_cast<size_t>(highest)] < 0) --highest;
  if (load.ok && part != nullptr && highest >= static_cast<int>(part->eepromBytes)) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(highest));
    load.ok = false;
    load.error = Format(Tr("%1 reicht bis EEPROM-Adresse 0x%2, der %3 hat %4 Bytes EEPROM"), file,
                        address, part->name, part->eepromBytes);
  }
  if (load.ok) return kExitOk;
  Error(Format(Tr("%1 (Chip nicht berührt)"), load.error));
  return kExitFile;
}

// Writes `text` to `file`, to stdout for "-"; false (said) when that failed.
bool WriteOutput(const std::string& file, const std::string& text) {
  if (file == "-") {
    errno = 0;
    if (WriteText(stdout, text)) return true;
    Error(Format(Tr("Standardausgabe nicht schreibbar: %1"), FileErrorText(errno)));
    return false;
  }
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
    Error(Format(Tr("%1 lässt sich nicht schreiben: %2"), file, FileErrorText(errno)));
    return false;
  }
  return true;
}

// A part's name for the done lines.
std::string NameOf(const Part& part) { return std::string(part.name); }

// Read and signature learn the part from ReadChipInfo: the same refusal the
// writing jobs give, or empty.
std::string ExpectationText(const ChipInfo& info) {
  return ChipPartText(info.chip, TrNoop("nichts gelesen"));
}

int Flash(BoardRun& run, const FlashImage& image, bool fast) {
  std::optional<Progress> progress;
  const FlashTiming timing = fast ? kFastTiming : kWindowTiming;
  const auto start = std::chrono::steady_clock::now();

  run.Job().pageWords = 32;
  const FlashResult result =
      FlashWrite(run.Job(), image, run.Report(&progress, Tr("Schreiben"), Tr("Prüfen")), timing);
  if (progress) progress->Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    run.Error(FlashFailureText(result));
    return code;
  }
  const int written = result.pages - result.pagesSkipped;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", Seconds(start));
  if (result.pagesSkipped > 0) {
    run.Done(Format(Tr("Geschrieben und geprüft: %1 (%2 Bytes), %3 nur gelöscht in %4 s"),
                    PagesText(written), written * result.pageBytes, PagesText(result.pagesSkipped),
                    seconds));
  } else {
    run.Done(Format(Tr("Geschrieben und geprüft: %1 (%2 Bytes) in %3 s"), PagesText(written),
                    written * result.pageBytes, seconds));
  }
  return kExitOk;
}

int Verify(BoardRun& run, const FlashImage& image, const std::string& file) {
  std::optional<Progress> progress;
  const VerifyResult result =
      VerifyFlash(run.Job(), image, run.Report(&progress, Tr("Prüfen"), Tr("Prüfen")));
  if (progress) progress->Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    run.Error(VerifyFailureText(run.Job(), result));
    return code;
  }
  run.Done(Format(Tr("Geprüft: Flash stimmt mit %1 überein (%2, %3 Bytes)"), file,
                  PagesText(result.pagesRead), result.pagesRead * result.pageBytes));
  return kExitOk;
}

int Erase(BoardRun& run) {
  const EraseResult result = EraseChip(run.Job());
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    run.Error(EraseFailureText(result));
    return code;
  }
  run.Done(result.eepromKept
               ? Tr("Gelöscht und geprüft: Flash leer, Lock-Bits frei, EEPROM behalten (EESAVE "
                    "programmiert)")
               : Tr("Gelöscht und geprüft: Flash leer, Lock-Bits frei, EEPROM mitgelöscht "
                    "(EESAVE nicht programmiert)"));
  return kExitOk;
}

int FusePresetCommand(BoardRun& run, const std::string& which) {
  const FusePreset preset =
      which == "crystal" ? FusePreset::ExternalCrystal : FusePreset::Internal8MHz;
  FuseState fuses;
  RunFusePreset(run.Job(), fuses, preset, FuseReport{});
  const FuseWriteResult result = fuses.LastFuseWrite();
  switch (result.failure) {
    case FuseFailure::None:
      run.Done(Format(Tr("Fuses geschrieben und geprüft: high %1, low %2"),
                      ByteToHex(fuses.FuseHigh()), ByteToHex(fuses.FuseLow())));
      return kExitOk;
    case FuseFailure::NoAnswer:
      run.Error(NoAnswerText());
      return kExitNoAnswer;
    case FuseFailure::WrongChip:
      run.Error(FuseFailureText(result, fuses.FuseHigh(), fuses.FuseLow()));
      return kExitWrongChip;
    case FuseFailure::Busy:
      run.Error(FuseFailureText(result, fuses.FuseHigh(), fuses.FuseLow()));
      return kExitNoAnswer;
    case FuseFailure::NotTaken:
      break;
  }
  // Locked fuses are the usual reason; reading the lock bits tells.
  std::string text = FuseFailureText(result, fuses.FuseHigh(), fuses.FuseLow());
  if (const ChipInfo info = ReadChipInfo(run.Job()); info.answered)
    text += LockedFusesText(info.lockBits);
  run.Error(text);
  return kExitVerify;
}

// One fuse byte before and after, as --dry-run shows it.
void ShowFuseChange(BoardRun& run, const char* label, const BitNames& bits, uint8_t before,
                    uint8_t after) {
  run.Done(Format(Tr("%1 jetzt: %2"), label, FuseBitsText(bits, before)));
  run.Done(Format(after == before ? Tr("%1 neu:   %2 (unverändert)") : Tr("%1 neu:   %2"),
                  std::string(std::strlen(label), ' '), FuseBitsText(bits, after)));
}

// "low A4 (vorher E1)" or "high D9 (unverändert)".
std::string FuseChangeText(const char* label, uint8_t before, uint8_t after) {
  return after == before
             ? Format(Tr("%1 %2 (unverändert)"), label, ByteToHex(after))
             : Format(Tr("%1 %2 (vorher %3)"), label, ByteToHex(after), ByteToHex(before));
}

constexpr const char* kForceHint = TrNoop(
    "--force schreibt trotzdem; danach erreicht dieser Adapter den Chip womöglich nie wieder "
    "(SPIEN, RSTDISBL, DWEN: nur ein 12-V-Programmiergerät holt ihn zurück; ein Takt: erst "
    "wenn er auf der Platine anliegt)");

int FuseWriteCommand(BoardRun& run) {
  const Args& args = run.Arguments();
  const CustomFuseResult result = WriteFuseValues(run.Job(), args.fuses, args.force, args.dryRun);
  const Part* part = result.chip.part;
  if (args.dryRun && part != nullptr &&
      (result.outcome == CustomFuseOutcome::Checked ||
       result.outcome == CustomFuseOutcome::Hazard)) {
    run.Done(Format(Tr("Probelauf für %1 (0 = programmiert), nichts geschrieben:"), NameOf(*part)));
    ShowFuseChange(run, "Fuse low ", part->low.bits, result.oldLow, result.newLow);
    ShowFuseChange(run, "Fuse high", part->high.bits, result.oldHigh, result.newHigh);
    if (part->extended.present)
      ShowFuseChange(run, "Fuse ext ", part->extended.bits, result.oldExtended, result.newExtended);
    for (const std::string& hazard : result.hazards) run.Done(Format(Tr("Gefahr: %1"), hazard));
    if (!result.hazards.empty()) run.Done(Tr("Ohne --force würde das abgelehnt."));
    return kExitOk;
  }
  const int code = ExitFor(result.outcome);
  if (code != kExitOk) {
    // The text names every hazard and, for fuses not taken, the lock bits.
    run.Error(CustomFuseFailureText(result));
    if (result.outcome == CustomFuseOutcome::Hazard) run.Error(Tr(kForceHint));
    return code;
  }
  for (const std::string& hazard : result.hazards)
    run.Error(Format(Tr("Warnung: mit --force geschrieben: %1"), hazard));
  const std::string low = FuseChangeText("low", result.oldLow, result.readLow);
  const std::string high = FuseChangeText("high", result.oldHigh, result.readHigh);
  if (part != nullptr && part->extended.present) {
    run.Done(Format(Tr("Fuses geschrieben und geprüft: %1, %2, %3"), low, high,
                    FuseChangeText("ext", result.oldExtended, result.readExtended)));
  } else {
    run.Done(Format(Tr("Fuses geschrieben und geprüft: %1, %2"), low, high));
  }
  return kExitOk;
}

int Read(BoardRun& run, const std::string& file) {
  std::optional<Progress> progress;
  FlashContents contents = ReadFlash(run.Job(), run.Report(&progress, Tr("Lesen"), Tr("Lesen")));
  if (progress) progress->Finish();
  if (const int code = ExitFor(contents.outcome); code != kExitOk) {
    run.Error(ReadFailureText(run.Job(), contents));
    return code;
  }
  const size_t whole = contents.bytes.size();
  contents.bytes.resize(TrimErased(contents.bytes));
  if (!WriteOutput(file, HexWriteText(contents.bytes))) return kExitOutput;
  run.Done(Format(Tr("Gelesen: %1 Bytes (von %2 im Flash des %3) nach %4"), contents.bytes.size(),
                  whole, NameOf(*run.Job().currentPart), file));
  return kExitOk;
}

int EepromWrite(BoardRun& run, const std::vector<int>& image) {
  std::optional<Progress> progress;
  const EepromResult result =
      WriteEeprom(run.Job(), image,
                  run.Report(&progress, "EEPROM", Tr("Prüfen"), TrNoop("Byte"), TrNoop("Bytes")));
  if (progress) progress->Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    run.Error(EepromFailureText(run.Job(), result));
    return code;
  }
  run.Done(
      Format(Tr("EEPROM geschrieben und geprüft: %1 Bytes geschrieben, %2 waren schon richtig"),
             result.bytesWritten, result.bytesUnchanged));
  return kExitOk;
}

int EepromRead(BoardRun& run, const std::string& file) {
  std::optional<Progress> progress;
  const EepromResult result = ReadEeprom(
      run.Job(), run.Report(&progress, Tr("Lesen"), Tr("Lesen"), TrNoop("Byte"), TrNoop("Bytes")));
  if (progress) progress->Finish();
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    run.Error(EepromFailureText(run.Job(), result));
    return code;
  }
  if (!WriteOutput(file, HexWriteText(result.bytes, ErasedRecords::Kept))) return kExitOutput;
  run.Done(Format(Tr("Gelesen: %1 Bytes EEPROM des %2 nach %3"), result.bytes.size(),
                  NameOf(*run.Job().currentPart), file));
  return kExitOk;
}

// What the lock bits still allow, after the bits themselves.
std::string LockMeaning(uint8_t lockBits) {
  const bool reading = LockForbidsReading(lockBits), writing = LockForbidsFuseWrites(lockBits);
  if (!reading && !writing) return Tr("nichts gesperrt");
  if (reading && writing)
    return Tr("Auslesen und Schreiben gesperrt (nur das Löschen beim Flashen gibt sie frei)");
  return reading ? Tr("Auslesen gesperrt (nur das Löschen beim Flashen gibt sie frei)")
                 : Tr("Schreiben gesperrt (nur das Löschen beim Flashen gibt sie frei)");
}

std::string LockLine(const Part& part, uint8_t lockBits) {
  return Format(Tr("Lock-Bits:    %1; %2"), FuseBitsText(part.lock.bits, lockBits),
                LockMeaning(lockBits));
}

// ReadChipInfo for a command that needs a known chip; 0 when it is one.
int ReadKnownChip(BoardRun& run, ChipInfo* info) {
  *info = ReadChipInfo(run.Job());
  if (!info->answered) {
    run.Error(NoAnswerText());
    return kExitNoAnswer;
  }
  if (const std::string text = ExpectationText(*info); !text.empty()) {
    run.Error(text);
    return kExitWrongChip;
  }
  return kExitOk;
}

int LockRead(BoardRun& run) {
  ChipInfo info;
  if (const int code = ReadKnownChip(run, &info); code != kExitOk) return code;
  run.Done(LockLine(*info.part, info.lockBits));
  run.Done(Tr("(0 = programmiert)"));
  return kExitOk;
}

int LockWrite(BoardRun& run, const std::string& value) {
  const LockWriteResult result = WriteLockBits(run.Job(), *ParseByte(value));
  if (const int code = ExitFor(result.outcome); code != kExitOk) {
    run.Error(LockFailureText(result));
    return code;
  }
  const Part& part = result.chip.part != nullptr ? *result.chip.part : *run.Job().currentPart;
  run.Done(Format(Tr("Lock-Bits geschrieben und geprüft: %1 (vorher %2); %3"),
                  FuseBitsText(part.lock.bits, result.read), ByteToHex(result.before),
                  LockMeaning(result.read)));
  return kExitOk;
}

int Signature(BoardRun& run) {
  const ChipInfo info = ReadChipInfo(run.Job());
  if (!info.answered) {
    run.Error(NoAnswerText());
    return kExitNoAnswer;
  }
  // Without --part an unknown chip is shown as far as it can be; one that is
  // not the chip asked for is refused, as every other command refuses it.
  if (const std::string text = ExpectationText(info);
      !text.empty() && (info.part != nullptr || run.Job().expectedPart != nullptr)) {
    run.Error(text);
    return kExitWrongChip;
  }
  const Part* part = info.part;
  run.Done(Format(Tr("Signatur:     %1 (%2)"), SignatureText(info.signature),
                  part ? NameOf(*part) : Tr("unbekannter Chip")));
  const auto fuse = [&](const char* label, const FuseByte* byte, uint8_t value) {
    run.Done(std::string(label) + (part ? FuseBitsText(byte->bits, value) : ByteToHex(value)));
  };
  fuse("Fuse low:     ", part ? &part->low : nullptr, info.fuseLow);
  fuse("Fuse high:    ", part ? &part->high : nullptr, info.fuseHigh);
  if (part != nullptr && part->extended.present)
    fuse("Fuse ext:     ", &part->extended, info.fuseExtended);
  if (part != nullptr) {
    run.Done(LockLine(*part, info.lockBits));
  } else {
    run.Done(Format(Tr("Lock-Bits:    %1"), ByteToHex(info.lockBits)));
  }
  // Appended rather than added to a literal: GCC 12 misreads that (-Wrestrict).
  std::string bytes;
  const size_t count = part ? std::min<size_t>(part->calibrationBytes, info.calibration.size())
                            : info.calibration.size();
  for (size_t i = 0; i < count; ++i) bytes.append(" ").append(ByteToHex(info.calibration[i]));
  run.Done(Format(Tr("Kalibrierung:%1"), bytes));
  if (part != nullptr) run.Done(Tr("(Fuse- und Lock-Bits: 0 = programmiert)"));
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
  explicit TerminalSession(BoardRun& run) : run_(run), port_(run.Port()), terminal_(run.Port()) {}

  // Moves what has arrived on the port to stdout; false when nothing had.
  bool Receive() {
    uint8_t buffer[4096];
    const size_t got = terminal_.Receive(buffer, sizeof buffer);
    if (got > 0 && !outputFailed_ &&
        !WriteText(stdout, std::string_view(reinterpret_cast<const char*>(buffer), got)))
      outputFailed_ = true;
    return got > 0;
  }

  void Send(const std::string& bytes) {
    // Every byte as a key typed into the text entry: sent as it is.
    for (const char byte : bytes) terminal_.TextKey(byte);
  }

  bool Failed() const { return outputFailed_ || !port_.PortLastError().ok; }

  // The exit code, the failure said; kExitOk when there was none.
  int Outcome() const {
    if (const platform::Status status = port_.PortLastError(); !status.ok) {
      run_.Error(
          Format(Tr("Port %1 ausgefallen: %2"), run_.PortName(),
                 status.osError != 0 ? OsErrorText(status.osError) : std::string(status.op)));
      return kExitPort;
    }
    if (outputFailed_) {
      run_.Error(Tr("Standardausgabe nicht schreibbar: empfangene Bytes verloren"));
      return kExitOutput;
    }
    return kExitOk;
  }

  // Says once when the simulated chip's program could not keep up with the
  // wall clock.
  void TellWhenBehind() {
    if (!run_.Simulated() || toldBehind_ || !sim::TargetFellBehind(run_.Board())) return;
    toldBehind_ = true;
    WriteText(stderr, Tr("Hinweis: der Rechner kommt mit dem simulierten Chip nicht mit, sein "
                         "Programm läuft langsamer als in Echtzeit\n"));
  }

 private:
  BoardRun& run_;
  ComPort& port_;
  Terminal terminal_;
  bool outputFailed_ = false;
  bool toldBehind_ = false;
};

// On the virtual clock nothing can be typed while time passes: the input is
// sent whole at the start, then the clock runs in steps to the end.
void TerminalVirtual(const Args& args, ComPort& port, TerminalSession* session) {
  const double startMs = port.ClockMs();
  while (!interrupted && !session->Failed() && port.ClockMs() < startMs + kStartUpMs) {
    port.ClockDelay(kStepMs);
    session->Receive();
  }
  // A terminal on stdin would only wait for the user: it is not read.
  if (!InputIsTerminal()) {
    const std::string input = ReadInputWhole(kInputLimit + 1);
    if (input.size() > kInputLimit)
      WriteText(stderr, Tr("Hinweis: von der Eingabe wird nur das erste MiB gesendet\n"));
    for (size_t at = 0; at < std::min(input.size(), kInputLimit) && !interrupted;
         at += kBytesPerTurn) {
      session->Send(input.substr(at, std::min(kBytesPerTurn, kInputLimit - at)));
      session->Receive();
      if (session->Failed()) return;
    }
  }
  const double endMs =
      args.forSeconds ? startMs + *args.forSeconds * 1000 : port.ClockMs() + kLingerMs;
  while (!interrupted && !session->Failed() && port.ClockMs() < endMs) {
    port.ClockDelay(std::min(kStepMs, endMs - port.ClockMs()));
    session->Receive();
  }
}

// In real time one loop takes what stdin has, sends it, and shows what the
// port has received, pausing a little when nothing moved.
void TerminalRealTime(const Args& args, ComPort& port, TerminalSession* session) {
  const double startMs = port.ClockMs();
  double endMs = args.forSeconds ? startMs + *args.forSeconds * 1000 : 0;
  bool inputEnded = false;
  while (!interrupted && !session->Failed()) {
    bool moved = false;
    if (!inputEnded && port.ClockMs() >= startMs + kStartUpMs) {
      InputChunk chunk = ReadInputNow(kBytesPerTurn);
      session->Send(chunk.bytes);
      moved = !chunk.bytes.empty();
      inputEnded = chunk.ended;
      if (inputEnded && !args.forSeconds) endMs = port.ClockMs() + kLingerMs;
    }
    moved |= session->Receive();
    session->TellWhenBehind();
    if ((args.forSeconds || inputEnded) && port.ClockMs() >= endMs) break;
    if (!moved) port.ClockSleep(kPauseMs);
  }
  session->Receive();
}

int TerminalCommand(BoardRun& run) {
  const Args& args = run.Arguments();
  if (run.Simulated() && args.simOptions.target == sim::TargetProgram::Firmware &&
      !sim::FirmwareAvailable())
    run.Note(
        Tr("Hinweis: dieses Programm kann das Flash des simulierten Chips nicht "
           "ausführen; er sendet nur zurück, was er empfängt\n"));
  if (run.Simulated() && !sim::TargetError(run.Board()).empty())
    run.Error(Format(Tr("Warnung: das Programm im Flash des simulierten Chips läuft nicht: %1"),
                     sim::TargetError(run.Board())));
  KeepOutputFailuresVisible();
  interrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  TerminalSession session(run);
  if (run.Simulated() && args.simOptions.virtualClock) {
    TerminalVirtual(args, run.Port(), &session);
  } else {
    TerminalRealTime(args, run.Port(), &session);
  }
  std::signal(SIGINT, SIG_DFL);
  return session.Outcome();
}

// ---- ports -------------------------------------------------------------------

std::string BreakText(BreakSupport support) {
  switch (support) {
    case BreakSupport::Real:
      return Tr("Break: ja");
    case BreakSupport::Faked:
      return Tr("Break: nein (nur nachgeahmt, SCK bleibt stehen)");
    case BreakSupport::Unknown:
      break;
  }
  return Tr("Break: unbekannt");
}

// One port a line, its name first and padded, so that it can be copied into
// --port; what the system could not be asked goes to stderr.
int Ports(const Args& args) {
  // Only the model's listing is wanted: no simulated chip, no state file.
  if (args.ftdiModel.on) ftdi::InstallModel(args.ftdiModel.options);
  const PortListing listing = PortList();
  if (args.ftdiModel.on) ftdi::UninstallModel();
  for (const std::string& note : listing.notes)
    WriteText(stderr, Format(Tr("Hinweis: %1\n"), note));
  if (listing.ports.empty()) {
    WriteText(stdout, PortListEmptyText() + "\n");
    return kExitOk;
  }
  size_t width = 0;
  for (const PortInfo& port : listing.ports) width = std::max(width, port.name.size());
  std::string text;
  for (const PortInfo& port : listing.ports) {
    std::string line =
        port.name + std::string(width - port.name.size() + 2, ' ') + port.description;
    // A bit-bang cable drives SCK itself; the break does not matter there.
    if (!port.bitbang) line += "; " + BreakText(port.breakSupport);
    if (!port.stableName.empty()) line += "; " + Format(Tr("fester Name: %1"), port.stableName);
    text += line + "\n";
  }
  WriteText(stdout, text);
  return kExitOk;
}

// What the files hold, read before any port opens.
struct Inputs {
  FlashImage flash;
  std::vector<int> eeprom;
};

int Run(BoardRun& run, const Inputs& inputs) {
  const Args& args = run.Arguments();
  if (args.command == "terminal") return TerminalCommand(run);
  if (args.command == "flash") return Flash(run, inputs.flash, args.fast);
  if (args.command == "verify") return Verify(run, inputs.flash, args.operands[0]);
  if (args.command == "erase") return Erase(run);
  if (args.command == "read") return Read(run, args.operands[0]);
  if (args.command == "signature") return Signature(run);
  if (args.Is("fuses", "write")) return FuseWriteCommand(run);
  if (args.command == "fuses") return FusePresetCommand(run, args.Action());
  if (args.Is("lock", "read")) return LockRead(run);
  if (args.Is("lock", "write")) return LockWrite(run, args.operands[1]);
  if (args.Is("eeprom", "read")) return EepromRead(run, args.operands[1]);
  if (args.Is("eeprom", "write")) return EepromWrite(run, inputs.eeprom);
  return kExitUsage;
}

// One port's whole share: open, the command, close. Its done lines are
// kept back until the simulated chip's state is safe, so that "done" is
// never shown for what the next command will not see.
int RunBoard(BoardRun& run, const Inputs& inputs) {
  if (int code = run.Open(); code != kExitOk) {
    run.Close();
    return code;
  }
  const int code = Run(run, inputs);
  std::string unsaved;
  if (run.Close(&unsaved)) return code;
  // The command did its work on the simulated chip, but its file keeps
  // something else: say both, and do not call it done.
  const std::string& done = run.DoneText();
  if (code == kExitOk && !done.empty()) {
    run.Error(Format(Tr("Zustand des simulierten Chips nicht gespeichert: %1; der nächste Befehl "
                        "sieht nicht, was dieser getan hat (%2)"),
                     unsaved, done.substr(0, done.find('\n'))));
  } else {
    run.Error(Format(Tr("Zustand des simulierten Chips nicht gespeichert: %1"), unsaved));
  }
  run.ForgetDone();
  return code == kExitOk ? kExitOutput : code;
}

// Whether --lang (or --lang=…) is given more than once, counted as the
// language's own parser finds it.
bool LanguageGivenTwice(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--lang") {
      ++count;
      ++i;
    } else if (arg.rfind("--lang=", 0) == 0) {
      ++count;
    }
  }
  return count > 1;
}

int Main(int argc, char** argv, const MissingStreams& missing) {
  // First of all: every text from here on is in the language chosen.
  const LanguageChoice choice = ChooseLanguage(argc, argv);
  SetLanguage(choice.language);
  if (const std::string error = LanguageChoiceError(choice); !error.empty()) {
    Error(error);
    return kExitUsage;
  }
  if (LanguageGivenTwice(argc, argv)) {
    Error(Format(Tr("%1 doppelt angegeben"), "--lang"));
    return kExitUsage;
  }
  // "ftdi…" names open a cable through libftdi1, unless the model stands in.
  ftdi::RegisterFtdiBackend();
  int exitCode = kExitUsage;
  const std::optional<Args> args = Parse(WithoutLanguageOption(argc, argv), &exitCode);
  if (!args) return exitCode;
  if (args->command == "ports") return Ports(*args);
  // What it would print had nowhere to go; known now, before the chip.
  if (missing.output && (args->command == "terminal" || args->WritesToStdout())) {
    Error(Format(Tr("Standardausgabe geschlossen: %1 hat nichts, wohin es ausgeben kann (Chip "
                    "nicht berührt)"),
                 args->command == "terminal" ? "terminal"
                 : args->command == "read"   ? "read -"
                                             : "eeprom read -"));
    return kExitOutput;
  }

  Inputs inputs;
  if (args->command == "flash" || args->command == "verify") {
    if (int code = LoadFlashFile(args->operands[0], &inputs.flash); code != kExitOk) return code;
  }
  if (args->Is("eeprom", "write")) {
    if (int code = LoadEepromFile(args->operands[1], args->part, &inputs.eeprom); code != kExitOk)
      return code;
  }
  Simulation simulation(*args);
  simulation.Start();
  const size_t count = args->ports.size();
  std::vector<std::unique_ptr<BoardRun>> runs;
  for (size_t i = 0; i < count; ++i)
    runs.push_back(std::make_unique<BoardRun>(*args, i, count == 1));
  std::vector<int> codes(count, kExitOk);
  if (count == 1) {
    codes[0] = RunBoard(*runs[0], inputs);
  } else {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i)
      threads.emplace_back([&, i] { codes[i] = RunBoard(*runs[i], inputs); });
    for (std::thread& thread : threads) thread.join();
  }
  // stdout carries the HEX of "-": the done lines go beside it.
  std::FILE* doneTo = args->WritesToStdout() ? stderr : stdout;
  int worst = kExitOk;
  for (size_t i = 0; i < count; ++i) {
    WriteText(stderr, runs[i]->Said());
    WriteText(doneTo, runs[i]->DoneText());
    worst = std::max(worst, codes[i]);
  }
  return worst;
}

}  // namespace
}  // namespace korvane::cli

int main(int argc, char** argv) {
  // Before anything opens a file, which could otherwise get a standard descriptor.
  const korvane::MissingStreams missing = korvane::FillMissingStandardStreams();
  if (missing.unfilled) return korvane::cli::kExitOutput;
  return korvane::cli::Main(argc, argv, missing);
}
