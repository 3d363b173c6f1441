#pragma once
// The colour scheme the desktop reports (the desktop portal's "color-scheme"), followed live:
// 0 none, 1 dark, 2 light.
//
// The portal is asked on a thread of its own, so the UI thread goes on loading the window meanwhile;
// `settle` then waits for what is left of the one-second bound, so the first frame is drawn in the
// desktop's scheme. An answer that comes without `settle` is taken in by the event loop.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QtDBus/QDBusVariant>
#include <chrono>
#include <future>
#include <thread>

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
    ~SystemColorScheme() override;
    // The instance QML gets: the one set_qml_instances gave, kept C++-owned.
    static SystemColorScheme* create(QQmlEngine* qml, QJSEngine* js);
    int scheme() const { return scheme_; }
    void set_scheme(int scheme);
    // Waits until the portal has answered, at most until one second after construction, and applies
    // the answer. Called before the window is first shown.
    void settle();

  signals:
    void scheme_changed();

  private slots:
    void on_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value);

  private:
    void take_answer();

    int scheme_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::future<int> answer_;  // the portal's scheme, or -1 when there is none
    std::thread asker_;
};

// The portal's value (0 no preference, 1 prefer dark, 2 prefer light) as a scheme.
int scheme_from_portal(const QVariant& value);

}  // namespace lro
