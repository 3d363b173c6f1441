#pragma once
// The state shared by the window's handlers, the timers and the background tasks: what the application
// runs on, the settings store and the signed-in session. A handler is given the part it uses; the whole
// only when it needs several parts, what the application runs on, or the end of a session. Handlers copy
// what they need and never touch the window while holding a lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "lro/api/http_client.h"
#include "lro/events/event_records.h"
#include "lro/runtime/runtime.h"
#include "lro/upload/item.h"
#include "lro/upload/upload_config.h"
#include "lro/util/atomic_file.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "state/session_state.h"
#include "text/language.h"

namespace lro {

class KeychainStore;
class FileChooser;

// What the application runs on: fixed for the whole run, shared by every handler.
struct AppEnv {
    Runtime* runtime = nullptr;               // the "lro-net" runtime; outlives the state's users
    std::shared_ptr<KeychainStore> keychain;  // the system keychain (a fake in some tests)
    std::shared_ptr<FileChooser> chooser;     // the native open panels (a fake in tests)
    HttpOptions http;                         // client settings (tests pass their CA)
    UploadConfig upload;                      // upload settings (tests shorten the back-off)
    // Writes settings.json and the queue files, in place of upload.write_file (tests stall it); unset,
    // each is written the usual way.
    FileWriter write_file{};
};

class AppState {
  public:
    AppState(AppEnv env, Settings initial, Language language);

    // The settings the application runs with, and the language shown.
    SettingsStore settings;
    // The signed-in session.
    SessionState session;

    const AppEnv& env() const { return env_; }
    Runtime& runtime() const { return *env_.runtime; }

    // What a feature empties when a session ends, registered once at wiring. Run on the UI thread.
    using SessionReset = std::function<void(AppState&)>;
    void on_session_end(SessionReset reset);
    // Sign-out and a lost sign-in: ends the session (take_queue_worker), then each feature resets its
    // own signed-in state, in the order registered. Returns the session's worker. UI thread only.
    std::optional<QueueWorker> end_session(SessionEnd how);
    // Waits until the settings saves and queue commands asked for so far have ended (at shutdown, and
    // for tests); false when the time-out passed first.
    bool wait_for_background_writes(std::chrono::milliseconds timeout);

    // Set when the keychain could not keep a sign-in because no keychain service exists.
    std::atomic<bool> keychain_unavailable{false};

  private:
    const AppEnv env_;
    // UI thread only, as are the resets registered at wiring and run by end_session.
    std::vector<SessionReset> session_resets_;
};

// A part of the state that shares the whole's life: it keeps the state alive, and a weak handle to it
// lapses with the state.
std::shared_ptr<SettingsStore> settings_of(const std::shared_ptr<AppState>& state);
std::shared_ptr<SessionState> session_of(const std::shared_ptr<AppState>& state);

}  // namespace lro
