#pragma once
// Photos chosen in the open panels or dropped on the window reach the queue through add_paths.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "state/app_state.h"
#include "upload/upload_state.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

// The native open panels.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // Several files with one filter (its name and extensions); none when the user cancels.
    virtual std::optional<std::vector<std::filesystem::path>> choose_files(
        const std::string& filter_name, const std::vector<std::string>& extensions) = 0;
    // Folders; none when the user cancels.
    virtual std::optional<std::vector<std::filesystem::path>> choose_folders() = 0;
    // Where to save a new file, offered under the proposed name with one extension; none when the user
    // cancels.
    virtual std::optional<std::filesystem::path> choose_save_path(const std::string& proposed_name,
                                                                  const std::string& extension) = 0;
};

// The platform's panels, run modally on the UI thread.
std::shared_ptr<FileChooser> make_native_file_chooser();

void open_files_dialog(MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
                       const std::shared_ptr<ToastTimer>& toast);
void open_folder_dialog(MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
                        const std::shared_ptr<ToastTimer>& toast);
// Adds the paths for the event chosen in the upload tab's picker, in the background.
void add_paths(MainWindow& window, const std::shared_ptr<AppState>& state, const UploadState& upload,
               const std::shared_ptr<ToastTimer>& toast, std::vector<std::filesystem::path> paths);

// The window's drag-and-drop hook: follows drags over the window on the signed-in page and hands the
// dropped paths over as one batch, 120 ms after the last one.
class DropHandler : public QObject {
    Q_OBJECT
  public:
    DropHandler(QPointer<MainWindow> window, std::shared_ptr<AppState> state,
                std::shared_ptr<UploadState> upload, std::shared_ptr<ToastTimer> toast,
                QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Handles one window event; false lets the window handle it as usual.
    bool on_window_event(QEvent* event);
    static constexpr int kDropBatchMs = 120;

  private:
    void flush_drops();

    QPointer<MainWindow> window_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<UploadState> upload_;
    std::shared_ptr<ToastTimer> toast_;
    std::vector<std::filesystem::path> pending_drops_;
    QTimer drop_timer_;
};

}  // namespace lro
