// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the simulated chip (virtual clock), in a temporary working
// directory of its own, so that "Korvane.ini" and the chip file are the
// test's. COM1 is the simulator; every other port stands for a device that
// does not exist until a test maps it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "image/hex.h"
#include "serial/serial.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "terminal/terminal.h"
#include "tests/support/environment.h"
#include "tests/support/registry_scope.h"

namespace korvane::testing {

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // A name nobody holds yet: creating the folder is what claims it.
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const std::filesystem::path dir = temp / ("korvane-app-" + std::to_string(random()));
      if (std::filesystem::create_directory(dir)) dir_ = dir;
    }
    ASSERT_FALSE(dir_.empty()) << "no folder of its own in " << temp.string();
    std::filesystem::current_path(dir_);
    SetEnvironment("KORVANE_SIM_STATE", ChipFile());

    sim::Options options;
    options.virtualClock = true;
    sim::Install(options);
    for (int n = 1; n <= 9; ++n) registry.MapDevice(n, Missing());
    registry.MapDevice(1, "sim");
  }

  void TearDown() override {
    form_.reset();
    sim::Uninstall();
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A path that no device answers to.
  std::string Missing() const { return (dir_ / "none").string(); }
  std::string ChipFile() const { return (dir_ / "chip.bin").string(); }

  // Creates and shows the window (its FormCreate runs), with every dialog
  // answered by the test: files from `files`, stopping as `stopWhenAsked`
  // says, messages recorded.
  TForm1& Start() {
    form_.reset();
    form_ = std::make_unique<TForm1>();
    Answer(*form_);
    form_->show();
    QCoreApplication::processEvents();
    return *form_;
  }
  TForm1& Form() { return *form_; }
  void Stop() { form_.reset(); }

  // Puts the test's answers in place of the window's dialogs.
  void Answer(TForm1& form) {
    form.dialogs.chooseFile = [this](const QString& preset,
                                     const QString& folder) -> std::optional<std::string> {
      presets.push_back(preset.toStdString());
      folders.push_back(folder.toStdString());
      if (files.empty()) return std::nullopt;
      std::optional<std::string> file = files.front();
      files.erase(files.begin());
      return file;
    };
    form.dialogs.showMessage = [this](const QString& text) {
      messages.push_back(text.toStdString());
    };
    form.dialogs.showError = [this](const QString& text) { errors.push_back(text.toStdString()); };
    form.dialogs.showNotice = [this](const QString& text) {
      notices.push_back(text.toStdString());
    };
    form.dialogs.askStop = [this](const QString& question) {
      questions.push_back(question.toStdString());
      return stopWhenAsked;
    };
  }

  static void WriteIni(const std::string& bytes) {
    std::ofstream(kSettingsFileName, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The settings file's line for the folder the file dialog opens in, once
  // `file` in that folder has been taken.
  static std::string FolderLine(const std::string& file) {
    return "HEXDIR=" + std::filesystem::absolute(file).parent_path().generic_string() + "\r\n";
  }
  // The settings file's bytes; nullopt when there is none.
  static std::optional<std::string> IniBytes() {
    std::ifstream in(kSettingsFileName, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The chip as the next command (or the command line) would find it.
  sim::ChipState SavedChip() const {
    sim::ChipState chip;
    EXPECT_EQ(sim::LoadChipFile(ChipFile(), &chip).Text(), "");
    return chip;
  }

 public:
  static std::string Fixture(const std::string& name) {
    return std::string(KORVANE_FIXTURES) + "/" + name;
  }
  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

 protected:
  // The instructions the chip received since the last ClearEvents.
  static std::vector<std::array<uint8_t, 4>> Instructions() {
    std::vector<std::array<uint8_t, 4>> out;
    for (const auto& e : sim::Events())
      if (e.kind == sim::Event::Instruction) out.push_back(e.bytes);
    return out;
  }
  static int CountInstructions(uint8_t first, uint8_t second) {
    int count = 0;
    for (const auto& i : Instructions())
      if (i[0] == first && i[1] == second) ++count;
    return count;
  }

  // What the dialogs were asked and said.
  std::vector<std::optional<std::string>> files;  // answers to the file dialog, in turn
  std::vector<std::string> presets;
  std::vector<std::string> folders;  // where the file dialog was to open
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<std::string> notices;    // "" where a notice was taken down
  std::vector<std::string> questions;  // asked on closing during a write
  bool stopWhenAsked = false;          // the answer to them

  static constexpr const char* kSettingsFileName = "Korvane.ini";

  RegistryScope registry;

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace korvane::testing
