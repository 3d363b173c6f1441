// The one-line declarations of MainWindow and EventsGlobal, on a small object of their own: what QML may
// write, notify-on-change, model adoption, watched pointers and callbacks.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QJSEngine>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QStringListModel>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window/window_object_macros.h"

namespace lro {

// One of each form the window objects use.
class MacroSample : public QObject {
    Q_OBJECT
    LRO_PROPERTY(QString, text, QStringLiteral("start"))
    LRO_PROPERTY(bool, flag)
    LRO_PROPERTY(int, count, 3)
    LRO_PROPERTY(float, fraction)
    LRO_PROPERTY(QImage, picture)
    LRO_READONLY_PROPERTY(QString, shown, QStringLiteral("shown"))
    LRO_READONLY_PROPERTY(QAbstractItemModel*, shared_rows)
    LRO_MODEL_PROPERTY(rows, new QStringListModel(this))

    LRO_CALLBACK(go)
    LRO_CALLBACK_WITH(pick, int)
    LRO_CALLBACK_WITH(open, const QString&)

  public:
    using QObject::QObject;

  signals:
    void invoked(const QString& name);
};

namespace {

QImage filled(Qt::GlobalColor colour) {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(WindowObjectMacros, PropertiesStartAtTheirDeclaredValue) {
    MacroSample s;
    EXPECT_EQ(s.text(), "start");
    EXPECT_FALSE(s.flag());
    EXPECT_EQ(s.count(), 3);
    EXPECT_EQ(s.fraction(), 0.0f);
    EXPECT_TRUE(s.picture().isNull());
    EXPECT_EQ(s.shown(), "shown");
    EXPECT_EQ(s.shared_rows(), nullptr);
    ASSERT_NE(qobject_cast<QStringListModel*>(s.rows()), nullptr);
    EXPECT_EQ(s.rows()->parent(), &s);
}

// A script (as a QML binding or handler is) writes a plain property and is refused a read-only one, which
// keeps its value.
TEST(WindowObjectMacros, ScriptsWriteOnlyPlainProperties) {
    struct Case {
        const char* script;
        bool written;
    };
    const Case cases[] = {
        {"sample.text = 'typed'", true},   {"sample.count = 7", true},
        {"sample.shown = 'typed'", false}, {"sample.shared_rows = null", false},
        {"sample.rows = null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MacroSample s;
        QStringListModel shared;
        s.set_shared_rows(&shared);
        QAbstractItemModel* rows = s.rows();
        QJSEngine js;
        QJSEngine::setObjectOwnership(&s, QJSEngine::CppOwnership);
        js.globalObject().setProperty(QStringLiteral("sample"), js.newQObject(&s));

        const QJSValue result = js.evaluate(QString::fromLatin1(c.script));
        EXPECT_EQ(result.isError(), !c.written) << result.toString().toStdString();
        EXPECT_EQ(s.text() == "typed" || s.count() == 7, c.written);
        EXPECT_EQ(s.shown(), "shown");
        EXPECT_EQ(s.shared_rows(), &shared);
        EXPECT_EQ(s.rows(), rows);
    }
}

// Each property notifies exactly once when its setter really changes it, through its own signal only,
// and not at all when it is set to the value it already has.
TEST(WindowObjectMacros, NotifiesOnlyOnRealChange) {
    QObject keeper;  // outlives the sample, which adopts the model from it
    auto* model = new QStringListModel(&keeper);
    QStringListModel shared;
    const std::map<std::string, std::function<void(MacroSample&)>> changes = {
        {"text", [](MacroSample& s) { s.set_text(QStringLiteral("other")); }},
        {"flag", [](MacroSample& s) { s.set_flag(true); }},
        {"count", [](MacroSample& s) { s.set_count(4); }},
        {"fraction", [](MacroSample& s) { s.set_fraction(0.25f); }},
        {"picture", [](MacroSample& s) { s.set_picture(filled(Qt::red)); }},
        {"shown", [](MacroSample& s) { s.set_shown(QStringLiteral("other")); }},
        {"shared_rows", [&shared](MacroSample& s) { s.set_shared_rows(&shared); }},
        {"rows", [model](MacroSample& s) { s.set_rows(model); }},
    };
    MacroSample s;
    const QMetaObject& mo = *s.metaObject();
    ASSERT_EQ(static_cast<std::size_t>(mo.propertyCount() - mo.propertyOffset()), changes.size());

    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        ASSERT_TRUE(p.hasNotifySignal()) << p.name();
        spies[p.name()] = std::make_unique<QSignalSpy>(&s, p.notifySignal());
    }
    const auto fired = [&spies] {
        std::vector<std::string> names;
        for (auto& [name, spy] : spies) {
            for (int n = 0; n < spy->count(); ++n) names.push_back(name);
            spy->clear();
        }
        return names;
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(s);
        EXPECT_EQ(fired(), std::vector<std::string>({name}));
        change(s);
        EXPECT_TRUE(fired().empty());
    }
    EXPECT_EQ(s.picture(), filled(Qt::red));
    s.set_picture(filled(Qt::blue));
    EXPECT_EQ(fired(), std::vector<std::string>({"picture"}));
}

TEST(WindowObjectMacros, FloatsCompareExactly) {
    MacroSample s;
    QSignalSpy notified(&s, &MacroSample::fraction_changed);
    s.set_fraction(0.5f);
    s.set_fraction(std::nextafter(0.5f, 1.0f));
    s.set_fraction(std::nextafter(0.5f, 1.0f));
    EXPECT_EQ(notified.count(), 2);
}

// A model property adopts what it is given and lets go of the model it replaces once the event loop runs
// again, as a view may still be reading it.
TEST(WindowObjectMacros, ModelsAreAdoptedAndTheReplacedOneDeleted) {
    MacroSample s;
    QPointer<QAbstractItemModel> old = s.rows();
    auto* fresh = new QStringListModel;

    s.set_rows(fresh);
    EXPECT_EQ(s.rows(), fresh);
    EXPECT_EQ(fresh->parent(), &s);
    EXPECT_FALSE(old.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(s.rows(), fresh);
}

// A plain pointer property neither adopts its object nor keeps it: it reads null once the object is gone.
TEST(WindowObjectMacros, PointerPropertiesWatchWhatTheyDoNotOwn) {
    QObject owner;
    auto* model = new QStringListModel(&owner);
    MacroSample s;
    s.set_shared_rows(model);
    EXPECT_EQ(model->parent(), &owner);
    delete model;
    EXPECT_EQ(s.shared_rows(), nullptr);
}

// --- callbacks -------------------------------------------------------------------------------------

// Every callback announces itself once by its name before its handler runs, even with no handler
// installed: the view tests count invocations by this signal.
TEST(WindowObjectMacros, EachInvocationIsAnnouncedOnceByNameBeforeItsHandler) {
    MacroSample s;
    QSignalSpy announced(&s, &MacroSample::invoked);
    std::vector<int> announced_when_run;
    s.on_pick([&](int) { announced_when_run.push_back(static_cast<int>(announced.count())); });

    struct Case {
        const char* name;
        std::function<void()> invoke;
    };
    const Case cases[] = {
        {"go", [&s] { QMetaObject::invokeMethod(&s, "go"); }},
        {"pick", [&s] { QMetaObject::invokeMethod(&s, "pick", Q_ARG(int, 2)); }},
        {"open", [&s] { QMetaObject::invokeMethod(&s, "open", Q_ARG(QString, QStringLiteral("x"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        announced.clear();
        c.invoke();
        ASSERT_EQ(announced.count(), 1);
        EXPECT_EQ(announced.at(0).at(0).toString(), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(announced_when_run, std::vector<int>({1}));
}

TEST(WindowObjectMacros, EachCallbackReachesOnlyItsOwnHandlerWithItsArgument) {
    MacroSample s;
    std::vector<std::string> calls;
    s.on_go([&] { calls.push_back("go"); });
    s.on_pick([&](int n) { calls.push_back("pick " + std::to_string(n)); });
    s.on_open([&](const QString& t) { calls.push_back("open " + t.toStdString()); });

    for (int n : {-41, 0, 2147483647}) {
        calls.clear();
        QMetaObject::invokeMethod(&s, "pick", Q_ARG(int, n));
        EXPECT_EQ(calls, std::vector<std::string>({"pick " + std::to_string(n)}));
    }
    calls.clear();
    QMetaObject::invokeMethod(&s, "open", Q_ARG(QString, QStringLiteral("ä b")));
    QMetaObject::invokeMethod(&s, "go");
    EXPECT_EQ(calls, std::vector<std::string>({"open ä b", "go"}));
}

TEST(WindowObjectMacros, CallbackWithoutHandlerDoesNothing) {
    MacroSample s;
    std::vector<std::string> calls;
    s.on_go([&] { calls.push_back("go"); });
    QMetaObject::invokeMethod(&s, "pick", Q_ARG(int, 1));
    QMetaObject::invokeMethod(&s, "open", Q_ARG(QString, QStringLiteral("x")));
    EXPECT_TRUE(calls.empty());
}

TEST(WindowObjectMacros, LaterInstallReplacesTheHandler) {
    MacroSample s;
    std::vector<int> first, second;
    s.on_pick([&](int id) { first.push_back(id); });
    s.on_pick([&](int id) { second.push_back(id); });
    QMetaObject::invokeMethod(&s, "pick", Q_ARG(int, 7));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<int>({7}));
}

// A handler may install its successor while it runs (a one-shot step); its own state stays valid until
// it returns. The fault shows under AddressSanitizer.
TEST(WindowObjectMacros, HandlerMayReplaceItselfWhileRunning) {
    MacroSample s;
    std::vector<std::string> seen;
    auto label = std::make_shared<std::string>("first handler, still alive");
    s.on_go([&s, &seen, label] {
        s.on_go([&seen] { seen.push_back("second"); });
        seen.push_back(*label);
    });
    label.reset();
    QMetaObject::invokeMethod(&s, "go");
    QMetaObject::invokeMethod(&s, "go");
    EXPECT_EQ(seen, std::vector<std::string>({"first handler, still alive", "second"}));
}

}  // namespace
}  // namespace lro

#include "window_object_macros_test.moc"
