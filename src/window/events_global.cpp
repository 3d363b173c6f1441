#include "window/events_global.h"

#include <QStringListModel>
#include <utility>

#include "window/window_object_setters.h"

#include "window/event_row_model.h"

namespace lro {

using namespace window_objects;

EventsGlobal::EventsGlobal(QObject* parent)
    : QObject(parent), event_rows_(new EventRowModel(this)), org_names_(new QStringListModel(this)) {}

void EventsGlobal::set_main_tab(const QString& value) {
    if (assign(main_tab_, value)) emit main_tab_changed();
}

void EventsGlobal::set_detail_mode(const QString& value) {
    if (assign(detail_mode_, value)) emit detail_mode_changed();
}

void EventsGlobal::set_detail_tab(const QString& value) {
    if (assign(detail_tab_, value)) emit detail_tab_changed();
}

void EventsGlobal::set_events_list_loading(bool value) {
    if (assign(events_list_loading_, value)) emit events_list_loading_changed();
}

void EventsGlobal::set_events_status(const QString& value) {
    if (assign(events_status_, value)) emit events_status_changed();
}

void EventsGlobal::set_event_rows(QAbstractItemModel* value) {
    if (adopt_model(this, event_rows_, value)) emit event_rows_changed();
}

void EventsGlobal::set_selected_row(int value) {
    if (assign(selected_row_, value)) emit selected_row_changed();
}

void EventsGlobal::set_may_create_events(bool value) {
    if (assign(may_create_events_, value)) emit may_create_events_changed();
}

void EventsGlobal::set_busy(bool value) {
    if (assign(busy_, value)) emit busy_changed();
}

void EventsGlobal::set_open_event_title(const QString& value) {
    if (assign(open_event_title_, value)) emit open_event_title_changed();
}

void EventsGlobal::set_may_edit_event(bool value) {
    if (assign(may_edit_event_, value)) emit may_edit_event_changed();
}

void EventsGlobal::set_may_delete_event(bool value) {
    if (assign(may_delete_event_, value)) emit may_delete_event_changed();
}

void EventsGlobal::set_share_code(const QString& value) {
    if (assign(share_code_, value)) emit share_code_changed();
}

void EventsGlobal::set_share_passcode(const QString& value) {
    if (assign(share_passcode_, value)) emit share_passcode_changed();
}

void EventsGlobal::set_share_event_link(const QString& value) {
    if (assign(share_event_link_, value)) emit share_event_link_changed();
}

void EventsGlobal::set_share_short_link(const QString& value) {
    if (assign(share_short_link_, value)) emit share_short_link_changed();
}

void EventsGlobal::set_qr_ready(bool value) {
    if (assign(qr_ready_, value)) emit qr_ready_changed();
}

void EventsGlobal::set_qr_image(const QImage& value) {
    if (assign(qr_image_, value)) emit qr_image_changed();
}

void EventsGlobal::set_cover_image(const QImage& value) {
    if (assign(cover_image_, value)) emit cover_image_changed();
}

void EventsGlobal::set_has_cover(bool value) {
    if (assign(has_cover_, value)) emit has_cover_changed();
}

void EventsGlobal::set_watermark_image(const QImage& value) {
    if (assign(watermark_image_, value)) emit watermark_image_changed();
}

void EventsGlobal::set_has_watermark(bool value) {
    if (assign(has_watermark_, value)) emit has_watermark_changed();
}

void EventsGlobal::set_watermark_opacity(int value) {
    if (assign(watermark_opacity_, value)) emit watermark_opacity_changed();
}

void EventsGlobal::set_watermark_position_index(int value) {
    if (assign(watermark_position_index_, value)) emit watermark_position_index_changed();
}

void EventsGlobal::set_form_name(const QString& value) {
    if (assign(form_name_, value)) emit form_name_changed();
}

void EventsGlobal::set_form_date(const QString& value) {
    if (assign(form_date_, value)) emit form_date_changed();
}

void EventsGlobal::set_form_description(const QString& value) {
    if (assign(form_description_, value)) emit form_description_changed();
}

void EventsGlobal::set_form_visibility_index(int value) {
    if (assign(form_visibility_index_, value)) emit form_visibility_index_changed();
}

void EventsGlobal::set_form_org_index(int value) {
    if (assign(form_org_index_, value)) emit form_org_index_changed();
}

void EventsGlobal::set_org_names(QAbstractItemModel* value) {
    if (adopt_model(this, org_names_, value)) emit org_names_changed();
}

void EventsGlobal::set_form_error(const QString& value) {
    if (assign(form_error_, value)) emit form_error_changed();
}

void EventsGlobal::set_delete_dialog_open(bool value) {
    if (assign(delete_dialog_open_, value)) emit delete_dialog_open_changed();
}

void EventsGlobal::set_delete_hint(const QString& value) {
    if (assign(delete_hint_, value)) emit delete_hint_changed();
}

void EventsGlobal::set_delete_confirm_text(const QString& value) {
    if (assign(delete_confirm_text_, value)) emit delete_confirm_text_changed();
}

void EventsGlobal::set_delete_error(const QString& value) {
    if (assign(delete_error_, value)) emit delete_error_changed();
}

void EventsGlobal::set_confirm_open(bool value) {
    if (assign(confirm_open_, value)) emit confirm_open_changed();
}

void EventsGlobal::set_confirm_kind(const QString& value) {
    if (assign(confirm_kind_, value)) emit confirm_kind_changed();
}

void EventsGlobal::set_confirm_title(const QString& value) {
    if (assign(confirm_title_, value)) emit confirm_title_changed();
}

void EventsGlobal::set_confirm_text(const QString& value) {
    if (assign(confirm_text_, value)) emit confirm_text_changed();
}

void EventsGlobal::set_confirm_button(const QString& value) {
    if (assign(confirm_button_, value)) emit confirm_button_changed();
}

void EventsGlobal::set_photo_rows(QAbstractItemModel* value) {
    if (photo_rows_ == value) return;
    photo_rows_ = value;
    emit photo_rows_changed();
}

void EventsGlobal::set_photo_status_index(int value) {
    if (assign(photo_status_index_, value)) emit photo_status_index_changed();
}

void EventsGlobal::set_photo_bib_filter(const QString& value) {
    if (assign(photo_bib_filter_, value)) emit photo_bib_filter_changed();
}

void EventsGlobal::set_photos_loading(bool value) {
    if (assign(photos_loading_, value)) emit photos_loading_changed();
}

void EventsGlobal::set_photos_has_more(bool value) {
    if (assign(photos_has_more_, value)) emit photos_has_more_changed();
}

void EventsGlobal::set_selected_photo_count(int value) {
    if (assign(selected_photo_count_, value)) emit selected_photo_count_changed();
}

void EventsGlobal::set_photo_summary(const QString& value) {
    if (assign(photo_summary_, value)) emit photo_summary_changed();
}

void EventsGlobal::switch_main_tab(const QString& tab) {
    ++calls_[QStringLiteral("switch_main_tab")];
    run(switch_main_tab_, tab);
}

void EventsGlobal::on_switch_main_tab(std::function<void(const QString&)> handler) {
    switch_main_tab_ = std::move(handler);
}

void EventsGlobal::refresh_managed_events() {
    ++calls_[QStringLiteral("refresh_managed_events")];
    run(refresh_managed_events_);
}

void EventsGlobal::on_refresh_managed_events(std::function<void()> handler) {
    refresh_managed_events_ = std::move(handler);
}

void EventsGlobal::select_event_row(int row) {
    ++calls_[QStringLiteral("select_event_row")];
    run(select_event_row_, row);
}

void EventsGlobal::on_select_event_row(std::function<void(int)> handler) {
    select_event_row_ = std::move(handler);
}

void EventsGlobal::start_new_event() {
    ++calls_[QStringLiteral("start_new_event")];
    run(start_new_event_);
}

void EventsGlobal::on_start_new_event(std::function<void()> handler) {
    start_new_event_ = std::move(handler);
}

void EventsGlobal::org_changed() {
    ++calls_[QStringLiteral("org_changed")];
    run(org_changed_);
}

void EventsGlobal::on_org_changed(std::function<void()> handler) {
    org_changed_ = std::move(handler);
}

void EventsGlobal::cancel_event_edit() {
    ++calls_[QStringLiteral("cancel_event_edit")];
    run(cancel_event_edit_);
}

void EventsGlobal::on_cancel_event_edit(std::function<void()> handler) {
    cancel_event_edit_ = std::move(handler);
}

void EventsGlobal::save_event_form() {
    ++calls_[QStringLiteral("save_event_form")];
    run(save_event_form_);
}

void EventsGlobal::on_save_event_form(std::function<void()> handler) {
    save_event_form_ = std::move(handler);
}

void EventsGlobal::open_delete_dialog() {
    ++calls_[QStringLiteral("open_delete_dialog")];
    run(open_delete_dialog_);
}

void EventsGlobal::on_open_delete_dialog(std::function<void()> handler) {
    open_delete_dialog_ = std::move(handler);
}

void EventsGlobal::confirm_delete_event() {
    ++calls_[QStringLiteral("confirm_delete_event")];
    run(confirm_delete_event_);
}

void EventsGlobal::on_confirm_delete_event(std::function<void()> handler) {
    confirm_delete_event_ = std::move(handler);
}

void EventsGlobal::ask_confirm(const QString& kind) {
    ++calls_[QStringLiteral("ask_confirm")];
    run(ask_confirm_, kind);
}

void EventsGlobal::on_ask_confirm(std::function<void(const QString&)> handler) {
    ask_confirm_ = std::move(handler);
}

void EventsGlobal::run_confirmed_action(const QString& kind) {
    ++calls_[QStringLiteral("run_confirmed_action")];
    run(run_confirmed_action_, kind);
}

void EventsGlobal::on_run_confirmed_action(std::function<void(const QString&)> handler) {
    run_confirmed_action_ = std::move(handler);
}

void EventsGlobal::copy_to_clipboard(const QString& kind) {
    ++calls_[QStringLiteral("copy_to_clipboard")];
    run(copy_to_clipboard_, kind);
}

void EventsGlobal::on_copy_to_clipboard(std::function<void(const QString&)> handler) {
    copy_to_clipboard_ = std::move(handler);
}

void EventsGlobal::open_event_link(const QString& kind) {
    ++calls_[QStringLiteral("open_event_link")];
    run(open_event_link_, kind);
}

void EventsGlobal::on_open_event_link(std::function<void(const QString&)> handler) {
    open_event_link_ = std::move(handler);
}

void EventsGlobal::switch_detail_tab(const QString& tab) {
    ++calls_[QStringLiteral("switch_detail_tab")];
    run(switch_detail_tab_, tab);
}

void EventsGlobal::on_switch_detail_tab(std::function<void(const QString&)> handler) {
    switch_detail_tab_ = std::move(handler);
}

void EventsGlobal::filter_photos() {
    ++calls_[QStringLiteral("filter_photos")];
    run(filter_photos_);
}

void EventsGlobal::on_filter_photos(std::function<void()> handler) {
    filter_photos_ = std::move(handler);
}

void EventsGlobal::more_photos() {
    ++calls_[QStringLiteral("more_photos")];
    run(more_photos_);
}

void EventsGlobal::on_more_photos(std::function<void()> handler) {
    more_photos_ = std::move(handler);
}

void EventsGlobal::toggle_photo(int row) {
    ++calls_[QStringLiteral("toggle_photo")];
    run(toggle_photo_, row);
}

void EventsGlobal::on_toggle_photo(std::function<void(int)> handler) {
    toggle_photo_ = std::move(handler);
}

void EventsGlobal::set_cover_photo() {
    ++calls_[QStringLiteral("set_cover_photo")];
    run(set_cover_photo_);
}

void EventsGlobal::on_set_cover_photo(std::function<void()> handler) {
    set_cover_photo_ = std::move(handler);
}

void EventsGlobal::pick_event_image(const QString& kind) {
    ++calls_[QStringLiteral("pick_event_image")];
    run(pick_event_image_, kind);
}

void EventsGlobal::on_pick_event_image(std::function<void(const QString&)> handler) {
    pick_event_image_ = std::move(handler);
}

void EventsGlobal::remove_watermark(const QString& kind) {
    ++calls_[QStringLiteral("remove_watermark")];
    run(remove_watermark_, kind);
}

void EventsGlobal::on_remove_watermark(std::function<void(const QString&)> handler) {
    remove_watermark_ = std::move(handler);
}

void EventsGlobal::save_watermark_settings() {
    ++calls_[QStringLiteral("save_watermark_settings")];
    run(save_watermark_settings_);
}

void EventsGlobal::on_save_watermark_settings(std::function<void()> handler) {
    save_watermark_settings_ = std::move(handler);
}

void EventsGlobal::save_qr_image(const QString& format) {
    ++calls_[QStringLiteral("save_qr_image")];
    run(save_qr_image_, format);
}

void EventsGlobal::on_save_qr_image(std::function<void(const QString&)> handler) {
    save_qr_image_ = std::move(handler);
}

}  // namespace lro

namespace lro {

int EventsGlobal::callback_count(const QString& name) const {
    return calls_.value(name);
}

void EventsGlobal::reset_callback_counts() {
    calls_.clear();
}

}  // namespace lro
