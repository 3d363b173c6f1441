/*
 * Reads the desktop's colour scheme over D-Bus and follows its changes. The constructor starts a
 * thread that asks the portal, subscribes to SettingChanged and leaves the answer in a promise.
 * That answer is applied once, by whichever comes first: settle(), or the take_answer() call the
 * thread queues. Later changes arrive in on_setting_changed, and both ways end in set_scheme.
 */
#include "window/system_color_scheme.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

namespace lro {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr int kBoundMs = 1000;  // the longest the first frame waits for the portal

QVariant unwrap(QVariant v) {
    // The portal answers a variant inside a variant.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
        v = v.value<QDBusVariant>().variant();
    }
    return v;
}

}  // namespace

int scheme_from_portal(const QVariant& value) {
    bool ok = false;
    const uint v = unwrap(value).toUInt(&ok);
    if (!ok) return 0;
    // Values other than 1 and 2 count as no preference, so 3 gives 0.
    return v == 1 ? 1 : v == 2 ? 2 : 0;
}

SystemColorScheme::SystemColorScheme(QObject* parent)
    : QObject(parent), deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs)) {
    std::promise<int> promise;
    answer_ = promise.get_future();
    // Connecting to the bus and the portal's answer both take round trips (the whole bound when the
    // portal hangs): none of it on the UI thread. The receiver outlives the thread (joined below).
    asker_ = std::thread([this, promise = std::move(promise)]() mutable {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // -1 leaves the scheme as it is, and setting it at once lets settle() return before
            // its deadline.
            promise.set_value(-1);
            return;
        }
        QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("Read"));
        read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        const QDBusMessage answer = bus.call(read, QDBus::Block, kBoundMs);
        const bool answered = answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty();
        bus.connect(kPortal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(on_setting_changed(QString, QString, QDBusVariant)));
        // Set before the call below is queued, so take_answer() finds the future ready.
        promise.set_value(answered ? scheme_from_portal(answer.arguments().first()) : -1);
        QMetaObject::invokeMethod(
            this, [this] { take_answer(); }, Qt::QueuedConnection);
    });
}

SystemColorScheme::~SystemColorScheme() {
    // The thread uses this object, so it must end before the members go; the wait can last as long
    // as the D-Bus call.
    asker_.join();
}

void SystemColorScheme::settle() {
    if (answer_.valid() && answer_.wait_until(deadline_) == std::future_status::ready) take_answer();
}

void SystemColorScheme::take_answer() {
    // get() empties the future, so the later of the two callers stops at valid(); the zero wait
    // keeps get() from blocking.
    if (!answer_.valid() || answer_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const int scheme = answer_.get();
    if (scheme >= 0) set_scheme(scheme);
}

void SystemColorScheme::set_scheme(int scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    emit scheme_changed();
}

void SystemColorScheme::on_setting_changed(const QString& name_space, const QString& key,
                                           const QDBusVariant& value) {
    if (name_space == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
        set_scheme(scheme_from_portal(value.variant()));
    }
}

}  // namespace lro
