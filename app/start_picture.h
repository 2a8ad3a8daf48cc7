// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the program's pictures the Start page shows: the adapter's
// wiring, its few words (the connector's name, the Zener voltage) in the
// window's language.
#pragma once

#include <QString>

#include "i18n/language.h"

namespace korvane {

// The resource path of the Start page's picture for `language`.
QString StartPicturePath(Language language);

}  // namespace korvane
