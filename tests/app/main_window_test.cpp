// The main window's interface: its defaults, the models it owns, what the screens may write and its 13
// callbacks. What every window object shares is tested once, in window_object_macros_test.
#include <gtest/gtest.h>
#include <QMetaProperty>
#include <QStringListModel>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "window/events_global.h"
#include "window/main_window.h"
#include "window/queue_row_model.h"

namespace lro {
namespace {

TEST(MainWindow, OwnsOneEventsGlobalAndOneStringsRecord) {
    MainWindow w(nullptr);
    for (const char* name : {"events_global", "strings"}) {
        SCOPED_TRACE(name);
        const QMetaProperty p = w.metaObject()->property(w.metaObject()->indexOfProperty(name));
        EXPECT_TRUE(p.isConstant());
        EXPECT_FALSE(p.isWritable());
        auto* object = p.read(&w).value<QObject*>();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->parent(), &w);
    }
    EXPECT_EQ(w.events_global()->main_tab(), "upload");
}

TEST(MainWindow, FreshWindowShowsTheSignInPage) {
    MainWindow w(nullptr);
    const std::map<std::string, QVariant> not_plain = {{"screen", QStringLiteral("login")},
                                                       {"settings_parallel", 3},
                                                       {"settings_limit", QStringLiteral("0")},
                                                       {"plan_level", QStringLiteral("ok")}};
    const QMetaObject& mo = *w.metaObject();
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (p.isConstant()) continue;
        SCOPED_TRACE(p.name());
        const QVariant v = p.read(&w);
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
            case QMetaType::Float:
                EXPECT_EQ(v.toFloat(), 0.0f);
                break;
            default: {
                auto* m = v.value<QAbstractItemModel*>();
                ASSERT_NE(m, nullptr) << p.typeName();
                EXPECT_EQ(m->rowCount(), 0);
                EXPECT_EQ(m->parent(), &w);
            }
        }
    }
    EXPECT_NE(qobject_cast<QStringListModel*>(w.upload_event_rows()), nullptr);
    EXPECT_NE(qobject_cast<QueueRowModel*>(w.queue_rows()), nullptr);
}

// The screens write only what the user edits or dismisses; every other property is the handlers' to set.
TEST(MainWindow, ScreensWriteOnlyWhatTheUserEdits) {
    MainWindow w(nullptr);
    const QMetaObject& mo = *w.metaObject();
    std::set<std::string> writable;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        if (mo.property(i).isWritable()) writable.insert(mo.property(i).name());
    }
    EXPECT_EQ(writable, (std::set<std::string>{"login_username", "login_password", "login_server",
                                               "settings_open", "settings_parallel", "settings_language",
                                               "settings_limit", "upload_event_index"}));
}

// --- callbacks -------------------------------------------------------------------------------------

using NoArg = void (MainWindow::*)(std::function<void()>);
using IntArg = void (MainWindow::*)(std::function<void(int)>);

struct Callback {
    const char* name;
    std::variant<NoArg, IntArg> install;
};

const Callback kCallbacks[] = {
    {"open_files_dialog", &MainWindow::on_open_files_dialog},
    {"open_folder_dialog", &MainWindow::on_open_folder_dialog},
    {"clear_uploads", &MainWindow::on_clear_uploads},
    {"select_upload_event", &MainWindow::on_select_upload_event},
    {"sign_in", &MainWindow::on_sign_in},
    {"open_settings", &MainWindow::on_open_settings},
    {"refresh_events", &MainWindow::on_refresh_events},
    {"remove_upload", &MainWindow::on_remove_upload},
    {"retry_uploads", &MainWindow::on_retry_uploads},
    {"apply_settings", &MainWindow::on_apply_settings},
    {"sign_out", &MainWindow::on_sign_out},
    {"toggle_language", &MainWindow::on_toggle_language},
    {"toggle_pause", &MainWindow::on_toggle_pause},
};

using Calls = std::vector<std::pair<std::string, QVariant>>;

void install(MainWindow& w, const Callback& c, Calls& calls) {
    const std::string name = c.name;
    if (auto* no_arg = std::get_if<NoArg>(&c.install))
        (w.**no_arg)([&calls, name] { calls.emplace_back(name, QVariant()); });
    else
        (w.*std::get<IntArg>(c.install))([&calls, name](int n) { calls.emplace_back(name, n); });
}

// Invokes a callback by name, as a QML view does; returns the argument passed, if any.
QVariant invoke(MainWindow& w, const Callback& c, int arg = -41) {
    if (std::holds_alternative<IntArg>(c.install)) {
        EXPECT_TRUE(QMetaObject::invokeMethod(&w, c.name, Q_ARG(int, arg)));
        return arg;
    }
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, c.name));
    return {};
}

TEST(MainWindow, EachCallbackReachesOnlyItsOwnHandlerWithItsArgument) {
    MainWindow w(nullptr);
    Calls calls;
    for (const Callback& c : kCallbacks) install(w, c, calls);
    for (const Callback& c : kCallbacks) {
        for (int arg : {-41, 0, 2147483647}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << arg);
            calls.clear();
            const QVariant passed = invoke(w, c, arg);
            EXPECT_EQ(calls, (Calls{{c.name, passed}}));
        }
    }
}

}  // namespace
}  // namespace lro
