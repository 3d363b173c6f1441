#pragma once
// The colour scheme the desktop reports (the desktop portal's "color-scheme"), followed live:
// 0 none, 1 dark, 2 light.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QtDBus/QDBusVariant>

class QJSEngine;
class QQmlEngine;

namespace lro {

class SystemColorScheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SystemScheme)
    QML_SINGLETON
    Q_PROPERTY(int scheme READ scheme NOTIFY scheme_changed)

  public:
    // No default: QML would make an instance of its own of a default-constructible singleton.
    explicit SystemColorScheme(QObject* parent);
    // The instance QML gets: the one set_qml_instances gave, kept C++-owned.
    static SystemColorScheme* create(QQmlEngine* qml, QJSEngine* js);
    int scheme() const { return scheme_; }
    void set_scheme(int scheme);

  signals:
    void scheme_changed();

  private slots:
    void on_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value);

  private:
    int scheme_ = 0;
};

// The portal's value (0 no preference, 1 prefer dark, 2 prefer light) as a scheme.
int scheme_from_portal(const QVariant& value);

}  // namespace lro
