// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a desktop program: a HEX file dropped on it, or named on its
// command line, is written exactly as "HEX  >  Flash" writes the file its
// dialog gives; and that dialog shows Intel HEX files first and opens in
// the folder of the last file.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QProgressBar>
#include <QUrl>
#include <ostream>

#include "app/program.h"
#include "tests/app/window_fixture.h"
#include "tests/support/environment.h"

namespace korvane {
namespace {

std::string Blink() { return testing::Window::Fixture("blink_2k.hex"); }

// Names with letters beyond ASCII, in UTF-8 as the window takes them, also
// where the system's own narrow names are another code page (Windows).
std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}
// The folder the window keeps for a file it took.
std::string FolderOf(const std::string& file) {
  return Utf8(std::filesystem::absolute(Utf8Path(file)).parent_path());
}

std::unique_ptr<QMimeData> FilesData(const std::vector<std::string>& paths) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data->setUrls(urls);
  return data;
}

// Where Qt delivers a drag over `widget`: the first widget from there up
// that takes drops at all.
QWidget* DropTarget(QWidget* widget) {
  while (!widget->acceptDrops() && widget->parentWidget() != nullptr)
    widget = widget->parentWidget();
  return widget;
}

// What a drop's source would be told: whether the window takes it.
bool TakesDrag(QWidget* over, const QMimeData* data) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(DropTarget(over), &enter);
  return enter.isAccepted();
}

// A drop as a drag ends in one: entered first, which is what Qt delivers
// the drop after.
void Drop(QWidget* over, const QMimeData* data) {
  TakesDrag(over, data);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(DropTarget(over), &drop);
}

class Desktop : public testing::Window {
 protected:
  // What a write left for the user and the chip to see.
  struct Seen {
    std::string listing, result;
    int tab = -1;
    std::vector<std::array<uint8_t, 4>> instructions;
    std::vector<std::string> errors;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& seen, std::ostream* out) {
      *out << "page " << seen.tab << ", result \"" << seen.result << "\", "
           << seen.instructions.size() << " instructions, listing \"" << seen.listing.substr(0, 80)
           << "\", " << seen.errors.size() << " errors";
    }
  };
  Seen Look() {
    TForm1& form = Form();
    return {form.Memo1->toPlainText().toStdString(), form.Edit6->text().toStdString(),
            form.TabControl1->currentIndex(), Instructions(), errors};
  }
  // The same write through the dialog, on a window of its own.
  Seen ThroughTheDialog(const std::string& file) {
    TForm1& form = Start();
    form.TabControl1->setCurrentIndex(2);
    sim::ClearEvents();
    errors.clear();
    files = {file};
    form.Upload->click();
    const Seen seen = Look();
    files.clear();
    presets.clear();
    folders.clear();
    errors.clear();
    Stop();
    std::filesystem::remove(ChipFile());
    return seen;
  }
};

// On the Start page, a file dropped on the window or on one of its text
// fields is written as the dialog's answer would be: the Flash page shows
// the same listing and result, the chip gets the same instructions, and no
// dialog opens. A file that is refused says so in the same words.
TEST_F(Desktop, aDroppedFileIsWrittenAsIfTheDialogHadGivenIt) {
  struct Case {
    const char* name;
    std::string file;
    QWidget* (*target)(TForm1&);
  };
  const Case cases[] = {
      {"on the window", Blink(), [](TForm1& form) -> QWidget* { return &form; }},
      {"on the listing", Blink(), [](TForm1& form) -> QWidget* { return form.Memo1->viewport(); }},
      {"on the text to send", Blink(),
       [](TForm1& form) -> QWidget* { return form.MemoTextOut->viewport(); }},
      {"a refused file", Fixture("bad_checksum.hex"),
       [](TForm1& form) -> QWidget* { return &form; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Seen expected = ThroughTheDialog(c.file);
    ASSERT_EQ(expected.tab, 2);
    TForm1& form = Start();
    sim::ClearEvents();
    const std::unique_ptr<QMimeData> data = FilesData({c.file});
    QWidget* target = c.target(form);
    EXPECT_TRUE(TakesDrag(target, data.get()));
    Drop(target, data.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(Look(), expected);
    EXPECT_TRUE(presets.empty()) << "the dialog was asked";
    EXPECT_TRUE(form.MemoTextOut->toPlainText().isEmpty()) << "the name was pasted";
    Stop();
    std::filesystem::remove(ChipFile());
  }
}

TEST_F(Desktop, whatIsNotOneFileIsNotTaken) {
  std::filesystem::create_directory("folder");
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QMimeData>()> data;
  };
  const Case cases[] = {
      {"text",
       [] {
         auto data = std::make_unique<QMimeData>();
         data->setText(QString::fromStdString(Blink()));
         return data;
       }},
      {"a web address",
       [] {
         auto data = std::make_unique<QMimeData>();
         data->setUrls({QUrl("https://example.org/blink.hex")});
         return data;
       }},
      {"two files",
       [] {
         return FilesData({Blink(), Fixture("code_8k.hex")});
       }},
      {"a folder", [] { return FilesData({"folder"}); }},
  };
  TForm1& form = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QMimeData> data = c.data();
    EXPECT_FALSE(TakesDrag(&form, data.get()));
    Drop(&form, data.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(form.TabControl1->currentIndex(), 0);
    EXPECT_EQ(form.Edit6->text().toStdString(), " ");
    EXPECT_TRUE(Instructions().empty());
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// A second file dropped while the first is written is refused at once, and
// nothing of it runs afterwards: one erase, one file on the chip.
TEST_F(Desktop, aDropWhileAWriteRunsIsIgnored) {
  TForm1& form = Start();
  sim::ClearEvents();
  bool takenMeanwhile = true;
  bool dropped = false;
  QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form, [&](int value) {
    if (dropped || value != 3) return;
    dropped = true;
    const std::unique_ptr<QMimeData> second = FilesData({Fixture("code_8k.hex")});
    takenMeanwhile = TakesDrag(&form, second.get());
    Drop(&form, second.get());
  });
  const std::unique_ptr<QMimeData> first = FilesData({Blink()});
  Drop(&form, first.get());
  // The first's write is queued behind the drop; a second before it starts
  // is refused as well.
  const std::unique_ptr<QMimeData> early = FilesData({Fixture("code_8k.hex")});
  EXPECT_FALSE(TakesDrag(&form, early.get()));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  EXPECT_TRUE(dropped);
  EXPECT_FALSE(takenMeanwhile);
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_EQ(CountInstructions(0xAC, 0x80), 1);
  const std::vector<uint8_t> blink = ReadBytes(Fixture("blink_2k.bin"));
  const sim::ChipState chip = SavedChip();
  EXPECT_TRUE(std::equal(blink.begin(), blink.end(), chip.flash.begin()));
  EXPECT_EQ(chip.flash[blink.size()], 0xFF);
}

// The dialog opens where the last file came from, also in the next window:
// the settings file keeps the folder. A dropped file counts as well.
TEST_F(Desktop, theDialogOpensInTheFolderOfTheLastFile) {
#ifdef _WIN32
  // HEX files are opened with CreateFileA, which takes the window's UTF-8
  // path in the system's code page: a folder named with letters beyond
  // ASCII is not found there yet.
  GTEST_SKIP() << "a UTF-8 path beyond ASCII does not open on Windows yet";
#endif
  std::filesystem::create_directories(Utf8Path("Ordner ä/tief"));
  std::filesystem::copy_file(Blink(), Utf8Path("Ordner ä/tief/blink.hex"));
  const std::string dropped =
      Utf8(std::filesystem::current_path() / Utf8Path("Ordner ä/tief/blink.hex"));
  TForm1& form = Start();
  files = {Blink()};
  form.UploadClick();
  files = {std::nullopt};
  form.UploadClick();
  const std::unique_ptr<QMimeData> data = FilesData({dropped});
  Drop(&form, data.get());
  QCoreApplication::processEvents();
  ASSERT_EQ(form.Edit6->text().toStdString(), "   ok");
  form.close();

  TForm1& again = Start();
  files = {std::nullopt};
  again.UploadClick();
  const std::string deep = FolderOf(dropped);
  EXPECT_EQ(folders, (std::vector<std::string>{"", FolderOf(Blink()), deep}));
  EXPECT_EQ(again.HexFolder(), deep);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(HexFileDialog, showsIntelHexFirstAndOpensInTheFolderGiven) {
#ifdef _WIN32
  // The fixtures' POSIX path names no folder for Qt under wine.
  GTEST_SKIP() << "the fixtures' POSIX path is no folder for Qt under wine";
#endif
  const QString here = QDir::currentPath();
  const QString folder = QString::fromStdString(testing::Window::Fixture(""));
  struct Case {
    const char* name;
    QString folder;
    QString opensIn;
  };
  const Case cases[] = {
      {"a folder", folder, QDir(folder).absolutePath()},
      {"none", "", here},
      {"a folder that is gone", folder + "/gone", here},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(here);
    SetUpHexFileDialog(dialog, "*.hex", c.folder);
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"Intel HEX (*.hex *.ihx)", "Alle Dateien (*)"}));
    EXPECT_EQ(dialog.selectedNameFilter().toStdString(), "Intel HEX (*.hex *.ihx)");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(QDir(dialog.directory()).absolutePath().toStdString(), c.opensIn.toStdString());
  }
}

// korvane FILE.hex, as the desktop's "open with" starts it: the window comes
// up and writes the file as the dialog's answer, a name relative to where it
// was started and with letters beyond ASCII included.
class CommandLineFile : public testing::Window {
 protected:
  void SetUp() override {
    testing::Window::SetUp();
    testing::SetEnvironment("KORVANE_COM1", "sim");
    testing::SetEnvironment("KORVANE_SIM_CLOCK", "virtual");
    registry.MapDevice(1, "");
  }
  void TearDown() override {
    form_.reset();
    for (const char* name : {"KORVANE_COM1", "KORVANE_SIM_CLOCK"}) testing::UnsetEnvironment(name);
    testing::Window::TearDown();
  }
  std::unique_ptr<TForm1> form_;
};

TEST_F(CommandLineFile, isWrittenOnceTheWindowIsUp) {
#ifdef _WIN32
  // HEX files are opened with CreateFileA, which takes the window's UTF-8
  // path in the system's code page: a folder named with letters beyond
  // ASCII is not found there yet.
  GTEST_SKIP() << "a UTF-8 path beyond ASCII does not open on Windows yet";
#endif
  std::filesystem::create_directory(Utf8Path("Übung"));
  std::filesystem::copy_file(Blink(), Utf8Path("Übung/blink.hex"));
  bool shownBeforeWriting = false;
  form_ = StartProgram({"korvane", "Übung/blink.hex"}, [this, &shownBeforeWriting](TForm1& form) {
    Answer(form);
    form.dialogs.chooseFile = [](const QString&, const QString&) -> std::optional<std::string> {
      ADD_FAILURE() << "the dialog was asked";
      return std::nullopt;
    };
    QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form,
                     [&form, &shownBeforeWriting] { shownBeforeWriting = form.isVisible(); });
  });
  EXPECT_EQ(form_->Edit6->text().toStdString(), " ") << "written before the window was up";
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownBeforeWriting);
  EXPECT_EQ(form_->TabControl1->currentIndex(), 2);
  EXPECT_EQ(form_->Edit6->text().toStdString(), "   ok");
  EXPECT_TRUE(errors.empty()) << errors.front();
  const std::vector<uint8_t> blink = ReadBytes(Fixture("blink_2k.bin"));
  const sim::ChipState chip = SavedChip();
  EXPECT_TRUE(std::equal(blink.begin(), blink.end(), chip.flash.begin()));
  EXPECT_EQ(form_->HexFolder(), FolderOf("Übung/blink.hex"));
}

}  // namespace
}  // namespace korvane
