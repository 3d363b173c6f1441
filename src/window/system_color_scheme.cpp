#include "window/system_color_scheme.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

namespace lro {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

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
    return v == 1 ? 1 : v == 2 ? 2 : 0;
}

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage answer = bus.call(read, QDBus::Block, 1000);
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
        scheme_ = scheme_from_portal(answer.arguments().first());
    }
    bus.connect(kPortal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(on_setting_changed(QString, QString, QDBusVariant)));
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
