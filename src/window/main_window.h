#pragma once
// The main window's interface to the screens: the properties they bind to and the callbacks they invoke.
#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringListModel>
#include "config/app_config.h"
#include "window/events_global.h"
#include "window/queue_row_model.h"
#include "window/strings_record.h"
#include "window/window_object_macros.h"

class QJSEngine;
class QQmlEngine;

namespace lro {

// Properties notify only on a real change; the screens write only those the user edits, the rest are
// read-only to QML. A model property adopts the model it is given and lets the one it replaces go. Each
// callback announces itself by `invoked`, then runs its installed handler, or nothing while none is
// installed.
class MainWindow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

    LRO_READONLY_PROPERTY(QString, screen, QStringLiteral("login"))
    LRO_PROPERTY(QString, login_username)
    LRO_PROPERTY(QString, login_password)
    LRO_PROPERTY(QString, login_server)
    LRO_READONLY_PROPERTY(QString, login_message)
    LRO_READONLY_PROPERTY(bool, signing_in)
    LRO_READONLY_PROPERTY(QString, about_text)
    LRO_READONLY_PROPERTY(QString, theme_setting)
    LRO_PROPERTY(bool, settings_open)
    LRO_PROPERTY(int, settings_parallel, 3)
    LRO_PROPERTY(int, settings_language)
    LRO_PROPERTY(QString, settings_limit, QStringLiteral("0"))
    LRO_READONLY_PROPERTY(QString, settings_error)
    LRO_READONLY_PROPERTY(QString, toast_text)
    LRO_READONLY_PROPERTY(QString, account_text)
    LRO_READONLY_PROPERTY(bool, events_loading)
    LRO_MODEL_PROPERTY(upload_event_rows, new QStringListModel(this))
    LRO_PROPERTY(int, upload_event_index)
    LRO_READONLY_PROPERTY(bool, plan_visible)
    LRO_READONLY_PROPERTY(QString, plan_notice)
    LRO_READONLY_PROPERTY(QString, plan_level, QStringLiteral("ok"))
    LRO_READONLY_PROPERTY(QString, plan_level_text)
    LRO_READONLY_PROPERTY(QString, plan_usage)
    LRO_READONLY_PROPERTY(float, plan_fraction)
    LRO_READONLY_PROPERTY(bool, adding_files)
    LRO_READONLY_PROPERTY(bool, drop_hover)
    LRO_MODEL_PROPERTY(queue_rows, new QueueRowModel(this))
    LRO_READONLY_PROPERTY(QString, queue_more)
    LRO_READONLY_PROPERTY(QString, queue_status)
    LRO_READONLY_PROPERTY(QString, queue_detail)
    LRO_READONLY_PROPERTY(float, queue_progress)
    LRO_READONLY_PROPERTY(bool, queue_paused)
    LRO_READONLY_PROPERTY(bool, queue_active)
    LRO_READONLY_PROPERTY(bool, queue_has_failed)

    LRO_CALLBACK(open_files_dialog)
    LRO_CALLBACK(open_folder_dialog)
    LRO_CALLBACK(clear_uploads)
    LRO_CALLBACK_WITH(select_upload_event, int)
    LRO_CALLBACK(sign_in)
    LRO_CALLBACK(open_settings)
    LRO_CALLBACK(refresh_events)
    LRO_CALLBACK_WITH(remove_upload, int)
    LRO_CALLBACK(retry_uploads)
    LRO_CALLBACK(apply_settings)
    LRO_CALLBACK(sign_out)
    LRO_CALLBACK(toggle_language)
    LRO_CALLBACK(toggle_pause)

    // The server of an empty server field (the sign-in page shows it as the placeholder).
    Q_PROPERTY(QString default_server READ default_server CONSTANT)
    // The most parallel uploads the settings dialog offers.
    Q_PROPERTY(int settings_parallel_max READ settings_parallel_max CONSTANT)
    Q_PROPERTY(lro::EventsGlobal* events_global READ events_global CONSTANT)
    Q_PROPERTY(lro::Strings* strings READ strings CONSTANT)

  public:
    // No default: QML would make an instance of its own of a default-constructible singleton.
    explicit MainWindow(QObject* parent);
    // The instance QML gets: the one set_qml_instances gave, kept C++-owned.
    static MainWindow* create(QQmlEngine* qml, QJSEngine* js);

    QString default_server() const { return QString::fromUtf8(DEFAULT_SERVER); }
    int settings_parallel_max() const { return MAX_PARALLEL_UPLOADS; }
    EventsGlobal* events_global() const { return events_global_; }
    Strings* strings() const { return strings_; }

  signals:
    // A callback was invoked (before its handler runs), named as the screens call it.
    void invoked(const QString& name);

  private:
    EventsGlobal* events_global_;
    Strings* strings_;
};

}  // namespace lro
