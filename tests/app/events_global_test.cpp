// The events screens' global: its defaults, the models it owns, what the screens may write and its
// callbacks. What every window object shares is tested once, in window_object_macros_test.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QStringListModel>
#include <algorithm>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "window/event_row_model.h"
#include "window/events_global.h"
#include "window/variant_row_model.h"

namespace lro {
namespace {

// Checks EventsGlobal mostly through Qt's meta-object, the way QML sees it, so properties are
// found by listing them and callbacks are invoked by name. The first tests cover starting values
// and which properties a screen may write. The next covers ownership: the global parents its event
// rows and organisation names but only watches the photo rows. The last wires a recording handler
// to each callback in a table and invokes them one at a time, so a crossed connection shows up.
TEST(EventsGlobal, FreshGlobalShowsTheUploadTabWithNothingOpen) {
    EventsGlobal g(nullptr);
    // The exceptions only. A property not listed here must start at its type's empty value, so a
    // new property with another default needs an entry.
    const std::map<std::string, QVariant> not_plain = {{"main_tab", QStringLiteral("upload")},
                                                       {"detail_mode", QStringLiteral("none")},
                                                       {"detail_tab", QStringLiteral("details")},
                                                       {"selected_row", -1},
                                                       {"watermark_opacity", 100}};
    const QMetaObject& mo = *g.metaObject();
    // Starting at the offset skips what QObject declares itself, such as objectName.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        SCOPED_TRACE(p.name());
        const QVariant v = p.read(&g);
        if (auto it = not_plain.find(p.name()); it != not_plain.end()) {
            EXPECT_EQ(v, it->second);
            continue;
        }
        switch (p.metaType().id()) {
            case QMetaType::QString:
                EXPECT_EQ(v.toString(), QString());
                break;
            case QMetaType::Bool:
                EXPECT_FALSE(v.toBool());
                break;
            case QMetaType::Int:
                EXPECT_EQ(v.toInt(), 0);
                break;
            case QMetaType::QImage:
                EXPECT_TRUE(v.value<QImage>().isNull());
                break;
            case QMetaType::QStringList:
                EXPECT_TRUE(v.toStringList().isEmpty());
                break;
            default:
                // Whatever is left must be a pointer to a QObject. A property of a type not
                // handled above stops the test here, so it cannot go unchecked.
                ASSERT_TRUE(p.metaType().flags() & QMetaType::PointerToQObject) << p.typeName();
                // A null pointer or an object that is not an item model skips the row check;
                // photo_rows is null at this point.
                if (auto* m = v.value<QAbstractItemModel*>()) {
                    EXPECT_EQ(m->rowCount(), 0);
                }
        }
    }
    // Asserted, not just expected, because the lines below dereference it.
    ASSERT_NE(g.event_rows(), nullptr);
    EXPECT_NE(qobject_cast<EventRowModel*>(g.event_rows()), nullptr);
    // Being a child of the global means the model is deleted along with it.
    EXPECT_EQ(g.event_rows()->parent(), &g);
    ASSERT_NE(g.org_names(), nullptr);
    EXPECT_NE(qobject_cast<QStringListModel*>(g.org_names()), nullptr);
    EXPECT_EQ(g.org_names()->parent(), &g);
    EXPECT_EQ(g.photo_rows(), nullptr);  // start-up attaches the application's photo rows
}

// The screens write only what the user edits or dismisses; every other property is the handlers' to set.
TEST(EventsGlobal, ScreensWriteOnlyWhatTheUserEdits) {
    EventsGlobal g(nullptr);
    const QMetaObject& mo = *g.metaObject();
    std::set<std::string> writable;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        // Writable here means that the property declares a way to write it from QML. A C++ setter
        // alone, such as the one for the photo rows, does not count.
        if (mo.property(i).isWritable()) writable.insert(mo.property(i).name());
    }
    // Comparing whole sets works both ways: an extra writable property fails just as a missing one
    // does.
    EXPECT_EQ(writable, (std::set<std::string>{"watermark_opacity", "watermark_position_index", "form_name",
                                               "form_date", "form_description", "form_visibility_index",
                                               "form_org_index", "delete_dialog_open", "delete_confirm_text",
                                               "confirm_open", "photo_status_index", "photo_bib_filter"}));
}

// The photo rows are the application's: the global watches them and never adopts them.
TEST(EventsGlobal, PhotoRowsIsSharedNotAdopted) {
    // Owns both models and is declared outside the inner block, so it outlives the global.
    QObject application;
    auto* shared = new VariantRowModel({"id"}, &application);
    auto* other = new VariantRowModel({"id"}, &application);
    // Turns null when the model is deleted, so a deletion can be seen without touching a dangling
    // pointer.
    QPointer<QAbstractItemModel> watch_shared(shared);
    {
        EventsGlobal g(nullptr);
        g.set_photo_rows(shared);
        EXPECT_EQ(g.photo_rows(), shared);
        EXPECT_EQ(shared->parent(), &application);

        g.set_photo_rows(other);
        // A deleteLater on the replaced model would only post an event. Sending those events now
        // makes such a deletion happen before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(watch_shared.isNull());

        delete other;  // the application may end before the global
        EXPECT_EQ(g.photo_rows(), nullptr);
    }
    // The same check once more, for a deletion requested while the global was being destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch_shared.isNull());
}

// --- callbacks -------------------------------------------------------------------------------------

using NoArg = void (EventsGlobal::*)(std::function<void()>);
using TextArg = void (EventsGlobal::*)(std::function<void(const QString&)>);
using IntArg = void (EventsGlobal::*)(std::function<void(int)>);

// Pairs a callback's invokable name with the member function that installs its handler. The
// variant's alternative also records which argument the callback takes, and both install and
// invoke choose by it.
struct Callback {
    const char* name;
    std::variant<NoArg, TextArg, IntArg> install;
};

// The names are looked up at run time, so a misspelt one fails in invoke, not at compile time. A
// new callback is tested only once it has a row here.
const Callback kCallbacks[] = {
    {"switch_main_tab", &EventsGlobal::on_switch_main_tab},
    {"refresh_managed_events", &EventsGlobal::on_refresh_managed_events},
    {"select_event_row", &EventsGlobal::on_select_event_row},
    {"start_new_event", &EventsGlobal::on_start_new_event},
    {"org_changed", &EventsGlobal::on_org_changed},
    {"cancel_event_edit", &EventsGlobal::on_cancel_event_edit},
    {"save_event_form", &EventsGlobal::on_save_event_form},
    {"open_delete_dialog", &EventsGlobal::on_open_delete_dialog},
    {"confirm_delete_event", &EventsGlobal::on_confirm_delete_event},
    {"ask_confirm", &EventsGlobal::on_ask_confirm},
    {"run_confirmed_action", &EventsGlobal::on_run_confirmed_action},
    {"copy_to_clipboard", &EventsGlobal::on_copy_to_clipboard},
    {"open_event_link", &EventsGlobal::on_open_event_link},
    {"switch_detail_tab", &EventsGlobal::on_switch_detail_tab},
    {"filter_photos", &EventsGlobal::on_filter_photos},
    {"more_photos", &EventsGlobal::on_more_photos},
    {"toggle_photo", &EventsGlobal::on_toggle_photo},
    {"set_cover_photo", &EventsGlobal::on_set_cover_photo},
    {"pick_event_image", &EventsGlobal::on_pick_event_image},
    {"remove_watermark", &EventsGlobal::on_remove_watermark},
    {"save_watermark_settings", &EventsGlobal::on_save_watermark_settings},
    {"save_qr_image", &EventsGlobal::on_save_qr_image},
};

// What the handlers saw: the callback's name and its argument, in order.
using Calls = std::vector<std::pair<std::string, QVariant>>;

// The handlers keep a reference to calls, so calls must stay alive for as long as a callback may
// be invoked. The name is copied into each handler.
void install(EventsGlobal& g, const Callback& c, Calls& calls) {
    const std::string name = c.name;
    std::visit(
        [&](auto installer) {
            using T = decltype(installer);
            // The choice must be made at compile time: each lambda fits just one installer
            // signature, and the branches not taken would not compile for the others.
            if constexpr (std::is_same_v<T, NoArg>)
                (g.*installer)([&calls, name] { calls.emplace_back(name, QVariant()); });
            else if constexpr (std::is_same_v<T, TextArg>)
                (g.*installer)([&calls, name](const QString& s) { calls.emplace_back(name, s); });
            else
                (g.*installer)([&calls, name](int n) { calls.emplace_back(name, n); });
        },
        c.install);
}

// Invokes a callback by name, as a QML view does; returns the argument passed, if any.
QVariant invoke(EventsGlobal& g, const Callback& c) {
    if (std::holds_alternative<TextArg>(c.install)) {
        // The text contains the callback's own name, so an argument delivered to the wrong handler
        // can be recognised.
        const QString arg = QStringLiteral("arg of %1").arg(QString::fromUtf8(c.name));
        EXPECT_TRUE(QMetaObject::invokeMethod(&g, c.name, Q_ARG(QString, arg)));
        return arg;
    }
    if (std::holds_alternative<IntArg>(c.install)) {
        // Not zero, so an argument lost on the way and replaced by a default would be noticed.
        const int arg = -41;
        EXPECT_TRUE(QMetaObject::invokeMethod(&g, c.name, Q_ARG(int, arg)));
        return arg;
    }
    EXPECT_TRUE(QMetaObject::invokeMethod(&g, c.name));
    // An invalid QVariant, equal to what a handler without an argument records, so the caller
    // compares all three kinds alike.
    return {};
}

// All handlers are installed before the first call. A callback that also reached a neighbour's
// handler, or whose handler was replaced by a later installation, would leave a different list
// than the single expected entry.
TEST(EventsGlobal, EachCallbackReachesOnlyItsOwnHandlerWithItsArgument) {
    EventsGlobal g(nullptr);
    Calls calls;
    for (const Callback& c : kCallbacks) install(g, c, calls);
    for (const Callback& c : kCallbacks) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const QVariant arg = invoke(g, c);
        EXPECT_EQ(calls, (Calls{{c.name, arg}}));
    }
}

}  // namespace
}  // namespace lro
