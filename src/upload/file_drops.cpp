/*
 * Turns photos picked in a native panel or dropped on the window into items of the upload queue.
 * Both ways end in add_paths: a panel's choice goes there at once, while dropped paths gather in
 * pending_drops_ until a timer hands them over together. add_paths reads the chosen event, the
 * language and the session generation on the UI thread, then waits for the queue and appends in a
 * background task. The adding flag stays up from just before that task starts until its result
 * callback runs, and other code waits on that flag before using the toast.
 */
#include "upload/file_drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "text/qt_text.h"
#include "threading/background.h"
#include "upload/add_files.h"
#include "window/main_window.h"

namespace lro {

namespace {

// Written without the dot, which choose_files adds. This list filters only the files panel:
// folders and dropped paths go to add_paths without it.
const std::vector<std::string> kPhotoExtensions = {"jpg", "jpeg", "png", "webp"};

// Gives one path per name, in the same order. encodeName turns Qt's UTF-16 text into the bytes
// used for file names.
std::vector<std::filesystem::path> to_paths(const QStringList& names) {
    std::vector<std::filesystem::path> paths;
    for (const QString& n : names) {
        const QByteArray bytes = QFile::encodeName(n);
        paths.emplace_back(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    return paths;
}

class NativeFileChooser : public FileChooser {
  public:
    std::optional<std::vector<std::filesystem::path>> choose_files(
        const std::string& filter_name, const std::vector<std::string>& exts) override {
        QString patterns;
        // Qt expects the patterns in parentheses with spaces between them, so jpg and png under
        // the name X become "X (*.jpg *.png)".
        for (const auto& e : exts) patterns += (patterns.isEmpty() ? "*." : " *.") + qs(e);
        const QString filter = qs(filter_name) + " (" + patterns + ")";
        const QStringList files = QFileDialog::getOpenFileNames(nullptr, QString(), QString(), filter);
        // Qt reports a cancelled panel as an empty list; nullopt lets add_chosen stop there.
        if (files.isEmpty()) return std::nullopt;
        return to_paths(files);
    }

    std::optional<std::vector<std::filesystem::path>> choose_folders() override {
        // The platform's folder panel chooses one folder at a time.
        const QString folder = QFileDialog::getExistingDirectory(nullptr);
        if (folder.isEmpty()) return std::nullopt;
        return to_paths({folder});
    }

    std::optional<std::filesystem::path> choose_save_path(const std::string& proposed_name,
                                                          const std::string& extension) override {
        const QString filter = qs(extension) + " (*." + qs(extension) + ")";
        const QString path = QFileDialog::getSaveFileName(nullptr, QString(), qs(proposed_name), filter);
        if (path.isEmpty()) return std::nullopt;
        // One name in gives exactly one path out, so front() has an element to return.
        return to_paths({path}).front();
    }
};

}  // namespace

std::shared_ptr<FileChooser> make_native_file_chooser() {
    return std::make_shared<NativeFileChooser>();
}

namespace {

// Runs an open panel and adds what the user chose. The panel is modal: the window may be gone after it.
void add_chosen(
    MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
    const std::shared_ptr<ToastTimer>& toast,
    const std::function<std::optional<std::vector<std::filesystem::path>>(FileChooser&)>& choose) {
    auto chooser = state->env().chooser;
    if (!chooser) return;
    // The panel runs its own event loop, in which the window can be destroyed. A reference cannot
    // show that, but the QPointer turns null.
    QPointer<MainWindow> weak_window(&window);
    auto paths = choose(*chooser);
    if (!paths || !weak_window) return;
    add_paths(*weak_window, state, upload, toast, std::move(*paths));
}

}  // namespace

void open_files_dialog(MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
                       const std::shared_ptr<ToastTimer>& toast) {
    const std::string filter_name(tr(state->settings.current_language(), TextKey::photos));
    // The lambda captures filter_name by reference, which holds because add_chosen calls it before
    // returning and does not store it.
    add_chosen(window, state, upload, toast,
               [&](FileChooser& chooser) { return chooser.choose_files(filter_name, kPhotoExtensions); });
}

void open_folder_dialog(MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
                        const std::shared_ptr<ToastTimer>& toast) {
    add_chosen(window, state, upload, toast, [](FileChooser& chooser) { return chooser.choose_folders(); });
}

void add_paths(MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
               const std::shared_ptr<ToastTimer>& toast, std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return;
    const Language lang = state->settings.current_language();
    // The event is read once, here, and its slug is copied into the task, so choosing another
    // event later does not redirect these files.
    const auto event = upload.event_at(window.upload_event_index());
    // The session's queue, which may still be opening: the add waits for it, off the UI thread.
    auto opened = state->session.opened_queue();
    // valid() tells only that there is an opening to wait for, not that the queue is ready; the
    // waiting is done in the task.
    if (!event || !opened.valid()) {
        show_toast(toast, window, std::string(tr(lang, TextKey::pick_event)));
        return;
    }
    // Raised after the early returns above, because only the task's result callback lowers it
    // again.
    window.set_adding_files(true);
    std::weak_ptr<ToastTimer> weak_toast = toast;
    // Taken at the moment of the user's action. restore_queue raises this number for each session
    // it installs, so the value ties the add to the session it was asked for in.
    const std::uint64_t generation = state->session.session_generation.load();
    // The add belongs to the user: a lost sign-in does not drop it, a sign-out does.
    InSession in_session = [session = session_of(state), generation](const std::function<void()>& append) {
        return session->run_add(generation, append);
    };
    // Belongs to no session: the adding flag drops whenever the task ends, and a task dropped before it
    // appended reports itself so.
    run_in_background<AddResult>(
        state->runtime(), &window, SessionTicket(),
        [slug = event->slug, paths = std::move(paths), opened, in_session] {
            // This can block while a long queue file is read, so it must stay in the background
            // task.
            const auto queue = wait_opened(opened);
            // Without a queue the add counts as dropped: the flag is still lowered, but no toast
            // appears.
            if (!queue) return AddResult{.dropped = true};
            return add_files_task(slug, paths, *queue, in_session);
        },
        [w = &window, weak_toast, lang](std::optional<AddResult> result) {
            // The flag drops first and the toast follows in the same call. show_save_notice waits
            // for the flag's change plus one zero timer before it adds its text, so a toast shown
            // later than this would replace that notice.
            w->set_adding_files(false);
            if (!result || result->dropped) return;
            if (auto t = weak_toast.lock()) show_toast(t, *w, add_result_message(*result, lang));
        });
}

DropHandler::DropHandler(QPointer<MainWindow> window, std::shared_ptr<AppState> state,
                         std::shared_ptr<UploadState> upload, std::shared_ptr<ToastTimer> toast,
                         QObject* parent)
    : QObject(parent),
      window_(std::move(window)),
      state_(std::move(state)),
      upload_(std::move(upload)),
      toast_(std::move(toast)) {
    // Starting a running timer begins its interval again: drops at 0, 50 and 100 ms lead to one
    // flush at about 220 ms.
    drop_timer_.setSingleShot(true);
    drop_timer_.setInterval(kDropBatchMs);
    connect(&drop_timer_, &QTimer::timeout, this, [this] { flush_drops(); });
}

// Returning true keeps Qt from delivering the event to the watched object, so only events handled
// in full may do so.
bool DropHandler::eventFilter(QObject* watched, QEvent* event) {
    if (on_window_event(event)) return true;
    return QObject::eventFilter(watched, event);
}

bool DropHandler::on_window_event(QEvent* event) {
    MainWindow* w = window_.data();
    if (!w || w->screen() != QLatin1String("app")) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. The enter
            // event must be accepted, or Qt does not go on to offer the drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false;
            w->set_drop_hover(true);
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::DragLeave:
            w->set_drop_hover(false);
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Qt sends no DragLeave after a drop, so the hover mark is cleared here, before any of
            // the returns below.
            w->set_drop_hover(false);
            if (!drop->mimeData()) return false;
            bool any = false;
            for (const QUrl& url : drop->mimeData()->urls()) {
                // hasUrls is also true for web links, so local files are sorted out only here. A
                // drop of one file and one link adds just the file.
                if (!url.isLocalFile()) continue;
                const QByteArray bytes = QFile::encodeName(url.toLocalFile());
                pending_drops_.emplace_back(
                    std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
                any = true;
            }
            // With nothing local the drop is left unaccepted and the timer untouched, so a batch
            // already waiting keeps its own time.
            if (!any) return false;
            drop->acceptProposedAction();
            drop_timer_.start();  // a burst of drops is handed over once, after its last path
            return true;
        }
        default:
            return false;
    }
}

// The swap empties the batch before add_paths runs, so later drops start a new one. The event is
// the one chosen at this moment, not at the drop; if the window is gone, the paths are discarded.
void DropHandler::flush_drops() {
    std::vector<std::filesystem::path> paths;
    paths.swap(pending_drops_);
    if (MainWindow* w = window_.data()) add_paths(*w, state_, *upload_, toast_, std::move(paths));
}

}  // namespace lro
