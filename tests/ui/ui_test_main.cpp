// Qt Quick Test of the window's views against the real MainWindow, EventsGlobal and Strings objects,
// with no handler installed: a test reads which callbacks a control invoked from `Calls`.
#include <QtQuickTest/quicktest.h>
#include <QHash>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include "text/translations.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/strings_record.h"
#include "window/system_color_scheme.h"

// Lets a view test switch the texts record to another language, as a language change does.
class TestLanguage : public QObject {
    Q_OBJECT
  public:
    explicit TestLanguage(lro::MainWindow* window, QObject* parent) : QObject(parent), window_(window) {}
    Q_INVOKABLE void use(const QString& lang) {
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
    Calls(lro::MainWindow* window, QObject* parent) : QObject(parent) {
        const auto tally = [this](const QString& name) { ++counts_[name]; };
        connect(window, &lro::MainWindow::invoked, this, tally);
        connect(window->events_global(), &lro::EventsGlobal::invoked, this, tally);
    }
    Q_INVOKABLE int count(const QString& name) const { return counts_.value(name); }
    Q_INVOKABLE void reset() { counts_.clear(); }

  private:
    QHash<QString, int> counts_;
};

// What the share panel and the passcode area passed to their callbacks, in order, as "name(argument)":
// CallArgs.list(), CallArgs.reset().
class CallArgs : public QObject {
    Q_OBJECT
  public:
    CallArgs(lro::EventsGlobal* g, QObject* parent) : QObject(parent) {
        g->on_copy_to_clipboard([this](const QString& a) { calls_ << "copy_to_clipboard(" + a + ")"; });
        g->on_open_event_link([this](const QString& a) { calls_ << "open_event_link(" + a + ")"; });
        g->on_save_qr_image([this](const QString& a) { calls_ << "save_qr_image(" + a + ")"; });
        g->on_ask_confirm([this](const QString& a) { calls_ << "ask_confirm(" + a + ")"; });
    }
    Q_INVOKABLE QStringList list() const { return calls_; }
    Q_INVOKABLE void reset() { calls_.clear(); }

  private:
    QStringList calls_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // One set of objects per engine: each test file starts from the declared initial values.
        window_ = new lro::MainWindow(engine);
        scheme_ = new lro::SystemColorScheme(engine);
        window_->strings()->set_texts(lro::translated_texts(lro::kEnglish));
        lro::set_qml_instances(window_, scheme_);
        engine->rootContext()->setContextProperty(QStringLiteral("TestLanguage"),
                                                  new TestLanguage(window_, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Calls"), new Calls(window_, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("CallArgs"),
                                                  new CallArgs(window_->events_global(), engine));
    }

  private:
    lro::MainWindow* window_ = nullptr;
    lro::SystemColorScheme* scheme_ = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(lumaro_ui, Setup)

#include "ui_test_main.moc"
