// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_picture.h"

namespace korvane {

QString StartPicturePath(Language language) {
  switch (language) {
    case Language::English:
      return QStringLiteral(":/adapter_en.jpg");
    case Language::German:
      break;
  }
  return QStringLiteral(":/adapter.jpg");
}

}  // namespace korvane
