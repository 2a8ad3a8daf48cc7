// SPDX-License-Identifier: GPL-3.0-or-later
// The Start page's picture in each language: the program carries both, they
// decode at the same size, and the English one is the German drawing with
// only its words changed.
#include "app/start_picture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRect>

#include "app/jpeg_picture.h"

// The resources live in korvane_app, a static library.
static void InitKorvaneResources() { Q_INIT_RESOURCE(korvane); }

namespace korvane {
namespace {

JpegPicture Decoded(const QString& path) {
  InitKorvaneResources();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    JpegPicture none;
    none.error = "no resource " + path.toStdString();
    return none;
  }
  const QByteArray bytes = file.readAll();
  return JpegDecode(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
}

TEST(StartPicture, eachLanguageHasAPictureOfItsOwnAtTheSameSize) {
  struct Case {
    Language language;
    const char* path;
  };
  const Case cases[] = {{Language::German, ":/adapter.jpg"},
                        {Language::English, ":/adapter_en.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(StartPicturePath(c.language).toStdString(), c.path);
    const JpegPicture picture = Decoded(StartPicturePath(c.language));
    ASSERT_TRUE(picture.Ok()) << picture.error;
    EXPECT_EQ(picture.width, 342);
    EXPECT_EQ(picture.height, 242);
  }
}

TEST(StartPicture, theEnglishOneDiffersFromTheGermanOneOnlyInItsWords) {
  const JpegPicture german = Decoded(StartPicturePath(Language::German));
  const JpegPicture english = Decoded(StartPicturePath(Language::English));
  ASSERT_TRUE(german.Ok()) << german.error;
  ASSERT_TRUE(english.Ok()) << english.error;
  ASSERT_EQ(german.width, english.width);
  ASSERT_EQ(german.height, english.height);
  // Where the words are ("9-pol." under the PC's connector, "5,1 V" beside
  // the Zener diode), on the JPEG's 8 x 8 blocks around them.
  const QRect words[] = {QRect(QPoint(0, 224), QPoint(71, 241)),
                         QRect(QPoint(200, 184), QPoint(255, 199))};
  int changedIn[2] = {0, 0};
  int changedElsewhere = 0;
  for (int y = 0; y < german.height; ++y) {
    for (int x = 0; x < german.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * german.width + x) * 3;
      const bool same = german.rgb[at] == english.rgb[at] &&
                        german.rgb[at + 1] == english.rgb[at + 1] &&
                        german.rgb[at + 2] == english.rgb[at + 2];
      if (same) continue;
      if (words[0].contains(x, y)) {
        ++changedIn[0];
      } else if (words[1].contains(x, y)) {
        ++changedIn[1];
      } else {
        ++changedElsewhere;
      }
    }
  }
  EXPECT_EQ(changedElsewhere, 0) << "the drawings differ beyond their words";
  EXPECT_GT(changedIn[0], 0) << "the connector's label is the same in both";
  EXPECT_GT(changedIn[1], 0) << "the Zener voltage is written the same in both";
}

}  // namespace
}  // namespace korvane
