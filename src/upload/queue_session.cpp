// Opening the signed-in user's queue, and the queue view that the window shows of it.
#include "upload/queue_session.h"

#include <QTimer>
#include <algorithm>

#include "text/translations.h"
#include "threading/ui_post.h"
#include "upload/queue_view.h"
#include "upload/session_reset.h"
#include "window/main_window.h"
#include "window/queue_row_model.h"
#include "window/toast.h"

namespace lro {

// How a session tells failed saves of its queue: through the toast, each cause once. UI thread only.
struct SaveNotice {
    std::weak_ptr<ToastTimer> toast;
    QString told;  // the notice last shown; empty after a save succeeded
};

namespace {

// Shows the notice in the toast, after what is shown there. While files are being added, it waits for
// the toast of their result, which would replace it.
void show_save_notice(QPointer<MainWindow> window, std::weak_ptr<ToastTimer> toast, QString text) {
    MainWindow* w = window.data();
    if (!w) return;
    if (w->adding_files()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(w, &MainWindow::adding_files_changed, w, [=] {
            QObject::disconnect(*once);
            // The result's toast is shown right after the flag drops, in the same step.
            QTimer::singleShot(0, w, [=] { show_save_notice(window, toast, text); });
        });
        return;
    }
    add_to_toast(toast.lock(), *w, text.toStdString());
}

void tell_save_failure(MainWindow& window, SaveNotice& notice, const QString& text) {
    if (text == notice.told) return;
    notice.told = text;
    if (!text.isEmpty()) show_save_notice(QPointer<MainWindow>(&window), notice.toast, text);
}

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Writes a view into the window (UI thread). Posted for the view's session only: a view of an earlier
// session is never applied, not even its lost sign-in.
void apply_queue_view(MainWindow& window, AppState& state, UploadState& upload, QueueView view,
                      std::uint64_t generation, std::uint64_t seq, SaveNotice* notice) {
    if (view.signed_out && window.screen() == QLatin1String("app")) {
        end_lost_session(window, state);
        return;
    }
    // Nor is one older than the view shown.
    UploadState::ShownView& shown = upload.shown_view;
    if (shown.any && shown.generation == generation && seq < shown.seq) return;
    shown = {generation, seq, true};

    if (auto* model = qobject_cast<QueueRowModel*>(window.queue_rows())) model->apply_rows(view.rows);
    upload.set_row_ids(std::move(view.row_ids));
    window.set_queue_more(view.more);
    window.set_queue_status(view.status);
    window.set_queue_detail(view.detail);
    window.set_queue_progress(view.progress);
    window.set_queue_paused(view.paused);
    window.set_queue_active(view.active);
    window.set_queue_has_failed(view.has_failed);
    if (notice) tell_save_failure(window, *notice, view.save_notice);
}

}  // namespace

std::string queue_file_name(const std::string& user) {
    std::string name = "queue-";
    // One "_" per character, so a letter written with several bytes becomes a single "_".
    for (std::size_t i = 0; i < user.size();) {
        const unsigned char c = static_cast<unsigned char>(user[i]);
        std::size_t len = 1;
        if (c >= 0xF0 && c < 0xF8)
            len = 4;
        else if (c >= 0xE0)
            len = c < 0xF0 ? 3 : 1;
        else if (c >= 0xC0)
            len = 2;
        bool well_formed = i + len <= user.size();
        for (std::size_t k = 1; well_formed && k < len; ++k) {
            well_formed = (static_cast<unsigned char>(user[i + k]) & 0xC0) == 0x80;
        }
        if (!well_formed) len = 1;
        name += (len == 1 && is_ascii_alnum(c)) ? static_cast<char>(c) : '_';
        i += len;
    }
    return name + ".json";
}

namespace {

// Shown once the queue has opened: its view, and how many files from before (`waiting`, counted before
// any of them started) go on now, after what the toast shows already (the sign-in may have told
// something meanwhile).
void show_opened_queue(MainWindow& window, const std::shared_ptr<AppState>& state,
                       const std::shared_ptr<UploadState>& upload, UploadQueue& queue, std::size_t waiting,
                       const std::shared_ptr<ToastTimer>& toast) {
    refresh_queue_view(state, upload, QPointer<MainWindow>(&window), queue.snapshot_queue(),
                       current_session(session_of(state)));
    if (waiting == 0) return;
    add_to_toast(toast, window,
                 trf(state->settings.current_language(), TextKey::queued_before, {std::to_string(waiting)}));
}

// Reads the queue file of a session on the queue commands' lane, starts the queue and puts it in place,
// unless the session ended meanwhile.
struct QueueOpening {
    Runtime& runtime;
    std::weak_ptr<AppState> state;
    std::shared_ptr<UploadState> upload;
    QPointer<MainWindow> window;
    SessionTicket session;
    ApiClient client;
    std::filesystem::path path;
    UploadConfig config;
    Settings settings;
    QueueListener listener;
    std::shared_ptr<std::promise<std::shared_ptr<UploadQueue>>> opened;
    std::weak_ptr<ToastTimer> toast;

    void run(std::uint64_t opening) const {
        auto queue = UploadQueue::open_queue(runtime, client, path, listener, config);
        const QueueCounts before = queue->snapshot_queue();
        const std::size_t waiting = before.queued_count + before.uploading_count;
        queue->start_dispatcher();
        queue->set_concurrency(static_cast<unsigned>(
            std::clamp<std::uint64_t>(settings.concurrency, 1, UploadQueue::kMaxConcurrency)));
        queue->set_speed_limit(queue_limit(settings.limit_kbps));
        queue->resume_queue();
        const bool kept = [&] {
            auto s = state.lock();
            return s && s->session.publish_queue(opening, queue);
        }();
        if (!kept) {
            // The session ended while its file was read: nobody uses this queue again.
            queue->pause_queue();
            queue->close();
            opened->set_value(std::move(queue));
            return;
        }
        opened->set_value(queue);
        post_to_context(window, session,
                        [window = window, state = state, upload = upload, queue, waiting, toast = toast] {
                            if (auto s = state.lock())
                                show_opened_queue(*window, s, upload, *queue, waiting, toast.lock());
                        });
    }
};

}  // namespace

void restore_queue(const std::shared_ptr<AppState>& state, const std::shared_ptr<UploadState>& upload,
                   QPointer<MainWindow> window, ApiClient client, const std::string& user,
                   const std::shared_ptr<ToastTimer>& toast) {
    state->session.session_generation.fetch_add(1);
    const SessionTicket session = current_session(session_of(state));
    // Weak: the state holds the queue, which holds this listener.
    std::weak_ptr<AppState> weak_state = state;
    auto notice = std::make_shared<SaveNotice>();
    notice->toast = toast;
    QueueListener listener = [weak_state, upload, window, session, notice](const QueueSnapshot& snapshot) {
        // No view is built for a session that has ended.
        auto s = weak_state.lock();
        if (!s || !session.current()) return;
        refresh_queue_view(s, upload, window, snapshot, session, notice);
    };
    UploadConfig config = state->env().upload;
    config.write_file = state->env().write_file;

    upload->reset_speed_meter();
    state->session.set_events_api(make_events_api(client));
    // A long queue takes a while to read: the window goes on meanwhile, and what needs the queue waits
    // for it off the UI thread.
    auto opened = std::make_shared<std::promise<std::shared_ptr<UploadQueue>>>();
    QueueWorker worker{client, nullptr, user, opened->get_future().share()};
    auto opening = std::make_shared<const QueueOpening>(
        QueueOpening{state->runtime(), weak_state, upload, window, session, client,
                     data_dir() / queue_file_name(user), std::move(config),
                     state->settings.settings_snapshot(), std::move(listener), std::move(opened), toast});
    state->session.open_worker(std::move(worker), [opening](std::uint64_t number) { opening->run(number); });
}

void refresh_queue_view(const std::shared_ptr<AppState>& state, const std::shared_ptr<UploadState>& upload,
                        QPointer<MainWindow> window, const QueueSnapshot& snapshot,
                        const SessionTicket& session, std::shared_ptr<SaveNotice> notice) {
    const auto now = std::chrono::steady_clock::now();
    const double speed = upload->with_speed_meter(
        [&](SpeedMeter& m) { return update_speed_meter(m, now, snapshot.done_bytes); });
    QueueView view = build_queue_view(snapshot, speed, state->settings.current_language());
    // The window is read on the UI thread only, where the post has found it alive.
    post_to_context(window, session,
                    [state, upload, window, view = std::move(view), generation = session.generation(),
                     seq = snapshot.seq, notice]() mutable {
                        apply_queue_view(*window, *state, *upload, std::move(view), generation, seq,
                                         notice.get());
                    });
}

}  // namespace lro
