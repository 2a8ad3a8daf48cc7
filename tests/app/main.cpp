// SPDX-License-Identifier: GPL-3.0-or-later
// One QApplication for all window tests, on the offscreen platform unless
// the caller chose another (a real display shows the windows being tested).
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include "tests/app/os_support.h"

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// The offscreen platform says these for every window of fixed size and
// every tooltip; they are noise in the test output, not findings.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("does not support propagateSizeHints")) return;
  if (message.contains("does not support raise()")) return;
  qtDefaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  korvane::testing::PrepareQtEnvironment();
  qtDefaultHandler = qInstallMessageHandler(QuietHandler);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  // Tests close windows all the time; none of that ends anything.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
