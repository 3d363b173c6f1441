#pragma once
// The entry routine: start-up in a fixed order, the event loop, and shutdown in a fixed order.
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include "app/instance_lock.h"
#include "events/image_pool.h"
#include "settings/settings.h"
#include "state/app_state.h"
#include "upload/file_drops.h"
#include "upload/upload_state.h"
#include "window/main_window.h"
#include "window/system_color_scheme.h"
#include "window/toast.h"

namespace lro {

// What the entry routine holds between start-up and shutdown.
struct RunningApp {
    std::unique_ptr<InstanceLock> instance_lock;  // first in, last out: held until everything is released
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SystemColorScheme> scheme;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* platform_window = nullptr;  // the engine's root window
    Settings settings;                        // the routine's own copy
    std::shared_ptr<AppState> state;
    std::shared_ptr<UploadState> upload;
    std::shared_ptr<ToastTimer> toast;
    std::unique_ptr<DropHandler> drops;
    std::unique_ptr<QTimer> retry_timer;
    std::shared_ptr<ImagePool> images;  // the events tab's decoding threads, stopped first at shutdown
};

// Start-up after the runtime and the application object exist: the window, the settings, the
// language, the state, the callbacks, the timers and the restore of the saved sign-in. env names the
// runtime, the keychain and the open panels. Throws when another running copy uses the same data
// folder ("Lumaro Uploader is already running."), when the data folder cannot be locked (the text of
// lock_failure_text) or when the window cannot be created.
std::unique_ptr<RunningApp> start_app(AppEnv env);

// Shutdown after the event loop: image decoding ends, the session's queue is paused, then everything is
// released in order.
void stop_app(std::unique_ptr<RunningApp> app);

// Returns the process's exit status; a start-up failure prints "Error: {}" and gives 1.
int run_app(int argc, char** argv);

}  // namespace lro
