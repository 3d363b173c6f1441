#include "state/app_state.h"

#include <algorithm>

namespace lro {

AppState::AppState(AppEnv env, Settings settings, Language language)
    : SettingsStore(*env.runtime, env.write_file ? env.write_file : FileWriter(write_file_atomically_status),
                    std::move(settings), language),
      SessionState(*env.runtime),
      env_(std::move(env)) {}

void AppState::on_session_end(SessionReset reset) {
    session_resets_.push_back(std::move(reset));
}

std::optional<QueueWorker> AppState::end_session(SessionEnd how) {
    auto worker = take_queue_worker(how);
    for (const SessionReset& reset : session_resets_) reset(*this);
    return worker;
}

bool AppState::wait_for_background_writes(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool queue_done = wait_for_queue_commands(timeout);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return settings_saver().wait_idle(std::max(left, std::chrono::milliseconds(0))) && queue_done;
}

SessionTicket current_session(const std::shared_ptr<AppState>& state) {
    // Shares the state's life: a ticket never keeps the state alive, and lapses with it.
    std::shared_ptr<const std::atomic<std::uint64_t>> counter(state, &state->session_generation);
    return SessionTicket(counter, counter->load());
}

}  // namespace lro
