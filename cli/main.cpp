// korvane-cli: the window's programming commands from a shell. Same core
// procedures in the same order as the window; German messages; exit status
// says what happened.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/messages.h"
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
  std::string device;  // what the port stands for: a path or "sim"
  std::string simState;
  bool fast = false;
  // How long to wait for the simulated chip while another process uses it.
  double waitSeconds = 5;
  sim::Options simOptions;  // when device is "sim"
};

// Seconds as the user writes them: a plain number from 0 to an hour.
std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(value >= 0.0 && value <= 3600.0)) return std::nullopt;
  return value;
}

// The device a --port value stands for, or "" when it names none.
std::string DeviceForPort(const std::string& port) {
  if (port == "sim" || port.find('/') != std::string::npos) return port;
  if (PortComNumber(port) > 0) return PortDeviceFor(port);
  return "";
}

void Error(const std::string& text) { WriteText(stderr, "korvane-cli: " + text + "\n"); }

// What a command did, for stdout. It is held back until the simulated chip's
// state is safe, so that "done" is never printed for what the next command
// will not see.
std::string doneText;

void Done(const std::string& line) { doneText += line + "\n"; }

std::optional<Args> Parse(int argc, char** argv, int* exitCode) {
  *exitCode = kExitUsage;
  Args args;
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
    if (arg == "--fast") {
      args.fast = true;
    } else if (arg == "--port" || arg == "--sim-state" || arg == "--wait") {
      if (i + 1 >= argc) {
        Error(arg + " braucht einen Wert");
        return std::nullopt;
      }
      const std::string value = argv[++i];
      if (arg == "--wait") {
        const std::optional<double> seconds = ParseSeconds(value);
        if (!seconds) {
          Error("--wait " + value + ": erwartet Sekunden von 0 bis 3600");
          return std::nullopt;
        }
        args.waitSeconds = *seconds;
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
  if (args.command != "flash" && args.command != "fuses" && args.command != "read" &&
      args.command != "signature") {
    Error("unbekannter Befehl " + args.command + " (--help zeigt alle)");
    return std::nullopt;
  }
  const size_t wanted = args.command == "signature" ? 0 : 1;
  if (args.operands.size() != wanted) {
    Error(args.command + (wanted ? " braucht ein Argument" : " nimmt kein Argument"));
    return std::nullopt;
  }
  if (args.fast && args.command != "flash") {
    Error("--fast gilt nur für flash");
    return std::nullopt;
  }
  if (args.command == "fuses" && args.operands[0] != "crystal" &&
      args.operands[0] != "internal8") {
    Error("fuses " + args.operands[0] + ": erwartet crystal oder internal8");
    return std::nullopt;
  }
  args.device = DeviceForPort(args.port);
  if (args.device.empty()) {
    Error("--port " + args.port + ": " + PortComNameError(args.port) +
          " (erwartet COM1 ... COM256, \\\\.\\COM<n>, einen Gerätepfad oder sim)");
    return std::nullopt;
  }
  if (std::string error; args.device == "sim" && !sim::OptionsFromEnvironment(&args.simOptions, &error)) {
    Error(error);
    return std::nullopt;
  }
  return args;
}

// The port a --port value stands for, opened as the window opens a port:
// 9600 baud, 300 ms time-outs, target released from reset.
class Session {
 public:
  ~Session() { Close(); }

  // Returns an exit code; kExitOk when the port is open.
  int Open(const Args& args) {
    // The one port this process uses goes by COM1, whatever the user named.
    PortMapDevice(1, args.device);
    const std::string portText = "COM1:9600,N,8,1";
    if (args.device == "sim") {
      if (int code = StartSimulation(args); code != kExitOk) return code;
      simulated_ = true;
    }

    if (PortOpen(portText) != 1) {
      const std::string name =
          PortDevice() == args.port ? args.port : args.port + " (" + PortDevice() + ")";
      Error("Port " + name + " lässt sich nicht öffnen: " + PortOpenErrorText());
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
    PortClose();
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
    const std::string path = args.simState.empty() ? sim::DefaultChipFile() : args.simState;
    sim::Install(args.simOptions);
    sim::ChipWait wait;
    wait.seconds = args.waitSeconds;
    wait.waiting = [](const std::string& message) { Error(message); };
    std::string error;
    if (!sim::BeginSharedChip(path, &error, wait)) {
      Error("Zustandsdatei des simulierten Chips nicht nutzbar: " + error);
      return kExitOutput;
    }
    WriteText(stderr, "Hinweis: simulierter ATmega8 (kein Gerät), Zustand in " + path + "\n");
    return kExitOk;
  }

  bool simulated_ = false;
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
      return kExitNoAnswer;
    case FlashOutcome::WrongChip:
      return kExitWrongChip;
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
      return kExitNoAnswer;
    case ReadOutcome::WrongChip:
      return kExitWrongChip;
    case ReadOutcome::Locked:
      return kExitLocked;
  }
  return kExitNoAnswer;
}

// The file is read and checked before the port opens, so that a refused file
// leaves the target running undisturbed.
int LoadFlashFile(const std::string& file) {
  const HexLoad load = LoadForFlash(file);
  if (load.ok) return kExitOk;
  Error(load.error + " (Chip nicht berührt)");
  return kExitFile;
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
                     std::to_string(written * 64) + " Bytes)";
  if (result.pagesSkipped > 0) text += ", " + PagesText(result.pagesSkipped) + " nur gelöscht";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s", Seconds(start));
  Done(text + seconds);
  return kExitOk;
}

int Fuses(const std::string& which) {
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
    case FuseFailure::NotTaken:
      break;
  }
  // Locked fuses are the usual reason; reading the lock bits tells.
  std::string text = FuseFailureText(result, FuseHigh(), FuseLow());
  if (const ChipInfo info = ReadChipInfo(); info.answered) text += LockedFusesText(info.lockBits);
  Error(text);
  return kExitVerify;
}

int Read(const std::string& file) {
  Progress progress(stderr, IsTerminal(stderr));
  FlashContents contents = ReadFlash(kChipFlashBytes, progress.Report("Lesen", "Lesen"));
  progress.Finish();
  if (const int code = ExitFor(contents.outcome); code != kExitOk) {
    Error(ReadFailureText(contents));
    return code;
  }
  contents.bytes.resize(TrimErased(contents.bytes));
  // Streams leave errno as the C runtime set it, and a successful open may
  // leave a stale value behind: cleared before each step that can fail.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) {
    errno = 0;
    out << HexWriteText(contents.bytes);
    out.close();
  }
  if (!out) {
    Error(file + " lässt sich nicht schreiben: " + FileErrorText(errno));
    return kExitOutput;
  }
  Done("Gelesen: " + std::to_string(contents.bytes.size()) + " Bytes nach " + file);
  return kExitOk;
}

int Signature() {
  const ChipInfo info = ReadChipInfo();
  if (!info.answered) {
    Error(NoAnswerText());
    return kExitNoAnswer;
  }
  Done("Signatur:     " + SignatureText(info.signature) +
       (info.IsAtmega8() ? " (ATmega8)" : " (kein ATmega8)"));
  Done("Fuse high:    " + ByteToHex(info.fuseHigh));
  Done("Fuse low:     " + ByteToHex(info.fuseLow));
  Done("Lock-Bits:    " + ByteToHex(info.lockBits));
  Done("Kalibrierung: " + ByteToHex(info.calibration[0]) + " " + ByteToHex(info.calibration[1]) +
       " " + ByteToHex(info.calibration[2]) + " " + ByteToHex(info.calibration[3]));
  return kExitOk;
}

int Main(int argc, char** argv) {
  int exitCode = kExitUsage;
  const std::optional<Args> args = Parse(argc, argv, &exitCode);
  if (!args) return exitCode;

  if (args->command == "flash") {
    if (int code = LoadFlashFile(args->operands[0]); code != kExitOk) return code;
  }
  Session session;
  if (int code = session.Open(*args); code != kExitOk) return code;
  int code = kExitUsage;
  if (args->command == "flash") code = Flash(args->fast);
  if (args->command == "fuses") code = Fuses(args->operands[0]);
  if (args->command == "read") code = Read(args->operands[0]);
  if (args->command == "signature") code = Signature();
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
