/*
 * Joins the settings and the signed-in session into one state built from a shared environment.
 * Ending a session first takes its worker out, then runs the registered resets in order, so each
 * reset already finds no worker in place. Waiting for background writes spends one time-out across
 * the queue and the settings.
 */
#include "state/app_state.h"

#include <algorithm>

namespace lro {

AppState::AppState(AppEnv env, Settings initial, Language language)
    : settings(*env.runtime, env.write_file ? env.write_file : FileWriter(write_file_atomically_status),
               std::move(initial), language),
      session(*env.runtime),
      env_(std::move(env)) {}

void AppState::on_session_end(SessionReset reset) {
    session_resets_.push_back(std::move(reset));
}

std::optional<QueueWorker> AppState::end_session(SessionEnd how) {
    auto worker = session.take_queue_worker(how);
    for (const SessionReset& reset : session_resets_) reset(*this);
    return worker;
}

bool AppState::wait_for_background_writes(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool queue_done = session.wait_for_queue_commands(timeout);
    // With 500 ms given and 200 ms spent on the queue, the settings saves get about 300 ms.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The settings are waited for even when the queue timed out.
    return settings.settings_saver().wait_idle(std::max(left, std::chrono::milliseconds(0))) && queue_done;
}

std::shared_ptr<SettingsStore> settings_of(const std::shared_ptr<AppState>& state) {
    return std::shared_ptr<SettingsStore>(state, &state->settings);
}

std::shared_ptr<SessionState> session_of(const std::shared_ptr<AppState>& state) {
    return std::shared_ptr<SessionState>(state, &state->session);
}

}  // namespace lro
