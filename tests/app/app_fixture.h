#pragma once
// A running application core without a screen: the main window objects with every handler installed,
// the state on a real runtime, the fake service, a keychain (the real Secret Service when the test
// session has one, else in memory) and a data directory of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings_commands.h"
#include "app/wiring.h"
#include "fake_service.h"
#include "memory_keychain.h"
#include "qt_wait.h"
#include "session/keychain.h"
#include "session/session.h"
#include "stalled_disk.h"
#include "state/app_state.h"
#include "upload/file_drops.h"
#include "window/main_window.h"
#include "window/queue_row_model.h"
#include "window/toast.h"

namespace lro::test {

namespace fs = std::filesystem;

// Open panels that answer what the test put in them.
class ScriptedChooser : public FileChooser {
  public:
    std::optional<std::vector<fs::path>> files;
    std::optional<std::vector<fs::path>> folders;
    std::string last_filter_name;
    std::vector<std::string> last_extensions;

    std::optional<std::vector<fs::path>> choose_files(const std::string& filter_name,
                                                      const std::vector<std::string>& extensions) override {
        last_filter_name = filter_name;
        last_extensions = extensions;
        return files;
    }
    std::optional<std::vector<fs::path>> choose_folders() override { return folders; }

    std::optional<fs::path> save_path;
    std::string last_proposed_name;
    std::optional<fs::path> choose_save_path(const std::string& proposed_name, const std::string&) override {
        last_proposed_name = proposed_name;
        return save_path;
    }
};

inline bool secret_service_available() {
    const char* v = std::getenv("LRO_TEST_SECRET_SERVICE");
    return v && std::string(v) == "1";
}

class AppHarness {
  public:
    explicit AppHarness(std::shared_ptr<KeychainStore> keychain = nullptr, Language lang = kEnglish)
        : runtime_(4) {
        data_dir_ = fs::temp_directory_path() /
                    ("lro-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::remove_all(data_dir_);
        fs::create_directories(data_dir_);
        ::setenv("LRO_UPLOADER_DATA_DIR", data_dir_.c_str(), 1);
        if (!keychain) {
            keychain = secret_service_available() ? make_system_keychain()
                                                  : std::static_pointer_cast<KeychainStore>(memory_);
        }
        keychain_ = keychain;
        start(lang, read_settings());
    }

    ~AppHarness() {
        stop();
        // Uploads that a closed queue is still finishing may touch the folder until the runtime ends.
        runtime_.shutdown();
        std::error_code ec;
        fs::remove_all(data_dir_, ec);
    }

    // Starts the application core as start-up does, with these settings.
    void start(Language lang, const Settings& settings) {
        AppEnv env;
        env.runtime = &runtime_;
        env.keychain = keychain_;
        env.chooser = chooser;
        env.upload.retry_base_ms = 20;
        env.write_file = disk.writer();
        state = std::make_shared<AppState>(std::move(env), settings, lang);
        upload = std::make_shared<UploadState>();
        toast = std::make_shared<ToastTimer>();
        window = std::make_unique<MainWindow>(nullptr);
        window->set_queue_rows(new QueueRowModel(window.get()));
        apply_translations(*window, state, upload, lang);
        window->set_login_username(settings.username ? QString::fromStdString(*settings.username)
                                                     : QString());
        events = install_callbacks(*window, state, upload, toast);
    }

    // Shuts the core down as the end of the program does (the runtime keeps running for a restart).
    void stop() {
        if (!state) return;
        state->wait_for_background_writes(std::chrono::seconds(30));
        state->session.take_queue_worker(SessionEnd::signed_out);
        window.reset();
        events.reset();
        toast.reset();
        state.reset();
        upload.reset();
    }

    void restart_with_restore() {
        stop();
        const Settings settings = read_settings();
        start(choose_language(settings.lang, std::nullopt), settings);
        restore_session(settings, *window, state, upload, toast);
    }

    void sign_in(const std::string& server, const std::string& user, const std::string& password) {
        window->set_login_server(QString::fromStdString(server));
        window->set_login_username(QString::fromStdString(user));
        window->set_login_password(QString::fromStdString(password));
        window->sign_in();
    }

    // Signed in, and the queue file read.
    bool wait_signed_in() {
        return qt_wait_until([&] {
            return window->screen() == "app" && !window->signing_in() && state->session.current_queue();
        });
    }

    // Waits until the settings saves and queue commands asked for so far have reached their files.
    bool settle() { return state->wait_for_background_writes(std::chrono::seconds(30)); }

    QueueRowModel* rows() const { return qobject_cast<QueueRowModel*>(window->queue_rows()); }
    const fs::path& data_dir() const { return data_dir_; }
    KeychainStore& keychain() { return *keychain_; }
    Runtime& runtime() { return runtime_; }

    // Where the settings and queue files are written; a test may stall it.
    StalledDisk disk;
    std::shared_ptr<MemoryKeychain> memory_ = std::make_shared<MemoryKeychain>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::shared_ptr<AppState> state;
    std::shared_ptr<UploadState> upload;
    // The events tab's context, as the wiring made it.
    std::shared_ptr<EventsContext> events;
    std::shared_ptr<ToastTimer> toast;
    std::unique_ptr<MainWindow> window;

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    Runtime runtime_;
    fs::path data_dir_;
    std::shared_ptr<KeychainStore> keychain_;
};

// The account most tests sign in with: "ana", a member owning the active organisation "club" (Run
// Club), which has one event open for uploads, "spring-run" (Spring Run).
inline void add_club_account(FakeService& service, const std::string& password = "pw",
                             nlohmann::json plan = {{"unlimited", true}}) {
    service.add_user("ana", password, {{"id", "u1"}, {"username", "ana"}, {"role", "member"}},
                     nlohmann::json::array({{{"slug", "club"},
                                             {"name", "Run Club"},
                                             {"role", "owner"},
                                             {"status", "active"},
                                             {"can_upload", true},
                                             {"plan", std::move(plan)}}}));
    service.set_events(nlohmann::json::array({{{"slug", "spring-run"},
                                               {"name", "Spring Run"},
                                               {"org", "club"},
                                               {"org_name", "Run Club"},
                                               {"visibility", "public"},
                                               {"photo_count", 0},
                                               {"processed_count", 0},
                                               {"can_upload", true}}}));
}

inline std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& file, std::size_t size, char fill = 'x') {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(size, fill);
}

}  // namespace lro::test
