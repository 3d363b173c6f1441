#include "window/main_window.h"

#include <QStringListModel>
#include <utility>

#include "window/window_object_setters.h"

#include "window/queue_row_model.h"

namespace lro {

using namespace window_objects;

MainWindow::MainWindow(QObject* parent)
    : QObject(parent),
      upload_event_rows_(new QStringListModel(this)),
      queue_rows_(new QueueRowModel(this)),
      events_global_(new EventsGlobal(this)),
      strings_(new Strings(this)) {}

void MainWindow::set_screen(const QString& value) {
    if (assign(screen_, value)) emit screen_changed();
}

void MainWindow::set_login_username(const QString& value) {
    if (assign(login_username_, value)) emit login_username_changed();
}

void MainWindow::set_login_password(const QString& value) {
    if (assign(login_password_, value)) emit login_password_changed();
}

void MainWindow::set_login_server(const QString& value) {
    if (assign(login_server_, value)) emit login_server_changed();
}

void MainWindow::set_login_message(const QString& value) {
    if (assign(login_message_, value)) emit login_message_changed();
}

void MainWindow::set_signing_in(bool value) {
    if (assign(signing_in_, value)) emit signing_in_changed();
}

void MainWindow::set_about_text(const QString& value) {
    if (assign(about_text_, value)) emit about_text_changed();
}

void MainWindow::set_theme_setting(const QString& value) {
    if (assign(theme_setting_, value)) emit theme_setting_changed();
}

void MainWindow::set_settings_open(bool value) {
    if (assign(settings_open_, value)) emit settings_open_changed();
}

void MainWindow::set_settings_parallel(int value) {
    if (assign(settings_parallel_, value)) emit settings_parallel_changed();
}

void MainWindow::set_settings_language(int value) {
    if (assign(settings_language_, value)) emit settings_language_changed();
}

void MainWindow::set_settings_limit(const QString& value) {
    if (assign(settings_limit_, value)) emit settings_limit_changed();
}

void MainWindow::set_settings_error(const QString& value) {
    if (assign(settings_error_, value)) emit settings_error_changed();
}

void MainWindow::set_toast_text(const QString& value) {
    if (assign(toast_text_, value)) emit toast_text_changed();
}

void MainWindow::set_account_text(const QString& value) {
    if (assign(account_text_, value)) emit account_text_changed();
}

void MainWindow::set_events_loading(bool value) {
    if (assign(events_loading_, value)) emit events_loading_changed();
}

void MainWindow::set_upload_event_rows(QAbstractItemModel* value) {
    if (adopt_model(this, upload_event_rows_, value)) emit upload_event_rows_changed();
}

void MainWindow::set_upload_event_index(int value) {
    if (assign(upload_event_index_, value)) emit upload_event_index_changed();
}

void MainWindow::set_plan_visible(bool value) {
    if (assign(plan_visible_, value)) emit plan_visible_changed();
}

void MainWindow::set_plan_notice(const QString& value) {
    if (assign(plan_notice_, value)) emit plan_notice_changed();
}

void MainWindow::set_plan_level(const QString& value) {
    if (assign(plan_level_, value)) emit plan_level_changed();
}

void MainWindow::set_plan_level_text(const QString& value) {
    if (assign(plan_level_text_, value)) emit plan_level_text_changed();
}

void MainWindow::set_plan_usage(const QString& value) {
    if (assign(plan_usage_, value)) emit plan_usage_changed();
}

void MainWindow::set_plan_fraction(float value) {
    if (assign(plan_fraction_, value)) emit plan_fraction_changed();
}

void MainWindow::set_adding_files(bool value) {
    if (assign(adding_files_, value)) emit adding_files_changed();
}

void MainWindow::set_drop_hover(bool value) {
    if (assign(drop_hover_, value)) emit drop_hover_changed();
}

void MainWindow::set_queue_rows(QAbstractItemModel* value) {
    if (adopt_model(this, queue_rows_, value)) emit queue_rows_changed();
}

void MainWindow::set_queue_more(const QString& value) {
    if (assign(queue_more_, value)) emit queue_more_changed();
}

void MainWindow::set_queue_status(const QString& value) {
    if (assign(queue_status_, value)) emit queue_status_changed();
}

void MainWindow::set_queue_detail(const QString& value) {
    if (assign(queue_detail_, value)) emit queue_detail_changed();
}

void MainWindow::set_queue_progress(float value) {
    if (assign(queue_progress_, value)) emit queue_progress_changed();
}

void MainWindow::set_queue_paused(bool value) {
    if (assign(queue_paused_, value)) emit queue_paused_changed();
}

void MainWindow::set_queue_active(bool value) {
    if (assign(queue_active_, value)) emit queue_active_changed();
}

void MainWindow::set_queue_has_failed(bool value) {
    if (assign(queue_has_failed_, value)) emit queue_has_failed_changed();
}

void MainWindow::open_files_dialog() {
    ++calls_[QStringLiteral("open_files_dialog")];
    run(open_files_dialog_);
}

void MainWindow::on_open_files_dialog(std::function<void()> handler) {
    open_files_dialog_ = std::move(handler);
}

void MainWindow::open_folder_dialog() {
    ++calls_[QStringLiteral("open_folder_dialog")];
    run(open_folder_dialog_);
}

void MainWindow::on_open_folder_dialog(std::function<void()> handler) {
    open_folder_dialog_ = std::move(handler);
}

void MainWindow::clear_uploads() {
    ++calls_[QStringLiteral("clear_uploads")];
    run(clear_uploads_);
}

void MainWindow::on_clear_uploads(std::function<void()> handler) {
    clear_uploads_ = std::move(handler);
}

void MainWindow::select_upload_event(int row) {
    ++calls_[QStringLiteral("select_upload_event")];
    run(select_upload_event_, row);
}

void MainWindow::on_select_upload_event(std::function<void(int)> handler) {
    select_upload_event_ = std::move(handler);
}

void MainWindow::sign_in() {
    ++calls_[QStringLiteral("sign_in")];
    run(sign_in_);
}

void MainWindow::on_sign_in(std::function<void()> handler) {
    sign_in_ = std::move(handler);
}

void MainWindow::open_settings() {
    ++calls_[QStringLiteral("open_settings")];
    run(open_settings_);
}

void MainWindow::on_open_settings(std::function<void()> handler) {
    open_settings_ = std::move(handler);
}

void MainWindow::refresh_events() {
    ++calls_[QStringLiteral("refresh_events")];
    run(refresh_events_);
}

void MainWindow::on_refresh_events(std::function<void()> handler) {
    refresh_events_ = std::move(handler);
}

void MainWindow::remove_upload(int id) {
    ++calls_[QStringLiteral("remove_upload")];
    run(remove_upload_, id);
}

void MainWindow::on_remove_upload(std::function<void(int)> handler) {
    remove_upload_ = std::move(handler);
}

void MainWindow::retry_uploads() {
    ++calls_[QStringLiteral("retry_uploads")];
    run(retry_uploads_);
}

void MainWindow::on_retry_uploads(std::function<void()> handler) {
    retry_uploads_ = std::move(handler);
}

void MainWindow::apply_settings() {
    ++calls_[QStringLiteral("apply_settings")];
    run(apply_settings_);
}

void MainWindow::on_apply_settings(std::function<void()> handler) {
    apply_settings_ = std::move(handler);
}

void MainWindow::sign_out() {
    ++calls_[QStringLiteral("sign_out")];
    run(sign_out_);
}

void MainWindow::on_sign_out(std::function<void()> handler) {
    sign_out_ = std::move(handler);
}

void MainWindow::toggle_language() {
    ++calls_[QStringLiteral("toggle_language")];
    run(toggle_language_);
}

void MainWindow::on_toggle_language(std::function<void()> handler) {
    toggle_language_ = std::move(handler);
}

void MainWindow::toggle_pause() {
    ++calls_[QStringLiteral("toggle_pause")];
    run(toggle_pause_);
}

void MainWindow::on_toggle_pause(std::function<void()> handler) {
    toggle_pause_ = std::move(handler);
}

}  // namespace lro

namespace lro {

int MainWindow::callback_count(const QString& name) const {
    return calls_.value(name);
}

void MainWindow::reset_callback_counts() {
    calls_.clear();
}

}  // namespace lro
