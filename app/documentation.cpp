// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/documentation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

// A build runs from a folder at most this far below the source tree
// (build/tests/app, or build-windows/project/tests/app for the cross build).
constexpr int kDeepestBuildFolder = 4;

bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

DocumentFiles Pair(const QDir& folder, const QString& guide, const QString& licence) {
  const QString guidePath = folder.filePath(guide);
  const QString licencePath = folder.filePath(licence);
  if (!IsFile(guidePath) || !IsFile(licencePath)) return {};
  return {QDir::toNativeSeparators(QDir::cleanPath(guidePath)),
          QDir::toNativeSeparators(QDir::cleanPath(licencePath))};
}

// Any project may have a README.md and a LICENSE; ours says whose it is in
// its first line.
bool IsKorvanesReadme(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.readLine(64).trimmed() == "# Korvane";
}

}  // namespace

DocumentFiles DocumentsFor(const QString& programFolder) {
  const QDir program(programFolder);
  if (DocumentFiles installed = Pair(
          QDir(QDir::cleanPath(program.filePath("../share/doc/korvane"))), "README.md", "LICENSE");
      installed.Found())
    return installed;
  if (DocumentFiles zip = Pair(program, "LIESMICH.txt", "LICENSE.txt"); zip.Found()) return zip;
  QDir above = program;
  for (int up = 0; up < kDeepestBuildFolder && above.cdUp(); ++up) {
    const DocumentFiles tree = Pair(above, "README.md", "LICENSE");
    if (tree.Found() && IsKorvanesReadme(above.filePath("README.md"))) return tree;
  }
  return {};
}

}  // namespace korvane
