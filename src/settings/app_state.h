#pragma once
// The state shared by the window's handlers, the timers and the background tasks. A field that a worker
// thread reads has a lock of its own (or is atomic); the tabs' view data is read and written on the UI
// thread only and has none. Handlers copy what they need and never touch the window while holding a lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "api/api_client.h"
#include "api/records.h"
#include "events/event_records.h"
#include "events/events_api.h"
#include "queue/upload_queue.h"
#include "runtime/runtime.h"
#include "settings/serial_lane.h"
#include "settings/settings.h"
#include "settings/settings_saver.h"
#include "text/language.h"
#include "window/session_ticket.h"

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
    // Writes settings.json and the queue files, in place of upload.write_file (tests stall it).
    FileWriter write_file = write_file_atomically_status;
};

// The signed-in session: the client and the user's upload queue.
struct QueueWorker {
    ApiClient client;
    std::shared_ptr<UploadQueue> queue;
    std::string user;
};

// How a session ends, for the adds of files still under way in it.
enum class SessionEnd {
    signed_out,  // the user signed out, or the program ends: they append nothing
    lost,        // the service refused the sign-in: they still land in the user's queue file
    replaced,    // a sign-in starts: they are kept unless another user's session opens
};

class AppState {
  public:
    AppState(AppEnv env, Settings settings, Language language);

    const AppEnv& env() const { return env_; }
    Runtime& runtime() const { return *env_.runtime; }

    Language current_language() const;
    void set_language(Language lang);
    Settings settings_snapshot() const;
    // Changes the settings in place.
    void update_settings(const std::function<void(Settings&)>& change);
    // Hands a copy of the settings to the background writer of settings.json and returns at once;
    // saves land in the order asked for.
    void save_settings();
    SettingsSaver& settings_saver() { return *settings_saver_; }

    std::shared_ptr<UploadQueue> current_queue() const;
    std::optional<ApiClient> current_client() const;
    // Ends the session: generation + 1, events API dropped, worker taken out and its queue paused.
    // Waits for a run_add that is under way.
    std::optional<QueueWorker> take_queue_worker(SessionEnd how);
    // What a feature empties when a session ends, registered once at wiring. Run on the UI thread.
    using SessionReset = std::function<void(AppState&)>;
    void on_session_end(SessionReset reset);
    // Sign-out and a lost sign-in: ends the session (take_queue_worker), then each feature resets its
    // own signed-in state, in the order registered. Returns the session's worker. UI thread only.
    std::optional<QueueWorker> end_session(SessionEnd how);
    // Runs f, the append of an add started in the session of that generation, unless the adds of that
    // session were dropped (its user signed out, or another user's session opened since); no session
    // ends while f runs. False, without running f, when they were dropped.
    bool run_add(std::uint64_t generation, const std::function<void()>& f);
    // Installs a session (restore_queue), replacing any worker still held. The session of another user
    // than the last one drops the adds still under way in earlier sessions.
    void install_worker(QueueWorker worker);
    // The sign-out request still on its way, if any (ready once it has ended). The service may end
    // every session of the user when it arrives, so a sign-in waits for it first.
    void set_pending_logout(std::shared_future<void> done);
    std::shared_future<void> pending_logout() const;
    // Runs a command on the current queue off the UI thread (queue commands save the queue file), in
    // the order asked for; nothing when nobody is signed in.
    void run_queue_command(std::function<void(UploadQueue&)> command);
    // Waits until the settings saves and queue commands asked for so far have ended (at shutdown, and
    // for tests); false when the time-out passed first.
    bool wait_for_background_writes(std::chrono::milliseconds timeout);

    std::map<std::string, Org> orgs_by_slug() const;
    std::optional<Org> org(const std::string& slug) const;
    void set_orgs_by_slug(std::map<std::string, Org> orgs);

    // The event-management operations of the current sign-in; none before the first sign-in.
    std::shared_ptr<EventsApi> events_api() const;
    void set_events_api(std::shared_ptr<EventsApi> api);

    // The organisations in which the user may create events, in the order the event form offers them.
    std::vector<Org> managed_orgs() const;
    void set_managed_orgs(std::vector<Org> orgs);

    // Set when the keychain could not keep a sign-in because no keychain service exists.
    std::atomic<bool> keychain_unavailable{false};

    std::atomic<std::uint64_t> session_generation{0};
    std::atomic<std::uint64_t> view_generation{0};

  private:
    const AppEnv env_;
    const std::unique_ptr<SettingsSaver> settings_saver_;
    const std::unique_ptr<SerialLane> queue_lane_;
    // UI thread only: the writer of settings.json gets copies.
    Settings settings_;
    // Locked: the queue's listener builds its view, in the language shown, on a worker thread.
    mutable std::mutex language_mutex_;
    Language language_;
    // UI thread only.
    std::map<std::string, Org> orgs_by_slug_;
    // UI thread only, as is the worker below.
    std::shared_ptr<EventsApi> events_api_;
    // UI thread only.
    std::vector<Org> managed_orgs_;
    // Held while a session ends or opens and while run_add runs (an add's append, on a worker thread):
    // a session never ends half-way through.
    std::mutex session_end_mutex_;
    // Under session_end_mutex_: adds started in a session before this generation append nothing.
    std::uint64_t adds_kept_from_ = 0;
    // Under session_end_mutex_: the user of the last session installed.
    std::string last_user_;
    std::optional<QueueWorker> worker_;
    mutable std::mutex logout_mutex_;
    std::shared_future<void> pending_logout_;  // under logout_mutex_
    // UI thread only, as are the resets registered at wiring and run by end_session.
    std::vector<SessionReset> session_resets_;
};

// The ticket of the session that is on now: work started with it is dropped once that session ends.
SessionTicket current_session(const std::shared_ptr<AppState>& state);

}  // namespace lro
