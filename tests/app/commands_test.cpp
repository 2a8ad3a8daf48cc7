// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash page's "HEX  >  Flash" and the Fuses page's two presets, run
// through the window against the simulated chip; what the chip ends up with
// is read from the chip file the command line would use as well.
#include <algorithm>

#include "isp/messages.h"
#include "parts/parts.h"
#include "tests/app/os_support.h"
#include "tests/support/hex_text.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

using Commands = testing::Window;

// Splitting keeps empty parts, so an empty memo yields one "" rather than an empty vector, and a
// blank first line stays at index 0.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}

TEST_F(Commands, flashWriteLandsTheFileInTheSimulatedChip) {
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);
  form.Edit4->setText(" ok ");  // the Flash command blanks the Fuses page's first field
  files = {Fixture("blink_2k.hex")};
  form.Upload->click();

  EXPECT_EQ(presets, std::vector<std::string>{"*.hex"});
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_EQ(form.Edit4->text().toStdString(), " ");
  EXPECT_EQ(form.ProgressBar2->maximum(), 32);
  EXPECT_EQ(form.ProgressBar2->value(), 0);
  const std::vector<std::string> listing = Lines(form.Memo1);
  ASSERT_GE(listing.size(), 3u);
  EXPECT_EQ(listing[0], "");
  EXPECT_EQ(listing[1], "0000  12 C0 15 C0 18 C0 1B C0 1E C0 21 C0 24 C0 27 C0");
  EXPECT_EQ(listing.back(), "0000 ");  // the end record
  EXPECT_TRUE(errors.empty());

  const std::vector<uint8_t> expected = ReadBytes(Fixture("blink_2k.bin"));
  const sim::ChipState chip = SavedChip();
  ASSERT_EQ(expected.size(), 2048u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chip.flash.begin()));
  EXPECT_TRUE(std::all_of(chip.flash.begin() + 2048, chip.flash.end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(Form().Port().PortIsOpen());
}

// The same page and the same steps for a bigger chip: its page size, its
// page count, its whole 32 KB.
TEST_F(Commands, flashPageWritesAWholeAtmega328pOnASimulatedOne) {
  sim::Options options;
  options.virtualClock = true;
  options.part = &kAtmega328P;
  sim::Install(options);
  std::vector<uint8_t> image(32 * 1024);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
  std::ofstream("full_328p.hex", std::ios::binary) << testing::HexFile(image);

  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);
  sim::ClearEvents();
  files = {"full_328p.hex"};
  form.Upload->click();

  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_EQ(form.ProgressBar2->maximum(), 256);  // pages of 64 words
  std::vector<int> pageWrites;
  for (const auto& i : Instructions())
    if (i[0] == 0x4C) pageWrites.push_back(i[1] << 8 | i[2]);
  ASSERT_EQ(pageWrites.size(), 256u);
  EXPECT_EQ(pageWrites[1], 64);
  EXPECT_EQ(pageWrites.back(), 255 * 64);
  EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  const sim::ChipState chip = SavedChip();
  EXPECT_EQ(chip.part, &kAtmega328P);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.flash.begin()));
}

// Toolchains name the EEPROM's image *.eep, with addresses from 0: written as
// flash it would replace the program.
TEST_F(Commands, anEepFileIsRefusedBeforeTheChipIsTouched) {
  std::ofstream("main.eep", std::ios::binary) << testing::HexFile({1, 2, 3, 4});
  TForm1& form = Start();
  sim::ClearEvents();
  files = {"main.eep"};
  form.UploadClick();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("eeprom write"), std::string::npos) << errors[0];
  // Not one instruction went out, so the file alone decided the refusal.
  EXPECT_TRUE(Instructions().empty());
  EXPECT_EQ(form.Edit6->text().toStdString(), " ");
}

TEST_F(Commands, secondFlashWriteStartsFromTheChipTheFirstLeft) {
  TForm1& form = Start();
  files = {Fixture("code_8k.hex"), Fixture("blink_2k.hex")};
  form.UploadClick();
  ASSERT_EQ(form.Edit6->text().toStdString(), "   ok");
  // Another front end changes the chip between the two commands.
  sim::ChipState changed = SavedChip();
  changed.fuseLow = 0xA4;
  ASSERT_EQ(sim::SaveChipFile(ChipFile(), changed).Text(), "");

  form.UploadClick();
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  const sim::ChipState chip = SavedChip();
  EXPECT_EQ(chip.fuseLow, 0xA4);
  const std::vector<uint8_t> blink = ReadBytes(Fixture("blink_2k.bin"));
  EXPECT_TRUE(std::equal(blink.begin(), blink.end(), chip.flash.begin()));
  EXPECT_EQ(chip.flash[4096], 0xFF);  // erased, not left from code_8k
}

TEST_F(Commands, cancelledDialogTouchesNothing) {
  TForm1& form = Start();
  form.Memo1->setPlainText("vorher");
  // Taken after Start, so that line changes made by the start itself do not count against the
  // cancelled dialog.
  const sim::Counters before = sim::Count();
  sim::ClearEvents();
  files = {std::nullopt};
  form.UploadClick();

  EXPECT_EQ(presets.size(), 1u);
  EXPECT_EQ(form.Edit6->text().toStdString(), " ");
  EXPECT_EQ(form.Memo1->toPlainText().toStdString(), "vorher");
  const sim::Counters after = sim::Count();
  // The control lines can reset or clock the target, so even a brief pulse on one would count as
  // touching it.
  EXPECT_EQ(after.dtrCalls, before.dtrCalls);
  EXPECT_EQ(after.rtsCalls, before.rtsCalls);
  EXPECT_EQ(after.breakCalls, before.breakCalls);
  EXPECT_TRUE(Instructions().empty());
  // No chip file at all: neither the start nor the cancelled command saved a chip.
  EXPECT_FALSE(std::filesystem::exists(ChipFile()));
  EXPECT_TRUE(errors.empty());
}

// After a refused file nothing of the file written before stays on the
// page as if it were this one's: neither its listing nor its "   ok". A file
// that reads but holds no data keeps its own listing beside the message.
TEST_F(Commands, rejectedHexFileIsShownInGermanAndLeavesTheChipAlone) {
  struct Case {
    std::string what;
    std::string file;
    const char* says;
    std::string listing;  // what the page lists afterwards
  };
  std::vector<Case> cases;
  for (const auto& [file, says] : std::vector<std::pair<const char*, const char*>>{
           {"bad_checksum.hex", "Zeile 2: Prüfsumme falsch"},
           {"bad_char.hex", "Zeile 3: Zeichen 'O' in Spalte 12 ist keine Hexziffer"},
           {"no_end.hex", "Datei endet ohne Endsatz"},
           {"does_not_exist.hex", "lässt sich nicht öffnen"},
       })
    cases.push_back({file, Fixture(file), says, ""});
  std::ofstream("only_end.hex", std::ios::binary) << ":00000001FF\r\n";
  cases.push_back({"only an end record", "only_end.hex", "keine Daten", "\n0000 "});
  // A device or FIFO would never end; each is refused before it is read.
  std::filesystem::create_directory("folder.hex");
  cases.push_back({"a folder", "folder.hex", "keine reguläre Datei", ""});
  for (const testing::NotAFile& other : testing::OsNotAFiles()) {
    const std::string path = "not-a-file-" + std::to_string(cases.size()) + ".hex";
    other.make(path);
    cases.push_back({other.name, path, "keine reguläre Datei", ""});
  }
  TForm1& form = Start();
  files = {Fixture("blink_2k.hex")};
  form.UploadClick();
  ASSERT_EQ(form.Edit6->text().toStdString(), "   ok");
  const std::string written = form.Memo1->toPlainText().toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    sim::ClearEvents();
    form.Memo1->setPlainText(QString::fromStdString(written));
    form.Edit6->setText("   ok");
    std::string shownWithTheMessage;
    form.dialogs.showError = [&](const QString& text) {
      errors.push_back(text.toStdString());
      shownWithTheMessage =
          form.Edit6->text().toStdString() + "|" + form.Memo1->toPlainText().toStdString();
    };
    files = {c.file};
    form.UploadClick();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("nicht geschrieben"), std::string::npos) << errors[0];
    EXPECT_TRUE(Instructions().empty());
    EXPECT_EQ(form.Edit6->text().toStdString(), " ");
    EXPECT_EQ(form.Memo1->toPlainText().toStdString(), c.listing);
    // Already so while the message box is up.
    EXPECT_EQ(shownWithTheMessage, " |" + c.listing);
  }
}

TEST_F(Commands, unpluggedAdapterGivesFehlerWithoutErasing) {
  TForm1& form = Start();
  // Set after Start, so the window opened its port on a working adapter and meets the fault only
  // when it writes.
  sim::SetFault(sim::Fault::Unplugged);
  files = {Fixture("blink_2k.hex")};
  form.UploadClick();
  EXPECT_EQ(form.Edit6->text().toStdString(), "  Fehler");
  EXPECT_EQ(form.ProgressBar2->value(), 0);
  // The simulated chip starts erased, so all 0xFF means that no page write reached it.
  const sim::ChipState chip = SavedChip();
  EXPECT_TRUE(
      std::all_of(chip.flash.begin(), chip.flash.end(), [](uint8_t b) { return b == 0xFF; }));

  // Plugged in again, the same window writes.
  sim::SetFault(sim::Fault::None);
  files = {Fixture("blink_2k.hex")};
  form.UploadClick();
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
}

TEST_F(Commands, aFaultShowsTheReasonTheCommandLineGivesAfterFehler) {
  struct Case {
    const char* name;
    sim::Fault fault;
    bool flash;
    std::string says;  // how the message begins
  };
  const Case cases[] = {
      {"flash, unplugged", sim::Fault::Unplugged, true, NoAnswerText()},
      {"flash, no supply", sim::Fault::NoSupply, true, NoAnswerText()},
      // The first byte of blink_2k is 0x12; the page writes leave it erased.
      {"flash, page writes fail", sim::Fault::FailingPageWrites, true,
       "Prüfung fehlgeschlagen: Adresse 0x0000 enthält 0xFF statt 0x12"},
      {"flash, another chip", sim::Fault::OtherSignature, true, "Signatur "},
      {"fuses, unplugged", sim::Fault::Unplugged, false, NoAnswerText()},
      {"fuses, no supply", sim::Fault::NoSupply, false, NoAnswerText()},
      {"fuses, another chip", sim::Fault::OtherSignature, false, "Signatur "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(ChipFile());
    errors.clear();
    sim::Options options;
    options.virtualClock = true;
    options.signature = {0x1E, 0x93, 0x08};  // no known part, for OtherSignature
    Stop();  // the window's port, and the chip it was open on, go with the old installation
    sim::Install(options);
    TForm1& form = Start();
    sim::SetFault(c.fault);
    if (c.flash) {
      files = {Fixture("blink_2k.hex")};
      form.UploadClick();
      EXPECT_EQ(form.Edit6->text().toStdString(), "  Fehler");
    } else {
      form.ProgramHexClick();
      EXPECT_EQ(form.Edit4->text().toStdString(), "Fehler");
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.says, 0), 0u) << errors[0];
    if (c.fault == sim::Fault::OtherSignature) {
      EXPECT_NE(errors[0].find("kein bekannter Chip"), std::string::npos) << errors[0];
    }
    sim::SetFault(sim::Fault::None);
    Stop();
  }
}

// Each preset reports in its own field and blanks the other one, so an old "Fehler" cannot stand
// beside a newer " ok ".
TEST_F(Commands, fusePresetsShowTheirOutcomeBesideTheirButton) {
  struct Case {
    const char* name;
    void (TForm1::*click)();
    sim::Fault fault;
    bool failedCrystalFirst;
    const char* edit4;
    const char* edit5;
    int fuseHigh, fuseLow;  // in the chip afterwards
  };
  // The unplugged case expects 0xD9 and 0xE1, the fuses of a new simulated chip, since nothing
  // reached it.
  const Case cases[] = {
      {"8 MHz", &TForm1::ButtonKalClick, sim::Fault::None, false, " ", " ok ", 0xDF, 0xA4},
      {"crystal", &TForm1::ProgramHexClick, sim::Fault::None, false, " ok ", " ", 0xDF, 0xBF},
      {"crystal, no chip", &TForm1::ProgramHexClick, sim::Fault::Unplugged, false, "Fehler", " ",
       0xD9, 0xE1},
      {"8 MHz after a failed crystal write", &TForm1::ButtonKalClick, sim::Fault::None, true, " ",
       " ok ", 0xDF, 0xA4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(ChipFile());
    TForm1& form = Start();
    if (c.failedCrystalFirst) {
      sim::SetFault(sim::Fault::Unplugged);
      form.ProgramHexClick();
      ASSERT_EQ(form.Edit4->text().toStdString(), "Fehler");
      // The failed first write has already reported its error; only errors from the click under
      // test may count below.
      errors.clear();
    }
    // Also takes back the Unplugged set for the failed first write, when the case itself has no
    // fault.
    sim::SetFault(c.fault);
    (form.*c.click)();
    EXPECT_EQ(form.Edit4->text().toStdString(), c.edit4);
    EXPECT_EQ(form.Edit5->text().toStdString(), c.edit5);
    EXPECT_EQ(errors.size(), c.fault == sim::Fault::None ? 0u : 1u);
    errors.clear();
    const sim::ChipState chip = SavedChip();
    EXPECT_EQ(chip.fuseHigh, c.fuseHigh);
    EXPECT_EQ(chip.fuseLow, c.fuseLow);
    sim::SetFault(sim::Fault::None);
    Stop();
  }
}

}  // namespace
}  // namespace korvane
