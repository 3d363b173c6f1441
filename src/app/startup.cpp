#include "app/startup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QQuickWindow>
#include <QResource>
#include <QScreen>
#include <QThread>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#if LRO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "app/instance_lock.h"
#include "app/settings_commands.h"
#include "app/wiring.h"
#include "config/app_config.h"
#include "events/media.h"
#include "session/keychain.h"
#include "session/session.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/qt_text.h"
#include "upload/file_drops.h"
#include "window/bundled_images.h"
#include "window/events_global.h"
#include "window/events_models.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/queue_row_model.h"

Q_IMPORT_QML_PLUGIN(LumaroPlugin)

namespace lro {

namespace {

void print_error(const std::string& text) {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    std::fflush(stderr);
}

// The program writes no log: the toolkit's own messages are dropped. A fatal one (no display, no
// platform plugin) ends start-up with its text.
void message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) return;
    print_error(message.trimmed().toStdString());
    std::_Exit(1);
}

// The embedded fonts, registered before any text is laid out. They are stored uncompressed, so the
// font database reads them where they lie in the program instead of from a copy.
void register_fonts() {
    for (const char* font :
         {":/qt/qml/Lumaro/fonts/DejaVuSans.ttf", ":/qt/qml/Lumaro/fonts/DejaVuSans-Bold.ttf"}) {
        const QResource resource(QString::fromLatin1(font));
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
            QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
        } else {
            QFontDatabase::addApplicationFont(QString::fromLatin1(font));
        }
    }
}

// The window icon, decoded once at the largest size a window manager shows it at (title bar, task
// bar, switcher) rather than at the file's 512 px, which would also go whole to the window system.
QIcon window_icon() {
    constexpr int kShownSide = 64;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int side = static_cast<int>(kShownSide * (screen ? screen->devicePixelRatio() : 1.0));
    return QIcon(
        QPixmap::fromImage(read_bundled_image(QStringLiteral("assets/window-icon.png"), {side, side})));
}

// The system's font configuration and font list, which the first font registered makes fontconfig
// read (more work than creating the sign-in page), read on a thread while the window's objects and
// the QML engine are made. Joined before the fonts are registered: fontconfig does not share a load
// in progress, a second caller would read everything again.
std::jthread read_font_configuration() {
#if LRO_HAVE_FONTCONFIG
    return std::jthread([] { FcInit(); });
#else
    return {};
#endif
}

// Loads the QML window; its root is the platform window.
QQuickWindow* create_platform_window(QQmlApplicationEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    install_bundled_images(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Lumaro/shell/MainWindow.qml")));
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window) throw std::runtime_error("the window could not be created");
    // The icon is not part of the first frame: it is decoded and set once that frame is drawn.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { window->setIcon(window_icon()); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return window;
}

// Qt Quick packs small images into one texture, by default as large as the window rounded up to powers
// of two (2048 x 1024 for the usual window: 8 MB, allocated, cleared and uploaded for the first frame).
// The window's own images (the shadows' pieces, the logo) fit a quarter of a megapixel; larger ones get
// textures of their own. A size the user set is kept.
void size_image_atlas() {
    for (const char* side : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(side)) qputenv(side, "512");
    }
}

int run(int argc, char** argv) {
    Runtime runtime(4);
    size_image_atlas();
    QApplication app(argc, argv);

    AppEnv env;
    env.runtime = &runtime;
    env.keychain = make_system_keychain();
    env.chooser = make_native_file_chooser();
    auto running = start_app(std::move(env));
    const int loop_status = app.exec();
    if (loop_status != 0) {
        // The loop failed: release what exists, without the session's shutdown steps.
        print_error("the event loop ended with status " + std::to_string(loop_status));
        running->images->stop();
        running.reset();
        runtime.shutdown();
        return 1;
    }
    stop_app(std::move(running));
    runtime.shutdown();
    return 0;
}

}  // namespace

std::unique_ptr<RunningApp> start_app(AppEnv env) {
    // Before anything is shown or read: a second copy only says so and ends.
    auto instance_lock = lock_data_folder(data_dir());
    if (!instance_lock) throw std::runtime_error("Lumaro Uploader is already running.");
    if (!instance_lock->held()) {
        // Never without the lock; told in the language the window would have used.
        const Language lang = choose_language(read_settings().lang, first_system_language());
        throw std::runtime_error(lock_failure_text(*instance_lock, lang));
    }
    std::jthread font_configuration = read_font_configuration();  // also joined if start-up fails
    QApplication::setApplicationName(QStringLiteral("Lumaro Uploader"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    auto app = std::make_unique<RunningApp>();
    app->instance_lock = std::move(instance_lock);
    app->window = std::make_unique<MainWindow>(nullptr);
    app->scheme = std::make_unique<SystemColorScheme>(nullptr);
    set_qml_instances(app->window.get(), app->scheme.get());
    MainWindow& window = *app->window;

    app->settings = read_settings();
    const Language lang = choose_language(app->settings.lang, first_system_language());
    app->state = std::make_shared<AppState>(std::move(env), app->settings, lang);
    app->upload = std::make_shared<UploadState>();
    app->toast = std::make_shared<ToastTimer>();

    window.set_queue_rows(new QueueRowModel(&window));
    if (const char* theme = std::getenv("LRO_THEME")) {
        const QString value = QString::fromUtf8(theme);
        if (value.toUtf8() == QByteArray(theme)) window.set_theme_setting(value);
    }
    apply_translations(window, app->state, app->upload, lang);
    window.set_login_username(app->settings.username ? qs(*app->settings.username) : QString());
    window.set_login_server(app->settings.server == DEFAULT_SERVER ? QString() : qs(app->settings.server));
    app->images = install_callbacks(window, app->state, app->upload, app->toast)->media->images;

    // Loaded only now: the sign-in page picks its first field from the remembered user name.
    app->engine = std::make_unique<QQmlApplicationEngine>();
    // Before any text is laid out.
    if (font_configuration.joinable()) font_configuration.join();
    register_fonts();
    app->platform_window = create_platform_window(*app->engine);
    // The window was built meanwhile; its first frame shows the desktop's scheme.
    app->scheme->settle();
    app->platform_window->show();
    app->drops =
        std::make_unique<DropHandler>(QPointer<MainWindow>(&window), app->state, app->upload, app->toast);
    app->platform_window->installEventFilter(app->drops.get());
    app->retry_timer = start_retry_timer(app->state, app->upload, QPointer<MainWindow>(&window));
    restore_session(app->settings, window, app->state, app->upload, app->toast);
    return app;
}

void stop_app(std::unique_ptr<RunningApp> app) {
    // No decoding may outlive the window or the application object: queued images are dropped and a
    // running one is asked to stop, which it does at its next read of the input, then waited for.
    app->images->stop();
    // The last settings and queue changes reach their files before the program ends.
    app->state->wait_for_background_writes(std::chrono::seconds(5));
    app->state->session.take_queue_worker(SessionEnd::signed_out);
    QThread::msleep(200);
    app->retry_timer.reset();
    app->toast.reset();
    app->state.reset();
    app->upload.reset();
    app->settings = Settings{};
    app->drops.reset();
    app->platform_window = nullptr;
    app->engine.reset();
    app->scheme.reset();
    app->window.reset();
}

int run_app(int argc, char** argv) {
    qInstallMessageHandler(message_handler);
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        print_error(e.what());
        return 1;
    }
}

}  // namespace lro
