#pragma once
// Connects the window's callbacks to their handlers, and the timer that retries failed uploads.
#include <QPointer>
#include <QTimer>
#include <memory>
#include "events/events_runner.h"
#include "state/app_state.h"
#include "upload/upload_state.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

// Installs the handlers of EventsGlobal's callbacks, then the 13 of MainWindow. Each holds a weak
// handle of the window and the state, or the part of the state it uses (and the toast timer where it
// shows toasts). Returns the events tab's shared context, which its handlers hold.
std::shared_ptr<EventsContext> install_callbacks(MainWindow& window, const std::shared_ptr<AppState>& state,
                                                 const std::shared_ptr<UploadState>& upload,
                                                 const std::shared_ptr<ToastTimer>& toast);

// The repeating 2-second timer that drives auto_retry_tick.
std::unique_ptr<QTimer> start_retry_timer(const std::shared_ptr<AppState>& state,
                                          const std::shared_ptr<UploadState>& upload,
                                          QPointer<MainWindow> window);

}  // namespace lro
