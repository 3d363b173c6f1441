// The main window's interface: its defaults, the notify-on-change and callback contracts it shares with
// the events global, the models it owns and its 13 callbacks.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QStringListModel>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "window/events_global.h"
#include "window/main_window.h"
#include "window/queue_row_model.h"

namespace lro {

// Runs a function when a signal known only by its QMetaMethod fires, the way a QML binding listens.
class SignalHook : public QObject {
    Q_OBJECT

  public:
    SignalHook(std::function<void()> fn, QObject* parent) : QObject(parent), fn_(std::move(fn)) {}

  public slots:
    void fire() { fn_(); }

  private:
    std::function<void()> fn_;
};

namespace {

void hook(QObject* sender, const QMetaMethod& signal, std::function<void()> fn, QObject* owner) {
    auto* h = new SignalHook(std::move(fn), owner);
    const QMetaMethod fire = h->metaObject()->method(h->metaObject()->indexOfSlot("fire()"));
    ASSERT_TRUE(QObject::connect(sender, signal, h, fire)) << signal.methodSignature().constData();
}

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
        if (!p.isWritable()) continue;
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

// --- contracts of both window objects ---------------------------------------------------------------

// A value of the property's type that differs from current; models are new and kept by keeper until
// a property adopts them.
QVariant different_value(const QMetaProperty& p, const QVariant& current, QObject* keeper) {
    switch (p.metaType().id()) {
        case QMetaType::QString:
            return current.toString() + QStringLiteral("·x");
        case QMetaType::Bool:
            return !current.toBool();
        case QMetaType::Int:
            return current.toInt() + 1;
        case QMetaType::Float:
            return current.toFloat() + 0.25f;
        case QMetaType::QImage: {
            QImage image(2, 2, QImage::Format_ARGB32);
            image.fill(current.value<QImage>().isNull() ? Qt::red : Qt::blue);
            return image;
        }
        default:
            return QVariant::fromValue<QAbstractItemModel*>(new QStringListModel(keeper));
    }
}

bool same(const QVariant& a, const QVariant& b) {
    if (a.metaType() == QMetaType::fromType<QAbstractItemModel*>())
        return a.value<QAbstractItemModel*>() == b.value<QAbstractItemModel*>();
    return a == b;
}

struct WindowObject {
    const char* name;
    std::function<QObject*(QObject& parent)> make;
};

void PrintTo(const WindowObject& o, std::ostream* os) {
    *os << o.name;
}

class NotifyContract : public testing::TestWithParam<WindowObject> {};

// Each writable property notifies exactly once when its value really changes, through its own signal
// only, and not at all when it is written with the value it already has.
TEST_P(NotifyContract, NotifiesOnlyOnRealChange) {
    QObject keeper;  // declared first: outlives the object, which may adopt models from it
    QObject scope;
    QObject* object = GetParam().make(scope);
    const QMetaObject& mo = *object->metaObject();

    std::vector<std::string> fired;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (!p.hasNotifySignal()) continue;
        hook(
            object, p.notifySignal(), [&fired, name = std::string(p.name())] { fired.push_back(name); },
            &scope);
    }

    int checked = 0;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (!p.isWritable()) continue;
        SCOPED_TRACE(p.name());
        ++checked;
        const QVariant value = different_value(p, p.read(object), &keeper);

        fired.clear();
        ASSERT_TRUE(p.write(object, value));
        EXPECT_EQ(fired, std::vector<std::string>({p.name()}));
        EXPECT_TRUE(same(p.read(object), value));

        fired.clear();
        ASSERT_TRUE(p.write(object, p.read(object)));
        EXPECT_TRUE(fired.empty());
    }
    EXPECT_GT(checked, 30);
}

const auto kWindowObjects = testing::Values(
    WindowObject{"MainWindow", [](QObject& parent) -> QObject* { return new MainWindow(&parent); }},
    WindowObject{"EventsGlobal", [](QObject& parent) -> QObject* { return new EventsGlobal(&parent); }});

std::string object_name(const testing::TestParamInfo<WindowObject>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(WindowObjects, NotifyContract, kWindowObjects, object_name);

class CallbackContract : public testing::TestWithParam<WindowObject> {};

// Every callback the screens can invoke announces itself once, by its name, even with no handler
// installed: the view tests count invocations by this signal.
TEST_P(CallbackContract, EachInvocationIsAnnouncedOnceByName) {
    QObject scope;
    QObject* object = GetParam().make(scope);
    QSignalSpy announced(object, SIGNAL(invoked(QString)));
    ASSERT_TRUE(announced.isValid());
    const QMetaObject& mo = *object->metaObject();

    int checked = 0;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() != QMetaMethod::Method) continue;
        SCOPED_TRACE(m.methodSignature().toStdString());
        ++checked;
        announced.clear();
        ASSERT_LE(m.parameterCount(), 1);
        if (m.parameterCount() == 0) {
            ASSERT_TRUE(m.invoke(object, Qt::DirectConnection));
        } else {
            const QVariant arg(m.parameterMetaType(0));  // the type's default value
            ASSERT_TRUE(m.invoke(object, Qt::DirectConnection,
                                 QGenericArgument(m.parameterMetaType(0).name(), arg.constData())));
        }
        ASSERT_EQ(announced.count(), 1);
        EXPECT_EQ(announced.at(0).at(0).toString(), QString::fromLatin1(m.name()));
    }
    EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(WindowObjects, CallbackContract, kWindowObjects, object_name);

TEST(MainWindow, FloatsCompareExactly) {
    MainWindow w(nullptr);
    int notified = 0;
    QObject::connect(&w, &MainWindow::queue_progress_changed, [&] { ++notified; });
    w.set_queue_progress(0.5f);
    w.set_queue_progress(std::nextafter(0.5f, 1.0f));
    w.set_queue_progress(std::nextafter(0.5f, 1.0f));
    EXPECT_EQ(notified, 2);
}

TEST(MainWindow, ModelsAreAdoptedAndTheReplacedOneDeleted) {
    using Getter = QAbstractItemModel* (MainWindow::*)() const;
    using Setter = void (MainWindow::*)(QAbstractItemModel*);
    struct Case {
        const char* name;
        Getter get;
        Setter set;
    };
    const Case cases[] = {
        {"queue_rows", &MainWindow::queue_rows, &MainWindow::set_queue_rows},
        {"upload_event_rows", &MainWindow::upload_event_rows, &MainWindow::set_upload_event_rows}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w(nullptr);
        QPointer<QAbstractItemModel> old = (w.*c.get)();
        auto* fresh = new QueueRowModel;

        (w.*c.set)(fresh);
        EXPECT_EQ((w.*c.get)(), fresh);
        EXPECT_EQ(fresh->parent(), &w);
        EXPECT_FALSE(old.isNull());  // a view may still read it until control returns to the loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
        EXPECT_EQ((w.*c.get)(), fresh);
    }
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

TEST(MainWindow, CallbackWithoutHandlerDoesNothing) {
    MainWindow w(nullptr);
    Calls calls;
    install(w, kCallbacks[0], calls);
    for (const Callback& c : kCallbacks) {
        if (&c == &kCallbacks[0]) continue;
        SCOPED_TRACE(c.name);
        invoke(w, c);
    }
    EXPECT_TRUE(calls.empty());
}

TEST(MainWindow, LaterInstallReplacesTheHandler) {
    MainWindow w(nullptr);
    std::vector<int> first, second;
    w.on_remove_upload([&](int id) { first.push_back(id); });
    w.on_remove_upload([&](int id) { second.push_back(id); });
    QMetaObject::invokeMethod(&w, "remove_upload", Q_ARG(int, 7));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<int>({7}));
}

// A handler may install its successor while it runs (a one-shot step); its own state stays valid until
// it returns. The fault shows under AddressSanitizer.
TEST(MainWindow, HandlerMayReplaceItselfWhileRunning) {
    MainWindow w(nullptr);
    std::vector<std::string> seen;
    auto label = std::make_shared<std::string>("first handler, still alive");
    w.on_sign_in([&w, &seen, label] {
        w.on_sign_in([&seen] { seen.push_back("second"); });
        seen.push_back(*label);
    });
    label.reset();
    QMetaObject::invokeMethod(&w, "sign_in");
    QMetaObject::invokeMethod(&w, "sign_in");
    EXPECT_EQ(seen, std::vector<std::string>({"first handler, still alive", "second"}));
}

}  // namespace
}  // namespace lro

#include "main_window_test.moc"
