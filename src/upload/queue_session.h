#pragma once
// The signed-in user's upload queue: opening it at sign-in, and showing it in the window.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include "lro/api/api_client.h"
#include "state/app_state.h"
#include "upload/upload_state.h"

namespace lro {

class MainWindow;
class ToastTimer;
struct SaveNotice;

// "queue-{}.json" with every character of the user name that is not an ASCII letter or digit as "_".
std::string queue_file_name(const std::string& user);

// Installs the session in the state, and opens the user's queue from its file off the UI thread: started
// with the settings' concurrency and limit, it then takes the queue commands asked for meanwhile, and the
// window shows it and tells of the files from before. A failed save of the queue is told in the toast,
// once per cause.
void restore_queue(const std::shared_ptr<AppState>& state, const std::shared_ptr<UploadState>& upload,
                   QPointer<MainWindow> window, ApiClient client, const std::string& user,
                   const std::shared_ptr<ToastTimer>& toast);

// Builds the queue view of a snapshot on the calling thread and posts it to the UI thread, where it is
// applied unless the window is gone or the session has ended. With a notice, the view's save failure is
// told through it (the queue's own listener passes one).
void refresh_queue_view(const std::shared_ptr<AppState>& state, const std::shared_ptr<UploadState>& upload,
                        QPointer<MainWindow> window, const QueueSnapshot& snapshot,
                        const SessionTicket& session, std::shared_ptr<SaveNotice> notice = nullptr);

}  // namespace lro
