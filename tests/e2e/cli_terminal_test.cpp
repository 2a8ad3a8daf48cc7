// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli terminal on the simulated chip: the output of the program in
// its flash (examples/hello.hex), what it echoes of standard input, and the
// calls that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;

constexpr const char* kHello = "Hallo von Korvane\r\n";

std::string Example(const std::string& name) { return std::string(KORVANE_EXAMPLES) + "/" + name; }

using TerminalCli = CliFixture;

// The example written into the chip, as a user would before the terminal.
class TerminalOnHello : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    if (!sim::FirmwareAvailable())
      GTEST_SKIP() << "this build runs no program on the simulated chip";
    const CliRun flash = Run({"flash", Example("hello.hex")});
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
  }
};

TEST_F(TerminalOnHello, showsTheProgramsHelloEverySecondAndItsEchoOfTheInput) {
  const CliRun run = Run({"terminal", "--for", "3"}, {}, "Moin\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("simulierter ATmega8"), std::string::npos) << run.err;
  // On the virtual clock the bytes are the same every time: the first line at
  // the start, the echo of the input sent 0.1 s in, then one line a second.
  // The line due at 3 s may have begun to arrive.
  const std::string expected = std::string(kHello) + "Moin\n" + kHello + kHello;
  ASSERT_GE(run.out.size(), expected.size()) << run.out;
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  const std::string rest = run.out.substr(expected.size());
  EXPECT_EQ(rest, std::string(kHello).substr(0, rest.size())) << run.out;

  // Every byte value goes out and comes back as it was, none taken as a
  // control (the program echoes what it receives, and the port is raw).
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const CliRun raw = Run({"terminal", "--for", "1"}, {}, all);
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_NE(raw.out.find(all), std::string::npos);
}

TEST_F(TerminalOnHello, runsInRealTimeWithInputFromAFile) {
  const CliRun run = Run({"terminal", "--for", "1.5"}, {{"KORVANE_SIM_CLOCK", "real"}}, "Moin\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(kHello), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Moin\n"), std::string::npos) << run.out;
  EXPECT_GE(run.seconds, 1.5);
  EXPECT_LT(run.seconds, 10.0);
}

// The echo stand-in answers on every build; without --for the input's end
// ends the terminal, once the answers to it are in.
TEST_F(TerminalCli, endsWithTheInputOrAfterForOnTheEchoTarget) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"terminal"},
                                               {"terminal", "--for", "0.5"},
                                               {"terminal", "--baud", "115200"}}) {
    const CliRun run = Run(args, {{"KORVANE_SIM_TARGET", "echo"}}, "abc\r\n");
    EXPECT_EQ(run.exitCode, 0) << args.back() << ": " << run.err;
    EXPECT_EQ(run.out, "abc\r\n") << args.back();
  }
  // Nothing in: nothing out, and an end all the same.
  const CliRun empty = Run({"terminal"}, {{"KORVANE_SIM_TARGET", "echo"}});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
}

TEST_F(TerminalCli, refusesBadValuesAndAPortThatDoesNotOpen) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const std::string missing = dir_ + "/no-such-port";
  for (const Case& c : {
           Case{{"terminal", "--baud", "0"}, 2, "--baud 0: erwartet eine ganze Zahl von 50 bis"},
           Case{{"terminal", "--baud", "9600x"}, 2, "--baud 9600x: erwartet"},
           Case{{"terminal", "--baud", "4000001"}, 2, "--baud 4000001: erwartet"},
           Case{{"terminal", "--baud", "-9600"}, 2, "--baud -9600: erwartet"},
           Case{{"terminal", "--baud"}, 2, "--baud braucht einen Wert"},
           Case{{"terminal", "--for", "-1"}, 2, "--for -1: erwartet Sekunden von 0 bis 3600"},
           Case{{"terminal", "--for", "3601"}, 2, "--for 3601: erwartet Sekunden"},
           Case{{"terminal", "--for", "drei"}, 2, "--for drei: erwartet Sekunden"},
           // Only a plain decimal number: what strtod takes besides is a slip.
           Case{{"terminal", "--for", "0x10"}, 2, "--for 0x10: erwartet Sekunden"},
           Case{{"terminal", "--for", " 1"}, 2, "--for  1: erwartet Sekunden"},
           Case{{"terminal", "--for", "1e-400"}, 2, "--for 1e-400: erwartet Sekunden"},
           Case{{"terminal", "--for", "1e1"}, 2, "--for 1e1: erwartet Sekunden"},
           Case{{"terminal", "--for", "+1"}, 2, "--for +1: erwartet Sekunden"},
           Case{{"terminal", "--for", "inf"}, 2, "--for inf: erwartet Sekunden"},
           Case{{"terminal", "--for", "1."}, 2, "--for 1.: erwartet Sekunden"},
           Case{{"terminal", "--for", ".5"}, 2, "--for .5: erwartet Sekunden"},
           Case{{"terminal", "--for", "0,5"}, 2, "--for 0,5: erwartet Sekunden"},
           Case{{"terminal", "--for", "1 "}, 2, "--for 1 : erwartet Sekunden"},
           Case{{"terminal", "--for", "1", "--for", "2"}, 2, "--for doppelt angegeben"},
           Case{{"terminal", "--baud", "9600", "--baud", "9600"}, 2, "--baud doppelt angegeben"},
           Case{{"terminal", "extra"}, 2, "terminal nimmt kein Argument"},
           Case{{"signature", "--baud", "9600"}, 2, "--baud gilt nur für terminal"},
           Case{{"flash", "x.hex", "--for", "3"}, 2, "--for gilt nur für terminal"},
           Case{{"terminal", "--port", missing}, 4, "lässt sich nicht öffnen"},
       }) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exit) << c.says << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.says;
  }
}

}  // namespace
}  // namespace korvane
