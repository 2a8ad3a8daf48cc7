// SPDX-License-Identifier: GPL-3.0-or-later
// The window on an FT232R cable, as a user sets it up (KORVANE_COM1=ftdi),
// played by our model of the cable in front of the simulated chip
// (KORVANE_FTDI_MODEL=1): the Flash page writes through the cable's
// bit-bang, the Terminal page talks to the target through its serial mode,
// and a cable that is missing or pulled is said so, never "   ok".
#include <QTest>
#include <map>

#include "app/program.h"
#include "ftdi/ft232r_model.h"
#include "sim/isp_chip.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

class FtdiWindow : public testing::Window {
 protected:
  void SetUp() override {
    testing::Window::SetUp();
    registry.MapDevice(1, "");
  }
  void TearDown() override {
    form_.reset();
    ftdi::UninstallModel();
    for (const auto& [name, value] : env_) testing::UnsetEnvironment(name);
    testing::Window::TearDown();
  }

  TForm1& StartOnCable(std::map<std::string, std::string> env = {}) {
    env.emplace("KORVANE_COM1", "ftdi");
    env.emplace("KORVANE_FTDI_MODEL", "1");
    env.emplace("KORVANE_SIM_CLOCK", "virtual");
    for (const auto& [name, value] : env_) testing::UnsetEnvironment(name);
    for (const auto& [name, value] : env) testing::SetEnvironment(name, value);
    env_ = env;
    form_ = StartProgram([this](TForm1& form) { Answer(form); });
    QCoreApplication::processEvents();
    return *form_;
  }

  void Upload(TForm1& form, const std::string& file) {
    form.TabControl1->setCurrentIndex(2);
    files = {file};
    QTest::mouseClick(form.Upload, Qt::LeftButton);
  }

  std::unique_ptr<TForm1> form_;
  std::map<std::string, std::string> env_;
};

TEST_F(FtdiWindow, theFlashPageWritesThroughTheCableIntoTheSharedChip) {
  TForm1& form = StartOnCable();
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(form_->Port().PortIsOpen());
  EXPECT_EQ(form_->Port().PortDevice(), "ftdi");
  EXPECT_TRUE(FtdiModelInUse());

  Upload(form, Fixture("blink_2k.hex"));
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_TRUE(errors.empty()) << errors.front();
  // What the next program to open the chip finds in it.
  const std::vector<uint8_t> image = ReadBytes(Fixture("blink_2k.bin"));
  const sim::ChipState chip = SavedChip();
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.flash.begin()));
  EXPECT_TRUE(sim::ProcessChip().Running());
}

TEST_F(FtdiWindow, theTerminalTalksToTheTargetThroughTheCablesSerialMode) {
  for (const char* cable : {"rs232", "ttl"}) {
    SCOPED_TRACE(cable);
    const bool ttl = std::string(cable) == "ttl";
    TForm1& form = StartOnCable({{"KORVANE_FTDI_MODEL_CABLE", cable},
                                 {"KORVANE_COM1", ttl ? "ftdi,ttl" : "ftdi"},
                                 {"KORVANE_SIM_TARGET", "echo"}});
    form.TabControl1->setCurrentIndex(3);
    EXPECT_TRUE(sim::ProcessChip().Running());
    QTest::keyClicks(form.MemoTextOut, "Hallo");
    form_->Port().ClockDelay(100);
    form.Timer1Timer();
    EXPECT_EQ(form.MemoTextIn->toPlainText().toStdString(), "Hallo");
    EXPECT_TRUE(errors.empty()) << errors.front();
    form_.reset();
  }
}

TEST_F(FtdiWindow, aMissingOrPulledCableIsToldAndNeverOk) {
  // No cable: the port does not open, and the start says why.
  StartOnCable({{"KORVANE_FTDI_MODEL_DEVICES", "none"}});
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].rfind("COM1 lässt sich nicht öffnen: ftdi ", 0), 0u) << errors[0];
  EXPECT_FALSE(form_->Port().PortIsOpen());
  form_.reset();
  errors.clear();

  // Pulled during the write: a failure, the target left to run.
  TForm1& form = StartOnCable({{"KORVANE_FTDI_MODEL_CABLE", "rs232,pulled:20000"}});
  ASSERT_TRUE(errors.empty()) << errors.front();
  Upload(form, Fixture("code_8k.hex"));
  EXPECT_NE(form.Edit6->text().toStdString(), "   ok");
  EXPECT_FALSE(errors.empty());
  EXPECT_TRUE(sim::ProcessChip().Running());
}

// A misspelt fault is told, and the model still stands in for the cable.
TEST_F(FtdiWindow, aMisspeltModelSettingIsToldAndTheModelRunsWithoutIt) {
  StartOnCable({{"KORVANE_FTDI_MODEL_DEVICES", "drei"}});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "KORVANE_FTDI_MODEL_DEVICES=drei: erwartet one, none, two, not-r, no-permission oder "
            "busy\n"
            "Das FT232R-Modell läuft ohne diese Einstellung.");
  EXPECT_TRUE(FtdiModelInUse());
  EXPECT_TRUE(form_->Port().PortIsOpen());
}

}  // namespace
}  // namespace korvane
