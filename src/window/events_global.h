#pragma once
// The UI global of the events screens: the state they show and edit, and the 22 callbacks they invoke.
#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include "window/event_row_model.h"
#include "window/kinds.h"
#include "window/window_object_macros.h"

class QJSEngine;
class QQmlEngine;

namespace lro {

// Properties notify only on a real change; the screens write only those the user edits, the rest are
// read-only to QML. Every model property but photo_rows owns its model: setting one adopts the new model
// and lets the old one go. Each callback announces itself by `invoked`, then runs its installed handler,
// or nothing while none is installed.
class EventsGlobal : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EventsGlobal)
    QML_SINGLETON

    // screen state and list
    LRO_READONLY_PROPERTY(QString, main_tab, QStringLiteral("upload"))
    LRO_READONLY_PROPERTY(QString, detail_mode, QStringLiteral("none"))
    LRO_READONLY_PROPERTY(QString, detail_tab, QStringLiteral("details"))
    LRO_READONLY_PROPERTY(bool, events_list_loading)
    LRO_READONLY_PROPERTY(QString, events_status)
    LRO_MODEL_PROPERTY(event_rows, new EventRowModel(this))
    // Each visibility text of event_rows once: the list takes its widest badge from these, not from a
    // row item per event.
    LRO_READONLY_PROPERTY(QStringList, event_badges)
    LRO_READONLY_PROPERTY(int, selected_row, -1)
    LRO_READONLY_PROPERTY(bool, may_create_events)
    LRO_READONLY_PROPERTY(bool, busy)
    // open event
    LRO_READONLY_PROPERTY(QString, open_event_title)
    LRO_READONLY_PROPERTY(bool, may_edit_event)
    LRO_READONLY_PROPERTY(bool, may_delete_event)
    LRO_READONLY_PROPERTY(QString, share_code)
    LRO_READONLY_PROPERTY(QString, share_passcode)
    LRO_READONLY_PROPERTY(QString, share_event_link)
    LRO_READONLY_PROPERTY(QString, share_short_link)
    LRO_READONLY_PROPERTY(bool, qr_ready)
    LRO_READONLY_PROPERTY(QImage, qr_image)
    LRO_READONLY_PROPERTY(QImage, cover_image)
    LRO_READONLY_PROPERTY(bool, has_cover)
    LRO_READONLY_PROPERTY(QImage, watermark_image)
    LRO_READONLY_PROPERTY(bool, has_watermark)
    LRO_PROPERTY(int, watermark_opacity, 100)
    LRO_PROPERTY(int, watermark_position_index)
    // event form
    LRO_PROPERTY(QString, form_name)
    LRO_PROPERTY(QString, form_date)
    LRO_PROPERTY(QString, form_description)
    LRO_PROPERTY(int, form_visibility_index)
    LRO_PROPERTY(int, form_org_index)
    LRO_MODEL_PROPERTY(org_names, new QStringListModel(this))
    LRO_READONLY_PROPERTY(QString, form_error)
    // dialogs; delete_confirm_text is the name typed into the delete-event dialog
    LRO_PROPERTY(bool, delete_dialog_open)
    LRO_READONLY_PROPERTY(QString, delete_hint)
    LRO_PROPERTY(QString, delete_confirm_text)
    LRO_READONLY_PROPERTY(QString, delete_error)
    LRO_PROPERTY(bool, confirm_open)
    LRO_READONLY_PROPERTY(QString, confirm_kind)
    LRO_READONLY_PROPERTY(QString, confirm_title)
    LRO_READONLY_PROPERTY(QString, confirm_text)
    LRO_READONLY_PROPERTY(QString, confirm_button)
    // photos panel. photo_rows is not adopted: the photo-row model is shared with the thumbnail
    // completions and owned by the application, which outlives this global; it reads null once gone.
    LRO_READONLY_PROPERTY(QAbstractItemModel*, photo_rows)
    LRO_PROPERTY(int, photo_status_index)
    LRO_PROPERTY(QString, photo_bib_filter)
    LRO_READONLY_PROPERTY(bool, photos_loading)
    LRO_READONLY_PROPERTY(bool, photos_has_more)
    LRO_READONLY_PROPERTY(int, selected_photo_count)
    LRO_READONLY_PROPERTY(QString, photo_summary)

    LRO_CALLBACK_WITH(switch_main_tab, const QString&)
    LRO_CALLBACK(refresh_managed_events)
    LRO_CALLBACK_WITH(select_event_row, int)
    LRO_CALLBACK(start_new_event)
    LRO_CALLBACK(org_changed)
    LRO_CALLBACK(cancel_event_edit)
    LRO_CALLBACK(save_event_form)
    LRO_CALLBACK(open_delete_dialog)
    LRO_CALLBACK(confirm_delete_event)
    LRO_CALLBACK_WITH(ask_confirm, const QString&)
    LRO_CALLBACK_WITH(run_confirmed_action, const QString&)
    LRO_CALLBACK_WITH(copy_to_clipboard, const QString&)
    LRO_CALLBACK_WITH(open_event_link, const QString&)
    LRO_CALLBACK_WITH(switch_detail_tab, const QString&)
    LRO_CALLBACK(filter_photos)
    LRO_CALLBACK(more_photos)
    LRO_CALLBACK_WITH(toggle_photo, int)
    LRO_CALLBACK(set_cover_photo)
    LRO_CALLBACK_WITH(pick_event_image, const QString&)
    LRO_CALLBACK_WITH(remove_watermark, const QString&)
    LRO_CALLBACK(save_watermark_settings)
    LRO_CALLBACK_WITH(save_qr_image, const QString&)

  public:
    // No default: QML would make an instance of its own of a default-constructible singleton.
    explicit EventsGlobal(QObject* parent);
    // The instance QML gets: the one set_qml_instances gave, kept C++-owned.
    static EventsGlobal* create(QQmlEngine* qml, QJSEngine* js);

  signals:
    // A callback was invoked (before its handler runs), named as the screens call it.
    void invoked(const QString& name);
#include "window/kinds.h"
};

}  // namespace lro
