// SPDX-License-Identifier: GPL-3.0-or-later
// Where the About box finds the manual and the licence: in each way the
// program is installed, unpacked or built, and nowhere it only seems so.
#include "app/documentation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <random>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Each test works in a throwaway tree under root_: Put fills it, At gives a path in it as
// DocumentsFor takes it, and Native gives the same path as the results are compared.
class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The random suffix keeps parallel runs apart; create_directories accepts a folder that
    // already exists, so a repeated name would silently share one.
    root_ = fs::temp_directory_path() / ("korvane-docs-" + std::to_string(random()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // With the error code this overload reports a failed removal instead of throwing; a leftover
    // tree does no harm, as the next SetUp draws a new name.
    fs::remove_all(root_, ec);
  }
  void Put(const std::string& file, const std::string& text = "text\n") {
    const fs::path path = root_ / file;
    fs::create_directories(path.parent_path());
    // Binary mode keeps line ends as given, so the case with "\r\n" means the same on Windows.
    std::ofstream(path, std::ios::binary) << text;
  }
  QString At(const std::string& relative) const {
    return QString::fromStdString((root_ / relative).string());
  }
  std::string Native(const std::string& relative) const {
    // The comparison is textual, so separators and redundant parts must be normalised first.
    return QDir::toNativeSeparators(QDir::cleanPath(At(relative))).toStdString();
  }

  fs::path root_;
};

TEST_F(Documents, areFoundWhereEachWayOfGettingTheProgramPutsThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, first line
    std::string program;                                     // its folder
    std::string guide, licence;                              // "" for none found
  };
  const std::string readme = "# Korvane\n\nmore\n";
  // Guide and licence are expected together or not at all: "opt" has a matching README but no
  // LICENSE and yields neither. In "home" both exist, but the README's first line differs. The
  // .keep entries only make Put create the program's folder.
  const Case cases[] = {
      {"installed under a prefix",
       {{"usr/share/doc/korvane/README.md", readme}, {"usr/share/doc/korvane/LICENSE", ""}},
       "usr/bin",
       "usr/share/doc/korvane/README.md",
       "usr/share/doc/korvane/LICENSE"},
      {"the Windows zip, unpacked",
       {{"korvane-0.1.0/LIESMICH.txt", ""}, {"korvane-0.1.0/LICENSE.txt", ""}},
       "korvane-0.1.0",
       "korvane-0.1.0/LIESMICH.txt",
       "korvane-0.1.0/LICENSE.txt"},
      {"a build inside the source tree",
       {{"src/README.md", readme}, {"src/LICENSE", ""}, {"src/build/app/.keep", ""}},
       "src/build/app",
       "src/README.md",
       "src/LICENSE"},
      {"its tests, one folder deeper",
       {{"src/README.md", "# Korvane\r\nwith CR LF\r\n"},
        {"src/LICENSE", ""},
        {"src/build/tests/app/.keep", ""}},
       "src/build/tests/app",
       "src/README.md",
       "src/LICENSE"},
      {"another project's README above a copied program",
       {{"home/README.md", "# Something else\n"}, {"home/LICENSE", ""}, {"home/bin/.keep", ""}},
       "home/bin",
       "",
       ""},
      {"installed without its licence",
       {{"opt/share/doc/korvane/README.md", readme}, {"opt/bin/.keep", ""}},
       "opt/bin",
       "",
       ""},
      {"a folder of its own", {{"alone/.keep", ""}}, "alone", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [file, text] : c.files) Put(file, text);
    const DocumentFiles found = DocumentsFor(At(c.program));
    // Native("") would give the root itself, so an empty expectation is compared as it is.
    EXPECT_EQ(found.guide.toStdString(), c.guide.empty() ? "" : Native(c.guide));
    EXPECT_EQ(found.licence.toStdString(), c.licence.empty() ? "" : Native(c.licence));
    EXPECT_EQ(found.Found(), !c.guide.empty());
    // A fresh root for each case, or files of an earlier one, such as src/README.md, could satisfy
    // a later one.
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace korvane
