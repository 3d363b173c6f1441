// Qt Quick Test of the window's views against the real MainWindow, EventsGlobal and Strings objects,
// with no handler installed: a test reads which callbacks a control invoked from `Calls`.
#include <QtQuickTest/quicktest.h>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QJSEngine>
#include <QMetaProperty>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <functional>
#include <type_traits>

#include "text/translations.h"
#include "window/bundled_images.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/photo_row_model.h"
#include "window/qml_instances.h"
#include "window/strings_record.h"
#include "window/system_color_scheme.h"

// Lets a view test switch the texts record to another language, as a language change does.
class TestLanguage : public QObject {
    Q_OBJECT
  public:
    // Keeps only a pointer to the window. Setup makes both this object and the window children of
    // the same engine, so they go away together.
    explicit TestLanguage(lro::MainWindow* window, QObject* parent) : QObject(parent), window_(window) {}
    // Only "vi" selects Vietnamese; every other string, the empty one included, gives English, so
    // use("en") is also the way back after a test.
    Q_INVOKABLE void use(const QString& lang) {
        // The texts change inside the one strings record the window already has, so views bound to
        // it need not be created again.
        window_->strings()->set_texts(
            lro::translated_texts(lang == QStringLiteral("vi") ? lro::kVietnamese : lro::kEnglish));
    }

  private:
    lro::MainWindow* window_;
};

// How often each callback of App and EventsGlobal was invoked since the last reset, by name
// (the two objects name their callbacks apart): Calls.count("sign_in"), Calls.reset().
class Calls : public QObject {
    Q_OBJECT
  public:
    // Both signals feed one table, so a callback name that App and EventsGlobal had in common
    // would be counted as one.
    Calls(lro::MainWindow* window, QObject* parent) : QObject(parent) {
        // The [] operator inserts a zero for a name it has not met, so the first invocation counts
        // 1.
        const auto tally = [this](const QString& name) { ++counts_[name]; };
        // Passing this as the context object ends the connection when Calls is destroyed, so the
        // lambda cannot run on a dead table.
        connect(window, &lro::MainWindow::invoked, this, tally);
        connect(window->events_global(), &lro::EventsGlobal::invoked, this, tally);
    }
    // A name that was never invoked reads as 0, and so does a misspelt one: a test expecting 0
    // should take care with the spelling.
    Q_INVOKABLE int count(const QString& name) const { return counts_.value(name); }
    Q_INVOKABLE void reset() { counts_.clear(); }

  private:
    QHash<QString, int> counts_;
};

// The photo grid's rows for the photos views: a real row model attached to EventsGlobal.photo_rows.
// TestPhotos.fill(n) gives n rows "Photo i" (status "done", a small thumbnail on every even row);
// TestPhotos.set(i, {caption, status, has_thumb, is_cover, selected}) changes one row in place;
// TestPhotos.toggled() lists the arguments of toggle_photo.
class TestPhotos : public QObject {
    Q_OBJECT
  public:
    // Installs the handler at once, while the rows are attached only by fill().
    TestPhotos(lro::EventsGlobal* global, QObject* parent) : QObject(parent), global_(global) {
        // Only the index is noted here. The row's own selected flag stays as it is, so a test that
        // wants the tile to look selected calls set() as well.
        global_->on_toggle_photo([this](int index) { toggled_.append(index); });
    }
    Q_INVOKABLE QVariantList toggled() const { return toggled_; }
    // Builds all rows first, then swaps them in. Row ids run from "p0" to "p(n-1)", the names
    // remove() expects. fill(0) leaves an empty model attached, whereas detach() leaves none; the
    // toggled list is not touched here.
    Q_INVOKABLE void fill(int count) {
        std::vector<lro::PhotoRowData> rows;
        for (int i = 0; i < count; ++i) {
            lro::PhotoRowData row;
            row.id = QStringLiteral("p%1").arg(i);
            row.caption = QStringLiteral("Photo %1").arg(i);
            row.status = QStringLiteral("done");
            // Rows 0, 2, 4 and so on get a picture, so a single fill shows tiles with and without
            // one.
            if (i % 2 == 0) {
                row.thumbnail = QImage(60, 40, QImage::Format_RGB32);
                // The step of 37 gives neighbouring pictures different hues, and the modulo keeps
                // the hue within 0..359: row 2 gets 74, row 10 gets 370 % 360 = 10.
                row.thumbnail.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
                row.has_thumb = true;
            }
            rows.push_back(row);
        }
        // Without this a second fill would append to the first: fill(3) twice would give six rows
        // with each id twice.
        model_.clear();
        model_.append_rows(rows);
        global_->set_photo_rows(&model_);
    }
    Q_INVOKABLE void set(int index, const QVariantMap& fields) {
        // A bad index is ignored without an error: with 3 rows, both -1 and 3 change nothing.
        if (index < 0 || index >= model_.count()) return;
        // Works on a copy of the current row, so a key missing from the map keeps its value. The
        // id and the thumbnail image have no key and cannot be changed here.
        lro::PhotoRowData row = model_.rows()[static_cast<std::size_t>(index)];
        if (fields.contains(QStringLiteral("caption")))
            row.caption = fields.value(QStringLiteral("caption")).toString();
        if (fields.contains(QStringLiteral("status")))
            row.status = fields.value(QStringLiteral("status")).toString();
        // Changes the flag alone. The image stays in the row, so turning the flag off and on again
        // brings back the same picture.
        if (fields.contains(QStringLiteral("has_thumb")))
            row.has_thumb = fields.value(QStringLiteral("has_thumb")).toBool();
        if (fields.contains(QStringLiteral("is_cover")))
            row.is_cover = fields.value(QStringLiteral("is_cover")).toBool();
        if (fields.contains(QStringLiteral("selected")))
            row.selected = fields.value(QStringLiteral("selected")).toBool();
        // All changed fields go to the model in one call, so the views never meet a half-changed
        // row.
        model_.set_row(index, row);
    }
    Q_INVOKABLE void remove(const QStringList& ids) { model_.remove_ids(ids); }
    // Takes the model off EventsGlobal before emptying it, so the views let go of the rows first.
    // The model itself lives on, and the next fill() attaches it again.
    Q_INVOKABLE void detach() {
        global_->set_photo_rows(nullptr);
        model_.clear();
        toggled_.clear();
    }

  private:
    lro::EventsGlobal* global_;
    QVariantList toggled_;
    lro::PhotoRowModel model_;
};

// What the screens passed to the callbacks whose argument matters, in order, as "name(argument)":
// CallArgs.list(), CallArgs.reset(); CallArgs.last("pick_event_image") is the newest argument of one.
class CallArgs : public QObject {
    Q_OBJECT
  public:
    // Each name written here is the key that last() looks up and the prefix in list(), so the two
    // spellings must agree with what the tests use.
    CallArgs(lro::EventsGlobal* g, QObject* parent) : QObject(parent) {
        g->on_copy_to_clipboard([this](const QString& a) { record("copy_to_clipboard", a); });
        g->on_open_event_link([this](const QString& a) { record("open_event_link", a); });
        g->on_save_qr_image([this](const QString& a) { record("save_qr_image", a); });
        g->on_ask_confirm([this](const QString& a) { record("ask_confirm", a); });
        g->on_pick_event_image([this](const QString& a) { record("pick_event_image", a); });
        g->on_remove_watermark([this](const QString& a) { record("remove_watermark", a); });
        // The row number is stored as text like the other arguments: row 2 is listed as
        // "select_event_row(2)".
        g->on_select_event_row([this](int row) { record("select_event_row", QString::number(row)); });
    }
    Q_INVOKABLE QStringList list() const { return calls_; }
    // Gives an empty string for a callback that was not invoked as well as for one invoked with an
    // empty argument; list() tells them apart, as the second leaves an entry such as
    // "ask_confirm()".
    Q_INVOKABLE QString last(const QString& name) const { return last_.value(name); }
    Q_INVOKABLE void reset() {
        calls_.clear();
        last_.clear();
    }

  private:
    // Keeps the full sequence and the newest argument side by side: after ask_confirm with "a" and
    // then "b", the list has both entries and last() gives "b".
    void record(const QString& name, const QString& argument) {
        calls_ << name + "(" + argument + ")";
        last_[name] = argument;
    }
    QStringList calls_;
    QHash<QString, QString> last_;
};

// Sets a property of App or EventsGlobal as the handlers do, those the screens only read included:
// Backend.set(EventsGlobal, "busy", true). One the screens may write is written as a screen writes it.
class Backend : public QObject {
    Q_OBJECT
  public:
    Backend(lro::MainWindow* window, QJSEngine* engine) : QObject(engine), engine_(engine) {
        lro::EventsGlobal* global = window->events_global();
// Makes one table entry from a property name: LRO_SETTER(window, screen) becomes the key "screen"
// with a call to set_screen on window. It relies on the setter being named set_ plus the
// property's name.
#define LRO_SETTER(object, name) \
    {QStringLiteral(#name), setter(object, &std::remove_pointer_t<decltype(object)>::set_##name)}
        // The tables are kept per object, so a name is looked up only among the properties of the
        // target given to set().
        setters_[window] = {
            LRO_SETTER(window, screen),
            LRO_SETTER(window, login_message),
            LRO_SETTER(window, signing_in),
            LRO_SETTER(window, about_text),
            LRO_SETTER(window, theme_setting),
            LRO_SETTER(window, settings_error),
            LRO_SETTER(window, toast_text),
            LRO_SETTER(window, account_text),
            LRO_SETTER(window, events_loading),
            LRO_SETTER(window, plan_visible),
            LRO_SETTER(window, plan_notice),
            LRO_SETTER(window, plan_level),
            LRO_SETTER(window, plan_level_text),
            LRO_SETTER(window, plan_usage),
            LRO_SETTER(window, plan_fraction),
            LRO_SETTER(window, adding_files),
            LRO_SETTER(window, drop_hover),
            LRO_SETTER(window, queue_more),
            LRO_SETTER(window, queue_status),
            LRO_SETTER(window, queue_detail),
            LRO_SETTER(window, queue_progress),
            LRO_SETTER(window, queue_paused),
            LRO_SETTER(window, queue_active),
            LRO_SETTER(window, queue_has_failed),
            LRO_SETTER(window, upload_event_rows),
            LRO_SETTER(window, queue_rows),
        };
        setters_[global] = {
            LRO_SETTER(global, main_tab),          LRO_SETTER(global, detail_mode),
            LRO_SETTER(global, detail_tab),        LRO_SETTER(global, events_list_loading),
            LRO_SETTER(global, events_status),     LRO_SETTER(global, selected_row),
            LRO_SETTER(global, may_create_events), LRO_SETTER(global, busy),
            LRO_SETTER(global, open_event_title),  LRO_SETTER(global, may_edit_event),
            LRO_SETTER(global, may_delete_event),  LRO_SETTER(global, share_code),
            LRO_SETTER(global, share_passcode),    LRO_SETTER(global, share_event_link),
            LRO_SETTER(global, share_short_link),  LRO_SETTER(global, qr_ready),
            LRO_SETTER(global, qr_image),          LRO_SETTER(global, cover_image),
            LRO_SETTER(global, has_cover),         LRO_SETTER(global, watermark_image),
            LRO_SETTER(global, has_watermark),     LRO_SETTER(global, form_error),
            LRO_SETTER(global, delete_hint),       LRO_SETTER(global, delete_error),
            LRO_SETTER(global, confirm_kind),      LRO_SETTER(global, confirm_title),
            LRO_SETTER(global, confirm_text),      LRO_SETTER(global, confirm_button),
            LRO_SETTER(global, photo_rows),        LRO_SETTER(global, photos_loading),
            LRO_SETTER(global, photos_has_more),   LRO_SETTER(global, selected_photo_count),
            LRO_SETTER(global, photo_summary),     LRO_SETTER(global, event_rows),
            LRO_SETTER(global, org_names),         LRO_SETTER(global, event_badges),
        };
#undef LRO_SETTER
        // Checks the tables against the real classes whenever a Backend is made: a property that
        // is neither writable nor constant must have an entry above. Whoever adds one to either
        // class must add its LRO_SETTER line too.
        for (QObject* object : {static_cast<QObject*>(window), static_cast<QObject*>(global)}) {
            const QMetaObject& mo = *object->metaObject();
            // Starting at propertyOffset leaves out inherited properties such as objectName.
            for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
                const QMetaProperty p = mo.property(i);
                // qFatal ends the whole run, so a forgotten entry shows at startup and not as a
                // puzzling failure in some test.
                if (!p.isWritable() && !p.isConstant() && !setters_[object].contains(QLatin1String(p.name())))
                    qFatal("Backend has no setter for %s.%s", mo.className(), p.name());
            }
        }
    }
    // Tries the property's own write access first, then the table, and raises a script error when
    // neither knows the name.
    Q_INVOKABLE void set(QObject* target, const QString& name, const QVariant& value) {
        const QMetaObject& mo = *target->metaObject();
        // An unknown name gives index -1 and with it an invalid QMetaProperty, which is not
        // writable, so it falls through to the branches below.
        const QMetaProperty p = mo.property(mo.indexOfProperty(name.toLatin1().constData()));
        if (p.isWritable()) {
            p.write(target, value);
        } else if (const auto setter = setters_.value(target).value(name)) {
            // For an unknown target or name the lookup yields an empty std::function, which the
            // condition counts as false, so the call here has a real setter.
            setter(value);
        } else {
            // Leaves an exception pending in the engine, so the calling script sees the mistake at
            // the line that made it.
            engine_->throwError(
                QStringLiteral("Backend.set: no property %1 of %2").arg(name, QLatin1String(mo.className())));
        }
    }

  private:
    using Setter = std::function<void(const QVariant&)>;
    // Object and Value are deduced from the member pointer, so one template serves setters that
    // take a value and those that take a const reference.
    template <class Object, class Value>
    static Setter setter(Object* object, void (Object::*set)(Value)) {
        // The reference and const are stripped before the conversion: a setter taking const
        // QString& asks the variant for a QString. A variant that cannot be converted gives a
        // default value, such as 0 for an int.
        return [object, set](const QVariant& value) {
            (object->*set)(value.value<std::remove_cvref_t<Value>>());
        };
    }
    QJSEngine* engine_;
    QHash<QObject*, QHash<QString, Setter>> setters_;
};

// Every QML warning of the run, in the order met: any one fails the run.
class QmlWarningLog {
  public:
    void add(const QString& warning) {
        // The same lock guards reading and writing, so a warning may be added from whichever
        // thread meets it.
        const QMutexLocker lock(&mutex_);
        warnings_ << warning;
    }
    // Returns a copy and leaves the log as it was, so a second call gives the same warnings again.
    QStringList taken() {
        const QMutexLocker lock(&mutex_);
        return warnings_;
    }

  private:
    QMutex mutex_;
    QStringList warnings_;
};

QmlWarningLog& qml_warning_log() {
    // Created on first use and kept until the program ends, so the warning handlers of all engines
    // and main share one log.
    static QmlWarningLog log;
    return log;
}

// Quick Test finds the slot below through the meta-object by its name and signature, so renaming
// it would leave the tests without their objects.
class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The engine reports its errors (a TypeError, a binding loop) here as well as to the log.
        // The test that meets one fails with it.
        connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& errors) {
            // Each error goes to two places: the log, which decides the exit code in main, and the
            // running test, which fails at once.
            for (const QQmlError& error : errors) {
                qml_warning_log().add(error.toString());
                QTest::qFail(qPrintable(QStringLiteral("QML warning: ") + error.toString()), __FILE__,
                             __LINE__);
            }
        });
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The program's own font and size, so the views are measured as the user sees them.
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels, unlike one in points, does not vary with the screen's resolution.
        font.setPixelSize(13);
        QGuiApplication::setFont(font);
        lro::install_bundled_images(*engine);
        // One set of objects per engine: each test file starts from the declared initial values.
        window_ = new lro::MainWindow(engine);
        scheme_ = new lro::SystemColorScheme(engine);
        // The texts are filled in before the objects are handed to QML below, so the first view
        // created already finds its strings.
        window_->strings()->set_texts(lro::translated_texts(lro::kEnglish));
        // Must happen before a test file creates its views, as they reach the window and the
        // colour scheme through this pair.
        lro::set_qml_instances(window_, scheme_);
        // Root context properties are visible by plain name in each test file of this engine. The
        // helpers are children of the engine, so they last as long as the tests can call them.
        engine->rootContext()->setContextProperty(QStringLiteral("TestLanguage"),
                                                  new TestLanguage(window_, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Calls"), new Calls(window_, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("TestPhotos"),
                                                  new TestPhotos(window_->events_global(), engine));
        engine->rootContext()->setContextProperty(QStringLiteral("CallArgs"),
                                                  new CallArgs(window_->events_global(), engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Backend"), new Backend(window_, engine));
    }

  private:
    // Both point at the objects of the newest engine; that engine owns them, so Setup deletes
    // nothing.
    lro::MainWindow* window_ = nullptr;
    lro::SystemColorScheme* scheme_ = nullptr;
};

int main(int argc, char** argv) {
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    // The result is the number of failed tests, which serves directly as the exit code.
    const int failed = quick_test_main_with_setup(argc, argv, "lumaro_ui", QUICK_TEST_SOURCE_DIR, &setup);
    // Read only after the run is over, when the log holds what all the test files produced.
    const QStringList warnings = qml_warning_log().taken();
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "FAIL: %lld QML warning(s) in the views' tests:\n",
                     static_cast<long long>(warnings.size()));
        for (const QString& warning : warnings) std::fprintf(stderr, "  %s\n", qPrintable(warning));
        // Warnings turn a run without failed tests into exit code 1; with 3 failed tests the code
        // stays 3.
        return failed == 0 ? 1 : failed;
    }
    return failed;
}

#include "ui_test_main.moc"
