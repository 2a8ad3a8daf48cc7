// SPDX-License-Identifier: GPL-3.0-or-later
// Assistive technology as it reaches the window on Linux: over the
// accessibility bus, from another process's point of view, while a flash
// write runs on the real clock. A screen reader's questions are answered
// at each page, not when the write ends, and a press of "HEX  >  Flash"
// sent meanwhile starts nothing, then or afterwards.
//
// Needs a session bus with the accessibility bus behind it and an X
// display; tests/scripts/with_accessibility_bus.sh provides both.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProgressBar>
#include <QTest>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

using std::chrono::steady_clock;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr unsigned kRoleApplication = 75;

// A client of the accessibility bus on a connection of its own, as a
// screen reader is; every call blocks the calling thread only.
class BusClient {
 public:
  explicit BusClient(const QString& address)
      : bus_(QDBusConnection::connectToBus(address, "korvane-test-client")) {}
  ~BusClient() { QDBusConnection::disconnectFromBus("korvane-test-client"); }

  bool connected() const { return bus_.isConnected(); }

  // The window's program on the bus: the one name whose root is an
  // application. Empty until its bridge has registered.
  QString FindApplication() {
    const QDBusMessage names = bus_.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames"));
    for (const QString& name : names.arguments().value(0).toStringList()) {
      if (!name.startsWith(':') || name == bus_.baseService()) continue;
      const QDBusMessage role = Call(name, kRootPath, "GetRole", {});
      if (role.type() == QDBusMessage::ReplyMessage &&
          role.arguments().value(0).toUInt() == kRoleApplication)
        return name;
    }
    return {};
  }

  // The object path of the first accessible below `path` named `wanted`.
  QString FindNamed(const QString& app, const QString& path, const QString& wanted, int depth = 0) {
    if (Name(app, path) == wanted) return path;
    if (depth > 20) return {};
    const QDBusMessage reply = Call(app, path, "GetChildren", {});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    const QDBusArgument children = reply.arguments().value(0).value<QDBusArgument>();
    std::vector<QString> paths;
    children.beginArray();
    while (!children.atEnd()) {
      QString service;
      QDBusObjectPath child;
      children.beginStructure();
      children >> service >> child;
      children.endStructure();
      paths.push_back(child.path());
    }
    children.endArray();
    for (const QString& child : paths)
      if (QString found = FindNamed(app, child, wanted, depth + 1); !found.isEmpty()) return found;
    return {};
  }

  QString Name(const QString& app, const QString& path) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(app, path, "org.freedesktop.DBus.Properties", "Get");
    get << QString(kAccessible) << QString("Name");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
  }

  QDBusMessage Call(const QString& app, const QString& path, const char* method,
                    const QList<QVariant>& args, const char* interface = kAccessible) {
    QDBusMessage call = QDBusMessage::createMethodCall(app, path, interface, method);
    call.setArguments(args);
    return bus_.call(call, QDBus::Block, kCallTimeoutMs);
  }

 private:
  static constexpr int kCallTimeoutMs = 60'000;
  QDBusConnection bus_;
};

QString AccessibilityBusAddress() {
  const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
      "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
  return reply.arguments().value(0).toString();
}

class AccessibilityBus : public testing::Window {
 protected:
  void SetUp() override {
    testing::Window::SetUp();
    if (QGuiApplication::platformName() != "xcb" || !QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "needs an X display and a session bus (tests/scripts/"
                      "with_accessibility_bus.sh)";
    // The write on the real clock, as a user's: long enough to be asked
    // something in the middle of it.
    sim::Uninstall();
    sim::Options options;
    options.virtualClock = false;
    sim::Install(options);
    registry.MapDevice(1, "sim");
  }
};

TEST_F(AccessibilityBus, questionsDuringAWriteAreAnsweredAtOnceAndPressesStartNothing) {
  const QString address = AccessibilityBusAddress();
  ASSERT_FALSE(address.isEmpty()) << "no accessibility bus behind the session bus";
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);

  // The client's findings, handed to the test's thread at the end.
  struct Asked {
    steady_clock::time_point sent, answered;
    bool replied = false;
  };
  std::mutex mutex;
  std::vector<Asked> asked;
  QString upload;
  bool pressAnswered = false;
  steady_clock::time_point pressAnsweredAt;
  std::atomic<bool> writing{false}, written{false}, ready{false};

  std::thread client([&] {
    BusClient bus(address);
    if (!bus.connected()) return ready.store(true);
    QString app;
    for (int tries = 0; tries < 100 && app.isEmpty(); ++tries) {
      app = bus.FindApplication();
      if (app.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const QString found =
        app.isEmpty() ? QString() : bus.FindNamed(app, kRootPath, "HEX  >  Flash");
    {
      std::lock_guard<std::mutex> lock(mutex);
      upload = found;
    }
    ready = true;
    if (found.isEmpty()) return;
    while (!writing && !written) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Pressed while the write runs; a disabled button offers no action.
    const QDBusMessage press = bus.Call(app, found, "DoAction", {0}, "org.a11y.atspi.Action");
    {
      // Refused (a disabled button has no action) or done, but answered.
      std::lock_guard<std::mutex> lock(mutex);
      pressAnswered = press.type() == QDBusMessage::ReplyMessage ||
                      (press.type() == QDBusMessage::ErrorMessage &&
                       press.errorName() != "org.freedesktop.DBus.Error.NoReply");
      pressAnsweredAt = steady_clock::now();
    }
    // Asked again and again until the write ends.
    while (!written) {
      Asked one;
      one.sent = steady_clock::now();
      one.replied = bus.Call(app, found, "GetState", {}).type() == QDBusMessage::ReplyMessage;
      one.answered = steady_clock::now();
      std::lock_guard<std::mutex> lock(mutex);
      asked.push_back(one);
    }
  });
  // The client finds its way while the window waits, as it would.
  while (!ready) QTest::qWait(10);
  ASSERT_FALSE(upload.isEmpty()) << "the window's \"HEX  >  Flash\" is not on the bus";

  QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form,
                   [&](int value) { writing = value >= 1; });
  files = {Fixture("code_8k.hex")};
  form.Upload->click();
  const steady_clock::time_point ended = steady_clock::now();
  written = true;
  // A pressed button clicks a moment after the press.
  QTest::qWait(300);
  client.join();

  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_EQ(presets.size(), 1u) << "the press opened a second file dialog";
  EXPECT_TRUE(pressAnswered);
  EXPECT_LT(pressAnsweredAt, ended) << "the press was answered only after the write";
  // Answered while the write ran, each within a few of its pages, however
  // busy the machine: none waited for the end.
  int answeredDuring = 0;
  for (const Asked& one : asked) {
    EXPECT_TRUE(one.replied);
    if (one.answered < ended) ++answeredDuring;
    EXPECT_LT(one.answered - one.sent, std::chrono::seconds(2));
  }
  EXPECT_GE(answeredDuring, 3) << "of " << asked.size() << " questions";
}

}  // namespace
}  // namespace korvane
