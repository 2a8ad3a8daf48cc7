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

#include "cli/progress.h"
#include "cli/stderr_terminal.h"
#include "image/hex.h"
#include "image/hex_writer.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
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
};

constexpr const char* kHelp =
    "Aufruf: korvane-cli BEFEHL [ARGUMENTE] [--port PORT] [--sim-state DATEI]\n"
    "\n"
    "Befehle:\n"
    "  flash DATEI.hex          Flash löschen, Datei schreiben und zurücklesen\n"
    "  fuses crystal|internal8  Fuses setzen: externer Quarz (DF/BF) oder\n"
    "                           interner Oszillator 8 MHz (DF/A4), dann prüfen\n"
    "  read AUS.hex             Flash auslesen (ohne gelöschte Bytes am Ende)\n"
    "  signature                Signatur, Fuses, Lock- und Kalibrierbytes zeigen\n"
    "\n"
    "Optionen:\n"
    "  --port PORT        COM1 ... COM9, ein Gerätepfad wie /dev/ttyUSB0, oder\n"
    "                     sim für den eingebauten simulierten ATmega8 (Vorgabe)\n"
    "  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:\n"
    "                     $KORVANE_SIM_STATE, sonst ~/.local/state/korvane/sim-atmega8.bin)\n"
    "  --fast             nur bei flash: die Wartezeiten des Chips (mit Reserve)\n"
    "                     statt der des Fensters; gelöschte Seiten nicht schreiben\n"
    "  --help, --version\n"
    "\n"
    "COM<n> ist /dev/ttyS<n-1>, außer $KORVANE_COM<n> nennt ein anderes Gerät\n"
    "(oder sim).\n"
    "\n"
    "Exit-Status:\n"
    "  0  erfolgreich (geschrieben und geprüft)\n"
    "  2  Aufruf falsch\n"
    "  3  Datei fehlt oder HEX-Datei fehlerhaft (Chip unberührt)\n"
    "  4  Port lässt sich nicht öffnen\n"
    "  5  Chip antwortet nicht\n"
    "  6  Prüfung fehlgeschlagen (Chip enthält nicht, was geschrieben wurde)\n"
    "  7  Ausgabe- oder Zustandsdatei nicht schreibbar\n";

struct Args {
  std::string command;
  std::vector<std::string> operands;
  std::string port = "sim";
  std::string simState;
  bool fast = false;
};

void Error(const std::string& text) { std::fprintf(stderr, "korvane-cli: %s\n", text.c_str()); }

std::optional<Args> Parse(int argc, char** argv, int* exitCode) {
  *exitCode = kExitUsage;
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      *exitCode = kExitOk;
      return std::nullopt;
    }
    if (arg == "--version") {
      std::printf("korvane-cli %s\n", kVersion);
      *exitCode = kExitOk;
      return std::nullopt;
    }
    if (arg == "--fast") {
      args.fast = true;
    } else if (arg == "--port" || arg == "--sim-state") {
      if (i + 1 >= argc) {
        Error(arg + " braucht einen Wert");
        return std::nullopt;
      }
      (arg == "--port" ? args.port : args.simState) = argv[++i];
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
  return args;
}

// The port a --port value stands for, opened as the window opens a port:
// 9600 baud, 300 ms time-outs, target released from reset.
class Session {
 public:
  ~Session() { Close(); }

  // Returns an exit code; kExitOk when the port is open.
  int Open(const Args& args) {
    std::string portText;
    const std::string& port = args.port;
    if (port == "sim") {
      PortMapDevice(1, "sim");
      portText = "COM1:9600,N,8,1";
    } else if (port.find('/') != std::string::npos) {
      PortMapDevice(1, port);
      portText = "COM1:9600,N,8,1";
    } else if (PortDeviceFor(port) != port) {  // a COM<n> name the serial layer maps
      portText = port + ":9600,N,8,1";
    } else {
      Error("--port " + port + ": erwartet COM1 ... COM9, einen Gerätepfad oder sim");
      return kExitUsage;
    }
    const std::string name = port == "sim" || port.find('/') != std::string::npos ? "COM1" : port;
    if (PortDeviceFor(name) == "sim") {
      if (int code = StartSimulation(args); code != kExitOk) return code;
      simulated_ = true;
    }

    if (PortOpen(portText) != 1) {
      const platform::Status error = PortLastError();
      std::string why = error.osError ? std::strerror(error.osError) : "Einstellungen abgelehnt";
      Error("Port " + port + " lässt sich nicht öffnen (" + PortDevice() + ": " + why + ")");
      return kExitPort;
    }
    PortSetTimeouts(300);
    LineRts(true);
    ClockStart();
    return kExitOk;
  }

  // Writes the simulated chip back to its file; false when that failed.
  bool Close() {
    PortClose();
    if (!simulated_) return true;
    simulated_ = false;
    // A real chip would have ignored these instructions too; say so.
    if (const auto& violations = sim::Violations(); !violations.empty()) {
      Error("Warnung: der simulierte Chip hat " + std::to_string(violations.size()) +
            " Befehle wegen verletzter Zeiten ignoriert, zuerst: " + violations.front());
    }
    std::string error;
    const bool saved = sim::EndSharedChip(&error);
    if (!saved) Error("Zustand des simulierten Chips nicht gespeichert: " + error);
    sim::Uninstall();
    return saved;
  }

 private:
  static int StartSimulation(const Args& args) {
    const std::string path = args.simState.empty() ? sim::DefaultChipFile() : args.simState;
    sim::Install(sim::OptionsFromEnvironment());
    std::string error;
    if (!sim::BeginSharedChip(path, &error)) {
      Error("Zustandsdatei des simulierten Chips nicht nutzbar: " + error);
      return kExitOutput;
    }
    std::fprintf(stderr, "Hinweis: simulierter ATmega8 (kein Gerät), Zustand in %s\n",
                 path.c_str());
    return kExitOk;
  }

  bool simulated_ = false;
};

constexpr const char* kNoAnswer =
    "Der Chip antwortet nicht (kein Echo auf Programming Enable): Adapter, "
    "Stromversorgung des Zielsystems und Port prüfen";

std::string Hex2(int value) { return ByteToHex(value & 0xFF); }

std::string Hex4(int value) { return Hex2(value >> 8) + Hex2(value); }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Flash(const std::string& file, bool fast) {
  Progress progress(stderr, StderrIsTerminal());
  FlashCommandHooks hooks;
  hooks.chooseFile = [&](const std::string&) { return std::optional<std::string>(file); };
  hooks.showError = [](const std::string& e) { Error(e + " (Chip nicht berührt)"); };
  hooks.report = progress.Report("Schreiben", "Prüfen");
  if (fast) hooks.timing = kFastTiming;
  const auto start = std::chrono::steady_clock::now();

  const FlashCommandResult result = RunFlashCommand(hooks);
  progress.Finish();
  switch (result.outcome) {
    case FlashCommandOutcome::Cancelled:
    case FlashCommandOutcome::FileRejected: return kExitFile;
    case FlashCommandOutcome::NoAnswer: Error(kNoAnswer); return kExitNoAnswer;
    case FlashCommandOutcome::VerifyFailed:
      Error("Prüfung fehlgeschlagen: Adresse 0x" + Hex4(result.write.badAddress) + " enthält 0x" +
            Hex2(result.write.actual) + " statt 0x" + Hex2(result.write.expected));
      return kExitVerify;
    case FlashCommandOutcome::Written: break;
  }
  std::printf("Geschrieben und geprüft: %d Seiten (%d Bytes) in %.1f s\n", result.write.pages,
              result.write.pages * 64, Seconds(start));
  return kExitOk;
}

int Fuses(const std::string& which) {
  const FusePreset preset =
      which == "crystal" ? FusePreset::ExternalCrystal : FusePreset::Internal8MHz;
  RunFusePreset(preset, FuseReport{});
  if (FuseError() == 0) {
    std::printf("Fuses geschrieben und geprüft: high %s, low %s\n", Hex2(FuseHigh()).c_str(),
                Hex2(FuseLow()).c_str());
    return kExitOk;
  }
  // Tell a silent chip from one that kept other fuses.
  const ChipInfo info = ReadChipInfo();
  if (!info.answered) {
    Error(kNoAnswer);
    return kExitNoAnswer;
  }
  Error("Fuses nicht übernommen: gelesen high " + Hex2(info.fuseHigh) + ", low " +
        Hex2(info.fuseLow) + ", erwartet high " + Hex2(FuseHigh()) + ", low " + Hex2(FuseLow()));
  return kExitVerify;
}

int Read(const std::string& file) {
  Progress progress(stderr, StderrIsTerminal());
  FlashContents contents = ReadFlash(kChipFlashBytes, progress.Report("Lesen", "Lesen"));
  progress.Finish();
  if (!contents.answered) {
    Error(kNoAnswer);
    return kExitNoAnswer;
  }
  contents.bytes.resize(TrimErased(contents.bytes));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << HexWriteText(contents.bytes);
  out.close();
  if (!out) {
    Error(file + " lässt sich nicht schreiben: " + std::strerror(errno));
    return kExitOutput;
  }
  std::printf("Gelesen: %zu Bytes nach %s\n", contents.bytes.size(), file.c_str());
  return kExitOk;
}

int Signature() {
  const ChipInfo info = ReadChipInfo();
  if (!info.answered) {
    Error(kNoAnswer);
    return kExitNoAnswer;
  }
  std::printf("Signatur:     %s %s %s%s\n", Hex2(info.signature[0]).c_str(),
              Hex2(info.signature[1]).c_str(), Hex2(info.signature[2]).c_str(),
              info.IsAtmega8() ? " (ATmega8)" : " (kein ATmega8)");
  std::printf("Fuse high:    %s\n", Hex2(info.fuseHigh).c_str());
  std::printf("Fuse low:     %s\n", Hex2(info.fuseLow).c_str());
  std::printf("Lock-Bits:    %s\n", Hex2(info.lockBits).c_str());
  std::printf("Kalibrierung: %s %s %s %s\n", Hex2(info.calibration[0]).c_str(),
              Hex2(info.calibration[1]).c_str(), Hex2(info.calibration[2]).c_str(),
              Hex2(info.calibration[3]).c_str());
  return kExitOk;
}

int Main(int argc, char** argv) {
  int exitCode = kExitUsage;
  const std::optional<Args> args = Parse(argc, argv, &exitCode);
  if (!args) return exitCode;

  Session session;
  if (int code = session.Open(*args); code != kExitOk) return code;
  int code = kExitUsage;
  if (args->command == "flash") code = Flash(args->operands[0], args->fast);
  if (args->command == "fuses") code = Fuses(args->operands[0]);
  if (args->command == "read") code = Read(args->operands[0]);
  if (args->command == "signature") code = Signature();
  if (!session.Close() && code == kExitOk) code = kExitOutput;
  return code;
}

}  // namespace
}  // namespace korvane::cli

int main(int argc, char** argv) { return korvane::cli::Main(argc, argv); }
