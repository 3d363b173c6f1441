// The desktop's colour scheme as the window starts: asked of a desktop portal on the session bus (a fake
// one here, served on a thread of its own like a separate program), without holding up the UI thread,
// and in place before the first frame when the portal answers within its bound.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <cstdlib>
#include <memory>
#include <string>

#include "qt_wait.h"
#include "window/system_color_scheme.h"

namespace lro {
namespace {

constexpr auto kPortal = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettings = "org.freedesktop.portal.Settings";

// Answers Read("org.freedesktop.appearance", "color-scheme") with `value` after `delay_ms`, wrapped as the
// real portal wraps it (a variant inside a variant).
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

  public:
    FakePortal(QDBusConnection bus, uint value, int delay_ms)
        : bus_(bus), value_(value), delay_ms_(delay_ms) {}

  public slots:
    QDBusVariant Read(const QString& name_space, const QString& key, const QDBusMessage& message) {
        message.setDelayedReply(true);
        QDBusMessage reply =
            name_space == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")
                ? message.createReply(
                      QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value_)))))
                : message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key);
        QDBusConnection bus = bus_;
        QTimer::singleShot(delay_ms_, this, [bus, reply]() mutable { bus.send(reply); });
        return {};
    }

  private:
    QDBusConnection bus_;
    uint value_;
    int delay_ms_;
};

// The fake portal on a connection and a thread of its own, so it answers while the UI thread waits.
class PortalOnTheBus {
  public:
    PortalOnTheBus(uint value, int delay_ms)
        : bus_(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lro-fake-portal"))) {
        portal_ = new FakePortal(bus_, value, delay_ms);
        portal_->moveToThread(&thread_);
        thread_.start();
        registered_ = bus_.isConnected() &&
                      bus_.registerObject(kPath, portal_, QDBusConnection::ExportAllSlots) &&
                      bus_.registerService(kPortal);
    }
    ~PortalOnTheBus() {
        bus_.unregisterService(kPortal);
        bus_.unregisterObject(kPath);
        QMetaObject::invokeMethod(
            portal_, [p = portal_] { delete p; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("lro-fake-portal"));
    }
    bool registered() const { return registered_; }

    void change_scheme(uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        bus_.send(signal);
    }

  private:
    QDBusConnection bus_;
    QThread thread_;
    FakePortal* portal_ = nullptr;
    bool registered_ = false;
};

bool needs_bus() {
    if (QDBusConnection::sessionBus().isConnected()) return false;
    const char* required = std::getenv("LRO_REQUIRE_SECRET_SERVICE");
    if (required && std::string(required) == "1") {
        ADD_FAILURE() << "no session bus: run the tests under tests/with_secret_service.sh";
    }
    return true;
}

struct Case {
    const char* name;
    uint portal_value;
    int portal_delay_ms;
    int expected_after_settle;
};

class DesktopSchemeAtStart : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopSchemeAtStart, AskedOffTheUiThreadAndSettledBeforeTheFirstFrame) {
    const Case& c = GetParam();
    if (needs_bus()) GTEST_SKIP() << "needs a session bus: run under tests/with_secret_service.sh";
    PortalOnTheBus portal(c.portal_value, c.portal_delay_ms);
    ASSERT_TRUE(portal.registered());

    QElapsedTimer clock;
    clock.start();
    SystemColorScheme scheme(nullptr);
    // Loading the window goes on while the portal is asked: constructing does not wait for its answer.
    EXPECT_LT(clock.elapsed(), 500);
    scheme.settle();
    // Never longer than the bound (one second), with room for a loaded machine.
    EXPECT_LT(clock.elapsed(), 2500);
    // No event processed: the first frame would already show this.
    EXPECT_EQ(scheme.scheme(), c.expected_after_settle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopSchemeAtStart,
    ::testing::Values(Case{"prompt_dark", 1, 0, 1}, Case{"prompt_light", 2, 0, 2},
                      Case{"prompt_no_preference", 0, 0, 0}, Case{"unknown_value_is_none", 7, 0, 0},
                      Case{"within_the_bound", 1, 600, 1},
                      // Past the bound the window starts in the default scheme, as with no portal.
                      Case{"past_the_bound", 1, 3000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopSchemeNoPortal, SettlesAtOnceOnTheDefault) {
    if (needs_bus()) GTEST_SKIP() << "needs a session bus: run under tests/with_secret_service.sh";
    QElapsedTimer clock;
    clock.start();
    SystemColorScheme scheme(nullptr);
    scheme.settle();
    EXPECT_LT(clock.elapsed(), 900);  // the bus says at once that nobody serves the portal
    EXPECT_EQ(scheme.scheme(), 0);
}

TEST(DesktopSchemeLive, FollowsTheDesktopsChangesAfterStart) {
    if (needs_bus()) GTEST_SKIP() << "needs a session bus: run under tests/with_secret_service.sh";
    PortalOnTheBus portal(1, 0);
    ASSERT_TRUE(portal.registered());
    SystemColorScheme scheme(nullptr);
    scheme.settle();
    ASSERT_EQ(scheme.scheme(), 1);
    int notified = 0;
    QObject::connect(&scheme, &SystemColorScheme::scheme_changed, [&notified] { ++notified; });
    portal.change_scheme(2);
    EXPECT_TRUE(test::qt_wait_until([&] { return scheme.scheme() == 2; }));
    EXPECT_EQ(notified, 1);
}

// An answer not waited for by settle still reaches the window through the event loop.
TEST(DesktopSchemeLate, AnAnswerNotWaitedForArrivesThroughTheEventLoop) {
    if (needs_bus()) GTEST_SKIP() << "needs a session bus: run under tests/with_secret_service.sh";
    PortalOnTheBus portal(1, 200);
    ASSERT_TRUE(portal.registered());
    SystemColorScheme scheme(nullptr);
    EXPECT_TRUE(test::qt_wait_until([&] { return scheme.scheme() == 1; }));
}

}  // namespace
}  // namespace lro

#include "system_color_scheme_test.moc"
