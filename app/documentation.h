// SPDX-License-Identifier: GPL-3.0-or-later
// Where the manual and the licence text that came with the program are, for
// the About box: installed (share/doc/korvane beside bin/), unpacked from the
// Windows zip (beside korvane.exe), or the source tree a build runs from.
#pragma once

#include <QString>

namespace korvane {

struct DocumentFiles {
  QString guide;    // README.md, or the zip's LIESMICH.txt
  QString licence;  // LICENSE, or the zip's LICENSE.txt
  bool Found() const { return !guide.isEmpty(); }
};

// The files for a program in `programFolder`, in the system's own spelling;
// both empty when no layout of them is there.
DocumentFiles DocumentsFor(const QString& programFolder);

}  // namespace korvane
