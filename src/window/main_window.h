#pragma once
// The main window's interface to the screens: the properties they bind to and the 13 callbacks they invoke.
#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include "app/app_config.h"
#include "window/events_global.h"
#include "window/strings_record.h"

class QJSEngine;
class QQmlEngine;

namespace lro {

// Properties notify only on a real change; a model property adopts the model it is given and lets the
// one it replaces go. Each callback runs its installed handler, or nothing while none is installed.
class MainWindow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(QString screen READ screen WRITE set_screen NOTIFY screen_changed)
    Q_PROPERTY(
        QString login_username READ login_username WRITE set_login_username NOTIFY login_username_changed)
    Q_PROPERTY(
        QString login_password READ login_password WRITE set_login_password NOTIFY login_password_changed)
    Q_PROPERTY(QString login_server READ login_server WRITE set_login_server NOTIFY login_server_changed)
    Q_PROPERTY(QString login_message READ login_message WRITE set_login_message NOTIFY login_message_changed)
    Q_PROPERTY(bool signing_in READ signing_in WRITE set_signing_in NOTIFY signing_in_changed)
    Q_PROPERTY(QString about_text READ about_text WRITE set_about_text NOTIFY about_text_changed)
    Q_PROPERTY(QString theme_setting READ theme_setting WRITE set_theme_setting NOTIFY theme_setting_changed)
    Q_PROPERTY(bool settings_open READ settings_open WRITE set_settings_open NOTIFY settings_open_changed)
    Q_PROPERTY(int settings_parallel READ settings_parallel WRITE set_settings_parallel NOTIFY
                   settings_parallel_changed)
    Q_PROPERTY(int settings_language READ settings_language WRITE set_settings_language NOTIFY
                   settings_language_changed)
    Q_PROPERTY(
        QString settings_limit READ settings_limit WRITE set_settings_limit NOTIFY settings_limit_changed)
    Q_PROPERTY(
        QString settings_error READ settings_error WRITE set_settings_error NOTIFY settings_error_changed)
    Q_PROPERTY(QString toast_text READ toast_text WRITE set_toast_text NOTIFY toast_text_changed)
    Q_PROPERTY(QString account_text READ account_text WRITE set_account_text NOTIFY account_text_changed)
    Q_PROPERTY(bool events_loading READ events_loading WRITE set_events_loading NOTIFY events_loading_changed)
    Q_PROPERTY(QAbstractItemModel* upload_event_rows READ upload_event_rows WRITE set_upload_event_rows NOTIFY
                   upload_event_rows_changed)
    Q_PROPERTY(int upload_event_index READ upload_event_index WRITE set_upload_event_index NOTIFY
                   upload_event_index_changed)
    Q_PROPERTY(bool plan_visible READ plan_visible WRITE set_plan_visible NOTIFY plan_visible_changed)
    Q_PROPERTY(QString plan_notice READ plan_notice WRITE set_plan_notice NOTIFY plan_notice_changed)
    Q_PROPERTY(QString plan_level READ plan_level WRITE set_plan_level NOTIFY plan_level_changed)
    Q_PROPERTY(
        QString plan_level_text READ plan_level_text WRITE set_plan_level_text NOTIFY plan_level_text_changed)
    Q_PROPERTY(QString plan_usage READ plan_usage WRITE set_plan_usage NOTIFY plan_usage_changed)
    Q_PROPERTY(float plan_fraction READ plan_fraction WRITE set_plan_fraction NOTIFY plan_fraction_changed)
    Q_PROPERTY(bool adding_files READ adding_files WRITE set_adding_files NOTIFY adding_files_changed)
    Q_PROPERTY(bool drop_hover READ drop_hover WRITE set_drop_hover NOTIFY drop_hover_changed)
    Q_PROPERTY(QAbstractItemModel* queue_rows READ queue_rows WRITE set_queue_rows NOTIFY queue_rows_changed)
    Q_PROPERTY(QString queue_more READ queue_more WRITE set_queue_more NOTIFY queue_more_changed)
    Q_PROPERTY(QString queue_status READ queue_status WRITE set_queue_status NOTIFY queue_status_changed)
    Q_PROPERTY(QString queue_detail READ queue_detail WRITE set_queue_detail NOTIFY queue_detail_changed)
    Q_PROPERTY(
        float queue_progress READ queue_progress WRITE set_queue_progress NOTIFY queue_progress_changed)
    Q_PROPERTY(bool queue_paused READ queue_paused WRITE set_queue_paused NOTIFY queue_paused_changed)
    Q_PROPERTY(bool queue_active READ queue_active WRITE set_queue_active NOTIFY queue_active_changed)
    Q_PROPERTY(bool queue_has_failed READ queue_has_failed WRITE set_queue_has_failed NOTIFY
                   queue_has_failed_changed)
    // The server of an empty server field (the sign-in page shows it as the placeholder).
    Q_PROPERTY(QString default_server READ default_server CONSTANT)
    Q_PROPERTY(lro::EventsGlobal* events_global READ events_global CONSTANT)
    Q_PROPERTY(lro::Strings* strings READ strings CONSTANT)

  public:
    // No default: QML would make an instance of its own of a default-constructible singleton.
    explicit MainWindow(QObject* parent);
    // The instance QML gets: the one set_qml_instances gave, kept C++-owned.
    static MainWindow* create(QQmlEngine* qml, QJSEngine* js);

    QString screen() const { return screen_; }
    void set_screen(const QString& value);
    QString login_username() const { return login_username_; }
    void set_login_username(const QString& value);
    QString login_password() const { return login_password_; }
    void set_login_password(const QString& value);
    QString login_server() const { return login_server_; }
    void set_login_server(const QString& value);
    QString login_message() const { return login_message_; }
    void set_login_message(const QString& value);
    bool signing_in() const { return signing_in_; }
    void set_signing_in(bool value);
    QString about_text() const { return about_text_; }
    void set_about_text(const QString& value);
    QString theme_setting() const { return theme_setting_; }
    void set_theme_setting(const QString& value);
    bool settings_open() const { return settings_open_; }
    void set_settings_open(bool value);
    int settings_parallel() const { return settings_parallel_; }
    void set_settings_parallel(int value);
    int settings_language() const { return settings_language_; }
    void set_settings_language(int value);
    QString settings_limit() const { return settings_limit_; }
    void set_settings_limit(const QString& value);
    QString settings_error() const { return settings_error_; }
    void set_settings_error(const QString& value);
    QString toast_text() const { return toast_text_; }
    void set_toast_text(const QString& value);
    QString account_text() const { return account_text_; }
    void set_account_text(const QString& value);
    bool events_loading() const { return events_loading_; }
    void set_events_loading(bool value);
    QAbstractItemModel* upload_event_rows() const { return upload_event_rows_.data(); }
    void set_upload_event_rows(QAbstractItemModel* value);
    int upload_event_index() const { return upload_event_index_; }
    void set_upload_event_index(int value);
    bool plan_visible() const { return plan_visible_; }
    void set_plan_visible(bool value);
    QString plan_notice() const { return plan_notice_; }
    void set_plan_notice(const QString& value);
    QString plan_level() const { return plan_level_; }
    void set_plan_level(const QString& value);
    QString plan_level_text() const { return plan_level_text_; }
    void set_plan_level_text(const QString& value);
    QString plan_usage() const { return plan_usage_; }
    void set_plan_usage(const QString& value);
    QString default_server() const { return QString::fromUtf8(DEFAULT_SERVER); }
    float plan_fraction() const { return plan_fraction_; }
    void set_plan_fraction(float value);
    bool adding_files() const { return adding_files_; }
    void set_adding_files(bool value);
    bool drop_hover() const { return drop_hover_; }
    void set_drop_hover(bool value);
    QAbstractItemModel* queue_rows() const { return queue_rows_.data(); }
    void set_queue_rows(QAbstractItemModel* value);
    QString queue_more() const { return queue_more_; }
    void set_queue_more(const QString& value);
    QString queue_status() const { return queue_status_; }
    void set_queue_status(const QString& value);
    QString queue_detail() const { return queue_detail_; }
    void set_queue_detail(const QString& value);
    float queue_progress() const { return queue_progress_; }
    void set_queue_progress(float value);
    bool queue_paused() const { return queue_paused_; }
    void set_queue_paused(bool value);
    bool queue_active() const { return queue_active_; }
    void set_queue_active(bool value);
    bool queue_has_failed() const { return queue_has_failed_; }
    void set_queue_has_failed(bool value);

    EventsGlobal* events_global() const { return events_global_; }
    Strings* strings() const { return strings_; }

    Q_INVOKABLE void open_files_dialog();
    Q_INVOKABLE void open_folder_dialog();
    Q_INVOKABLE void clear_uploads();
    Q_INVOKABLE void select_upload_event(int row);
    Q_INVOKABLE void sign_in();
    Q_INVOKABLE void open_settings();
    Q_INVOKABLE void refresh_events();
    Q_INVOKABLE void remove_upload(int id);
    Q_INVOKABLE void retry_uploads();
    Q_INVOKABLE void apply_settings();
    Q_INVOKABLE void sign_out();
    Q_INVOKABLE void toggle_language();
    Q_INVOKABLE void toggle_pause();

    // How often each callback was invoked: lets the view tests check which control invokes what.
    Q_INVOKABLE int callback_count(const QString& name) const;
    Q_INVOKABLE void reset_callback_counts();

    void on_open_files_dialog(std::function<void()> handler);
    void on_open_folder_dialog(std::function<void()> handler);
    void on_clear_uploads(std::function<void()> handler);
    void on_select_upload_event(std::function<void(int)> handler);
    void on_sign_in(std::function<void()> handler);
    void on_open_settings(std::function<void()> handler);
    void on_refresh_events(std::function<void()> handler);
    void on_remove_upload(std::function<void(int)> handler);
    void on_retry_uploads(std::function<void()> handler);
    void on_apply_settings(std::function<void()> handler);
    void on_sign_out(std::function<void()> handler);
    void on_toggle_language(std::function<void()> handler);
    void on_toggle_pause(std::function<void()> handler);

  signals:
    void screen_changed();
    void login_username_changed();
    void login_password_changed();
    void login_server_changed();
    void login_message_changed();
    void signing_in_changed();
    void about_text_changed();
    void theme_setting_changed();
    void settings_open_changed();
    void settings_parallel_changed();
    void settings_language_changed();
    void settings_limit_changed();
    void settings_error_changed();
    void toast_text_changed();
    void account_text_changed();
    void events_loading_changed();
    void upload_event_rows_changed();
    void upload_event_index_changed();
    void plan_visible_changed();
    void plan_notice_changed();
    void plan_level_changed();
    void plan_level_text_changed();
    void plan_usage_changed();
    void plan_fraction_changed();
    void adding_files_changed();
    void drop_hover_changed();
    void queue_rows_changed();
    void queue_more_changed();
    void queue_status_changed();
    void queue_detail_changed();
    void queue_progress_changed();
    void queue_paused_changed();
    void queue_active_changed();
    void queue_has_failed_changed();

  private:
    QString screen_ = QStringLiteral("login");
    QString login_username_;
    QString login_password_;
    QString login_server_;
    QString login_message_;
    bool signing_in_ = false;
    QString about_text_;
    QString theme_setting_;
    bool settings_open_ = false;
    int settings_parallel_ = 3;
    int settings_language_ = 0;
    QString settings_limit_ = QStringLiteral("0");
    QString settings_error_;
    QString toast_text_;
    QString account_text_;
    bool events_loading_ = false;
    QPointer<QAbstractItemModel> upload_event_rows_;
    int upload_event_index_ = 0;
    bool plan_visible_ = false;
    QString plan_notice_;
    QString plan_level_ = QStringLiteral("ok");
    QString plan_level_text_;
    QString plan_usage_;
    float plan_fraction_ = 0.0f;
    bool adding_files_ = false;
    bool drop_hover_ = false;
    QPointer<QAbstractItemModel> queue_rows_;
    QString queue_more_;
    QString queue_status_;
    QString queue_detail_;
    float queue_progress_ = 0.0f;
    bool queue_paused_ = false;
    bool queue_active_ = false;
    bool queue_has_failed_ = false;

    EventsGlobal* events_global_;
    Strings* strings_;

    std::function<void()> open_files_dialog_;
    std::function<void()> open_folder_dialog_;
    std::function<void()> clear_uploads_;
    std::function<void(int)> select_upload_event_;
    std::function<void()> sign_in_;
    std::function<void()> open_settings_;
    std::function<void()> refresh_events_;
    std::function<void(int)> remove_upload_;
    std::function<void()> retry_uploads_;
    std::function<void()> apply_settings_;
    std::function<void()> sign_out_;
    std::function<void()> toggle_language_;
    std::function<void()> toggle_pause_;
    QHash<QString, int> calls_;
};

}  // namespace lro
