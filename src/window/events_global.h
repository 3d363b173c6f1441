#pragma once
// The UI global of the events screens: the state they show and edit, and the 22 callbacks they invoke.
#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include "window/kinds.h"

class QJSEngine;
class QQmlEngine;

namespace lro {

// Properties notify only on a real change. Every model property but photo_rows owns its model: setting
// one adopts the new model and lets the old one go. Each callback runs its installed handler, or
// nothing while none is installed.
class EventsGlobal : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EventsGlobal)
    QML_SINGLETON
    Q_PROPERTY(QString main_tab READ main_tab WRITE set_main_tab NOTIFY main_tab_changed)
    Q_PROPERTY(QString detail_mode READ detail_mode WRITE set_detail_mode NOTIFY detail_mode_changed)
    Q_PROPERTY(QString detail_tab READ detail_tab WRITE set_detail_tab NOTIFY detail_tab_changed)
    Q_PROPERTY(bool events_list_loading READ events_list_loading WRITE set_events_list_loading NOTIFY
                   events_list_loading_changed)
    Q_PROPERTY(QString events_status READ events_status WRITE set_events_status NOTIFY events_status_changed)
    Q_PROPERTY(QAbstractItemModel* event_rows READ event_rows WRITE set_event_rows NOTIFY event_rows_changed)
    Q_PROPERTY(int selected_row READ selected_row WRITE set_selected_row NOTIFY selected_row_changed)
    Q_PROPERTY(bool may_create_events READ may_create_events WRITE set_may_create_events NOTIFY
                   may_create_events_changed)
    Q_PROPERTY(bool busy READ busy WRITE set_busy NOTIFY busy_changed)
    Q_PROPERTY(QString open_event_title READ open_event_title WRITE set_open_event_title NOTIFY
                   open_event_title_changed)
    Q_PROPERTY(bool may_edit_event READ may_edit_event WRITE set_may_edit_event NOTIFY may_edit_event_changed)
    Q_PROPERTY(bool may_delete_event READ may_delete_event WRITE set_may_delete_event NOTIFY
                   may_delete_event_changed)
    Q_PROPERTY(QString share_code READ share_code WRITE set_share_code NOTIFY share_code_changed)
    Q_PROPERTY(
        QString share_passcode READ share_passcode WRITE set_share_passcode NOTIFY share_passcode_changed)
    Q_PROPERTY(QString share_event_link READ share_event_link WRITE set_share_event_link NOTIFY
                   share_event_link_changed)
    Q_PROPERTY(QString share_short_link READ share_short_link WRITE set_share_short_link NOTIFY
                   share_short_link_changed)
    Q_PROPERTY(bool qr_ready READ qr_ready WRITE set_qr_ready NOTIFY qr_ready_changed)
    Q_PROPERTY(QImage qr_image READ qr_image WRITE set_qr_image NOTIFY qr_image_changed)
    Q_PROPERTY(QImage cover_image READ cover_image WRITE set_cover_image NOTIFY cover_image_changed)
    Q_PROPERTY(bool has_cover READ has_cover WRITE set_has_cover NOTIFY has_cover_changed)
    Q_PROPERTY(
        QImage watermark_image READ watermark_image WRITE set_watermark_image NOTIFY watermark_image_changed)
    Q_PROPERTY(bool has_watermark READ has_watermark WRITE set_has_watermark NOTIFY has_watermark_changed)
    Q_PROPERTY(int watermark_opacity READ watermark_opacity WRITE set_watermark_opacity NOTIFY
                   watermark_opacity_changed)
    Q_PROPERTY(int watermark_position_index READ watermark_position_index WRITE set_watermark_position_index
                   NOTIFY watermark_position_index_changed)
    Q_PROPERTY(QString form_name READ form_name WRITE set_form_name NOTIFY form_name_changed)
    Q_PROPERTY(QString form_date READ form_date WRITE set_form_date NOTIFY form_date_changed)
    Q_PROPERTY(QString form_description READ form_description WRITE set_form_description NOTIFY
                   form_description_changed)
    Q_PROPERTY(int form_visibility_index READ form_visibility_index WRITE set_form_visibility_index NOTIFY
                   form_visibility_index_changed)
    Q_PROPERTY(int form_org_index READ form_org_index WRITE set_form_org_index NOTIFY form_org_index_changed)
    Q_PROPERTY(QAbstractItemModel* org_names READ org_names WRITE set_org_names NOTIFY org_names_changed)
    Q_PROPERTY(QString form_error READ form_error WRITE set_form_error NOTIFY form_error_changed)
    Q_PROPERTY(bool delete_dialog_open READ delete_dialog_open WRITE set_delete_dialog_open NOTIFY
                   delete_dialog_open_changed)
    Q_PROPERTY(QString delete_hint READ delete_hint WRITE set_delete_hint NOTIFY delete_hint_changed)
    Q_PROPERTY(QString delete_confirm_text READ delete_confirm_text WRITE set_delete_confirm_text NOTIFY
                   delete_confirm_text_changed)
    Q_PROPERTY(QString delete_error READ delete_error WRITE set_delete_error NOTIFY delete_error_changed)
    Q_PROPERTY(bool confirm_open READ confirm_open WRITE set_confirm_open NOTIFY confirm_open_changed)
    Q_PROPERTY(QString confirm_kind READ confirm_kind WRITE set_confirm_kind NOTIFY confirm_kind_changed)
    Q_PROPERTY(QString confirm_title READ confirm_title WRITE set_confirm_title NOTIFY confirm_title_changed)
    Q_PROPERTY(QString confirm_text READ confirm_text WRITE set_confirm_text NOTIFY confirm_text_changed)
    Q_PROPERTY(
        QString confirm_button READ confirm_button WRITE set_confirm_button NOTIFY confirm_button_changed)
    Q_PROPERTY(QAbstractItemModel* photo_rows READ photo_rows WRITE set_photo_rows NOTIFY photo_rows_changed)
    Q_PROPERTY(int photo_status_index READ photo_status_index WRITE set_photo_status_index NOTIFY
                   photo_status_index_changed)
    Q_PROPERTY(QString photo_bib_filter READ photo_bib_filter WRITE set_photo_bib_filter NOTIFY
                   photo_bib_filter_changed)
    Q_PROPERTY(bool photos_loading READ photos_loading WRITE set_photos_loading NOTIFY photos_loading_changed)
    Q_PROPERTY(
        bool photos_has_more READ photos_has_more WRITE set_photos_has_more NOTIFY photos_has_more_changed)
    Q_PROPERTY(int selected_photo_count READ selected_photo_count WRITE set_selected_photo_count NOTIFY
                   selected_photo_count_changed)
    Q_PROPERTY(QString photo_summary READ photo_summary WRITE set_photo_summary NOTIFY photo_summary_changed)

  public:
    // No default: QML would make an instance of its own of a default-constructible singleton.
    explicit EventsGlobal(QObject* parent);
    // The instance QML gets: the one set_qml_instances gave, kept C++-owned.
    static EventsGlobal* create(QQmlEngine* qml, QJSEngine* js);

    QString main_tab() const { return main_tab_; }
    void set_main_tab(const QString& value);
    QString detail_mode() const { return detail_mode_; }
    void set_detail_mode(const QString& value);
    QString detail_tab() const { return detail_tab_; }
    void set_detail_tab(const QString& value);
    bool events_list_loading() const { return events_list_loading_; }
    void set_events_list_loading(bool value);
    QString events_status() const { return events_status_; }
    void set_events_status(const QString& value);
    QAbstractItemModel* event_rows() const { return event_rows_.data(); }
    void set_event_rows(QAbstractItemModel* value);
    int selected_row() const { return selected_row_; }
    void set_selected_row(int value);
    bool may_create_events() const { return may_create_events_; }
    void set_may_create_events(bool value);
    bool busy() const { return busy_; }
    void set_busy(bool value);
    QString open_event_title() const { return open_event_title_; }
    void set_open_event_title(const QString& value);
    bool may_edit_event() const { return may_edit_event_; }
    void set_may_edit_event(bool value);
    bool may_delete_event() const { return may_delete_event_; }
    void set_may_delete_event(bool value);
    QString share_code() const { return share_code_; }
    void set_share_code(const QString& value);
    QString share_passcode() const { return share_passcode_; }
    void set_share_passcode(const QString& value);
    QString share_event_link() const { return share_event_link_; }
    void set_share_event_link(const QString& value);
    QString share_short_link() const { return share_short_link_; }
    void set_share_short_link(const QString& value);
    bool qr_ready() const { return qr_ready_; }
    void set_qr_ready(bool value);
    QImage qr_image() const { return qr_image_; }
    void set_qr_image(const QImage& value);
    QImage cover_image() const { return cover_image_; }
    void set_cover_image(const QImage& value);
    bool has_cover() const { return has_cover_; }
    void set_has_cover(bool value);
    QImage watermark_image() const { return watermark_image_; }
    void set_watermark_image(const QImage& value);
    bool has_watermark() const { return has_watermark_; }
    void set_has_watermark(bool value);
    int watermark_opacity() const { return watermark_opacity_; }
    void set_watermark_opacity(int value);
    int watermark_position_index() const { return watermark_position_index_; }
    void set_watermark_position_index(int value);
    QString form_name() const { return form_name_; }
    void set_form_name(const QString& value);
    QString form_date() const { return form_date_; }
    void set_form_date(const QString& value);
    QString form_description() const { return form_description_; }
    void set_form_description(const QString& value);
    int form_visibility_index() const { return form_visibility_index_; }
    void set_form_visibility_index(int value);
    int form_org_index() const { return form_org_index_; }
    void set_form_org_index(int value);
    QAbstractItemModel* org_names() const { return org_names_.data(); }
    void set_org_names(QAbstractItemModel* value);
    QString form_error() const { return form_error_; }
    void set_form_error(const QString& value);
    bool delete_dialog_open() const { return delete_dialog_open_; }
    void set_delete_dialog_open(bool value);
    QString delete_hint() const { return delete_hint_; }
    void set_delete_hint(const QString& value);
    // The name typed into the delete-event dialog.
    QString delete_confirm_text() const { return delete_confirm_text_; }
    void set_delete_confirm_text(const QString& value);
    QString delete_error() const { return delete_error_; }
    void set_delete_error(const QString& value);
    bool confirm_open() const { return confirm_open_; }
    void set_confirm_open(bool value);
    QString confirm_kind() const { return confirm_kind_; }
    void set_confirm_kind(const QString& value);
    QString confirm_title() const { return confirm_title_; }
    void set_confirm_title(const QString& value);
    QString confirm_text() const { return confirm_text_; }
    void set_confirm_text(const QString& value);
    QString confirm_button() const { return confirm_button_; }
    void set_confirm_button(const QString& value);
    QAbstractItemModel* photo_rows() const { return photo_rows_.data(); }
    // Not adopted: the photo-row model is shared with the thumbnail completions and owned by the
    // application, which outlives this global; it only has to stay alive while it is set here.
    void set_photo_rows(QAbstractItemModel* value);
    int photo_status_index() const { return photo_status_index_; }
    void set_photo_status_index(int value);
    QString photo_bib_filter() const { return photo_bib_filter_; }
    void set_photo_bib_filter(const QString& value);
    bool photos_loading() const { return photos_loading_; }
    void set_photos_loading(bool value);
    bool photos_has_more() const { return photos_has_more_; }
    void set_photos_has_more(bool value);
    int selected_photo_count() const { return selected_photo_count_; }
    void set_selected_photo_count(int value);
    QString photo_summary() const { return photo_summary_; }
    void set_photo_summary(const QString& value);

    Q_INVOKABLE void switch_main_tab(const QString& tab);
    Q_INVOKABLE void refresh_managed_events();
    Q_INVOKABLE void select_event_row(int row);
    Q_INVOKABLE void start_new_event();
    Q_INVOKABLE void org_changed();
    Q_INVOKABLE void cancel_event_edit();
    Q_INVOKABLE void save_event_form();
    Q_INVOKABLE void open_delete_dialog();
    Q_INVOKABLE void confirm_delete_event();
    Q_INVOKABLE void ask_confirm(const QString& kind);
    Q_INVOKABLE void run_confirmed_action(const QString& kind);
    Q_INVOKABLE void copy_to_clipboard(const QString& kind);
    Q_INVOKABLE void open_event_link(const QString& kind);
    Q_INVOKABLE void switch_detail_tab(const QString& tab);
    Q_INVOKABLE void filter_photos();
    Q_INVOKABLE void more_photos();
    Q_INVOKABLE void toggle_photo(int row);
    Q_INVOKABLE void set_cover_photo();
    Q_INVOKABLE void pick_event_image(const QString& kind);
    Q_INVOKABLE void remove_watermark(const QString& kind);
    Q_INVOKABLE void save_watermark_settings();
    Q_INVOKABLE void save_qr_image(const QString& format);

    // How often each callback was invoked: lets the view tests check which control invokes what.
    Q_INVOKABLE int callback_count(const QString& name) const;
    Q_INVOKABLE void reset_callback_counts();

    void on_switch_main_tab(std::function<void(const QString&)> handler);
    void on_refresh_managed_events(std::function<void()> handler);
    void on_select_event_row(std::function<void(int)> handler);
    void on_start_new_event(std::function<void()> handler);
    void on_org_changed(std::function<void()> handler);
    void on_cancel_event_edit(std::function<void()> handler);
    void on_save_event_form(std::function<void()> handler);
    void on_open_delete_dialog(std::function<void()> handler);
    void on_confirm_delete_event(std::function<void()> handler);
    void on_ask_confirm(std::function<void(const QString&)> handler);
    void on_run_confirmed_action(std::function<void(const QString&)> handler);
    void on_copy_to_clipboard(std::function<void(const QString&)> handler);
    void on_open_event_link(std::function<void(const QString&)> handler);
    void on_switch_detail_tab(std::function<void(const QString&)> handler);
    void on_filter_photos(std::function<void()> handler);
    void on_more_photos(std::function<void()> handler);
    void on_toggle_photo(std::function<void(int)> handler);
    void on_set_cover_photo(std::function<void()> handler);
    void on_pick_event_image(std::function<void(const QString&)> handler);
    void on_remove_watermark(std::function<void(const QString&)> handler);
    void on_save_watermark_settings(std::function<void()> handler);
    void on_save_qr_image(std::function<void(const QString&)> handler);

  signals:
    void main_tab_changed();
    void detail_mode_changed();
    void detail_tab_changed();
    void events_list_loading_changed();
    void events_status_changed();
    void event_rows_changed();
    void selected_row_changed();
    void may_create_events_changed();
    void busy_changed();
    void open_event_title_changed();
    void may_edit_event_changed();
    void may_delete_event_changed();
    void share_code_changed();
    void share_passcode_changed();
    void share_event_link_changed();
    void share_short_link_changed();
    void qr_ready_changed();
    void qr_image_changed();
    void cover_image_changed();
    void has_cover_changed();
    void watermark_image_changed();
    void has_watermark_changed();
    void watermark_opacity_changed();
    void watermark_position_index_changed();
    void form_name_changed();
    void form_date_changed();
    void form_description_changed();
    void form_visibility_index_changed();
    void form_org_index_changed();
    void org_names_changed();
    void form_error_changed();
    void delete_dialog_open_changed();
    void delete_hint_changed();
    void delete_confirm_text_changed();
    void delete_error_changed();
    void confirm_open_changed();
    void confirm_kind_changed();
    void confirm_title_changed();
    void confirm_text_changed();
    void confirm_button_changed();
    void photo_rows_changed();
    void photo_status_index_changed();
    void photo_bib_filter_changed();
    void photos_loading_changed();
    void photos_has_more_changed();
    void selected_photo_count_changed();
    void photo_summary_changed();

  private:
    QString main_tab_ = kinds::tab_upload;
    QString detail_mode_ = kinds::mode_none;
    QString detail_tab_ = kinds::tab_details;
    bool events_list_loading_ = false;
    QString events_status_;
    QPointer<QAbstractItemModel> event_rows_;
    int selected_row_ = -1;
    bool may_create_events_ = false;
    bool busy_ = false;
    QString open_event_title_;
    bool may_edit_event_ = false;
    bool may_delete_event_ = false;
    QString share_code_;
    QString share_passcode_;
    QString share_event_link_;
    QString share_short_link_;
    bool qr_ready_ = false;
    QImage qr_image_;
    QImage cover_image_;
    bool has_cover_ = false;
    QImage watermark_image_;
    bool has_watermark_ = false;
    int watermark_opacity_ = 100;
    int watermark_position_index_ = 0;
    QString form_name_;
    QString form_date_;
    QString form_description_;
    int form_visibility_index_ = 0;
    int form_org_index_ = 0;
    QPointer<QAbstractItemModel> org_names_;
    QString form_error_;
    bool delete_dialog_open_ = false;
    QString delete_hint_;
    QString delete_confirm_text_;
    QString delete_error_;
    bool confirm_open_ = false;
    QString confirm_kind_;
    QString confirm_title_;
    QString confirm_text_;
    QString confirm_button_;
    QPointer<QAbstractItemModel> photo_rows_;  // not owned
    int photo_status_index_ = 0;
    QString photo_bib_filter_;
    bool photos_loading_ = false;
    bool photos_has_more_ = false;
    int selected_photo_count_ = 0;
    QString photo_summary_;

    std::function<void(const QString&)> switch_main_tab_;
    std::function<void()> refresh_managed_events_;
    std::function<void(int)> select_event_row_;
    std::function<void()> start_new_event_;
    std::function<void()> org_changed_;
    std::function<void()> cancel_event_edit_;
    std::function<void()> save_event_form_;
    std::function<void()> open_delete_dialog_;
    std::function<void()> confirm_delete_event_;
    std::function<void(const QString&)> ask_confirm_;
    std::function<void(const QString&)> run_confirmed_action_;
    std::function<void(const QString&)> copy_to_clipboard_;
    std::function<void(const QString&)> open_event_link_;
    std::function<void(const QString&)> switch_detail_tab_;
    std::function<void()> filter_photos_;
    std::function<void()> more_photos_;
    std::function<void(int)> toggle_photo_;
    std::function<void()> set_cover_photo_;
    std::function<void(const QString&)> pick_event_image_;
    std::function<void(const QString&)> remove_watermark_;
    std::function<void()> save_watermark_settings_;
    std::function<void(const QString&)> save_qr_image_;
    QHash<QString, int> calls_;
};

}  // namespace lro
