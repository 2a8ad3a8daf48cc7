// SPDX-License-Identifier: GPL-3.0-or-later
// The Start page's picture: decoding it with libjpeg, refusing damaged
// data without ending the process, drawing it unscaled; and pictures of
// the four pages for people without a display.
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "app/jpeg_picture.h"
#include "i18n/language.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

std::vector<uint8_t> StartPicture(const std::string& file = "adapter.jpg") {
  return testing::Window::ReadBytes(std::string(KORVANE_SOURCE_DIR) + "/resources/" + file);
}

QImage AsImage(const JpegPicture& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  return image;
}

TEST(Jpeg, decodesTheStartPictureAtItsSize) {
  const std::vector<uint8_t> bytes = StartPicture();
  const JpegPicture picture = JpegDecode(bytes.data(), bytes.size());
  ASSERT_TRUE(picture.Ok()) << picture.error;
  EXPECT_EQ(picture.width, 342);
  EXPECT_EQ(picture.height, 242);
  ASSERT_EQ(picture.rgb.size(), 342u * 242u * 3u);
  // A line drawing on white: mostly white, some near black.
  size_t white = 0, dark = 0;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    const int level = picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2];
    if (level > 3 * 240) ++white;
    if (level < 3 * 60) ++dark;
  }
  EXPECT_GT(white, picture.rgb.size() / 3 / 2);
  EXPECT_GT(dark, 1000u);
}

TEST(Jpeg, refusesDamagedDataWithoutEndingTheProcess) {
  const std::vector<uint8_t> good = StartPicture();
  ASSERT_GT(good.size(), 1000u);
  auto cut = [&good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  // The frame header's height and width sit right after its marker FF C0.
  std::vector<uint8_t> huge = good;
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
      break;
    }
  std::vector<uint8_t> scrambled = good;
  for (size_t i = 600; i < scrambled.size() - 2; i += 7) scrambled[i] = 0xFF;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
      {"only the start marker", {0xFF, 0xD8}},
      {"cut in the headers", cut(120)},
      {"cut in the picture data", cut(good.size() / 2)},
      {"claims 65535 x 65535", huge},
      {"scrambled picture data", scrambled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegPicture picture = JpegDecode(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(picture.Ok());
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.rgb.empty());
  }
  // The decoder is still usable afterwards.
  EXPECT_TRUE(JpegDecode(good.data(), good.size()).Ok());
}

using StartPage = testing::Window;

// The picture of the window's language: its words are the reader's.
TEST_F(StartPage, showsThePictureUnscaledFromImage1sCorner) {
  struct Case {
    Language language;
    const char* file;
  };
  const Case cases[] = {{Language::German, "adapter.jpg"}, {Language::English, "adapter_en.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetLanguage(c.language);
    TForm1& form = Start();
    SetLanguage(Language::German);
    const std::vector<uint8_t> bytes = StartPicture(c.file);
    const QImage expected = AsImage(JpegDecode(bytes.data(), bytes.size()));
    ASSERT_EQ(form.Image1->pixmap().size(), QSize(342, 242));

    const QImage shown = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(361, 297));
    int differing = 0;
    for (int y = 0; y < 242; ++y)
      for (int x = 0; x < 342; ++x)
        if (shown.pixel(x, y) != expected.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // Beyond the picture the page's own background shows.
    const QRgb background = form.PanelStart->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(shown.pixel(350, 100), background);
    EXPECT_EQ(shown.pixel(100, 260), background);
    Stop();
  }
}

// Writes one picture per page to the build folder's screenshots/, the Flash
// page after writing the example program.
TEST_F(StartPage, grabsEachPageToAPicture) {
  TForm1& form = Start();
  const QString folder = KORVANE_SCREENSHOTS;
  ASSERT_TRUE(QDir().mkpath(folder));
  const char* names[] = {"start", "fuses", "flash", "terminal"};
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(names[index]);
    form.TabControl1->setCurrentIndex(index);
    if (index == 2) {
      files = {std::string(KORVANE_SOURCE_DIR) + "/examples/blink.hex"};
      form.UploadClick();
      ASSERT_EQ(form.Edit6->text().toStdString(), "   ok");
    }
    QCoreApplication::processEvents();
    const QPixmap shot = form.grab();
    EXPECT_EQ(shot.size(), form.size());
    const QString path = folder + "/" + names[index] + ".png";
    ASSERT_TRUE(shot.save(path));
    EXPECT_EQ(QImage(path).size(), form.size());
  }
}

}  // namespace
}  // namespace korvane
