#include "settings/app_state.h"

#include <algorithm>

namespace lro {

AppState::AppState(AppEnv env, Settings settings, Language language)
    : env_(std::move(env)),
      settings_saver_(std::make_unique<SettingsSaver>(*env_.runtime, env_.write_file)),
      queue_lane_(std::make_unique<SerialLane>(*env_.runtime)),
      settings_(std::move(settings)),
      language_(language) {}

Language AppState::current_language() const {
    std::lock_guard lock(language_mutex_);
    return language_;
}

void AppState::set_language(Language lang) {
    std::lock_guard lock(language_mutex_);
    language_ = lang;
}

Settings AppState::settings_snapshot() const {
    return settings_;
}

void AppState::update_settings(const std::function<void(Settings&)>& change) {
    change(settings_);
}

void AppState::save_settings() {
    // The copies reach the writer in the order they were made: they are all made on the UI thread.
    settings_saver_->save(settings_);
}

std::shared_ptr<UploadQueue> AppState::current_queue() const {
    if (!worker_) return nullptr;
    return worker_->queue;
}

std::optional<ApiClient> AppState::current_client() const {
    if (!worker_) return std::nullopt;
    return worker_->client;
}

std::optional<QueueWorker> AppState::take_queue_worker(SessionEnd how) {
    std::lock_guard end(session_end_mutex_);
    session_generation.fetch_add(1);
    if (how == SessionEnd::signed_out) adds_kept_from_ = session_generation.load();
    events_api_.reset();
    std::optional<QueueWorker> taken;
    taken.swap(worker_);
    if (taken && taken->queue) {
        taken->queue->pause_queue();
        // Nobody uses this queue again (the next sign-in opens its file anew): its dispatcher ends and
        // running uploads stop at their next check point.
        taken->queue->close();
    }
    return taken;
}

void AppState::on_session_end(SessionReset reset) {
    session_resets_.push_back(std::move(reset));
}

std::optional<QueueWorker> AppState::end_session(SessionEnd how) {
    auto worker = take_queue_worker(how);
    for (const SessionReset& reset : session_resets_) reset(*this);
    return worker;
}

bool AppState::run_add(std::uint64_t generation, const std::function<void()>& f) {
    std::lock_guard end(session_end_mutex_);
    if (generation < adds_kept_from_) return false;
    f();
    return true;
}

void AppState::install_worker(QueueWorker worker) {
    std::optional<QueueWorker> previous;
    {
        std::lock_guard end(session_end_mutex_);
        // Another user's session drops the adds still under way for the user before.
        if (worker.user != last_user_) adds_kept_from_ = session_generation.load();
        last_user_ = worker.user;
        previous.swap(worker_);
        worker_ = std::move(worker);
    }
    // The previous worker, if any, is released here, after the new one is in place.
}

void AppState::set_pending_logout(std::shared_future<void> done) {
    std::lock_guard lock(logout_mutex_);
    pending_logout_ = std::move(done);
}

std::shared_future<void> AppState::pending_logout() const {
    std::lock_guard lock(logout_mutex_);
    return pending_logout_;
}

void AppState::run_queue_command(std::function<void(UploadQueue&)> command) {
    auto queue = current_queue();
    if (!queue) return;
    queue_lane_->post([queue = std::move(queue), command = std::move(command)] { command(*queue); });
}

bool AppState::wait_for_background_writes(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool queue_done = queue_lane_->wait_idle(timeout);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return settings_saver_->wait_idle(std::max(left, std::chrono::milliseconds(0))) && queue_done;
}

std::map<std::string, Org> AppState::orgs_by_slug() const {
    return orgs_by_slug_;
}

std::optional<Org> AppState::org(const std::string& slug) const {
    auto it = orgs_by_slug_.find(slug);
    if (it == orgs_by_slug_.end()) return std::nullopt;
    return it->second;
}

void AppState::set_orgs_by_slug(std::map<std::string, Org> orgs) {
    orgs_by_slug_ = std::move(orgs);
}

std::shared_ptr<EventsApi> AppState::events_api() const {
    return events_api_;
}

void AppState::set_events_api(std::shared_ptr<EventsApi> api) {
    events_api_ = std::move(api);
}

std::vector<Org> AppState::managed_orgs() const {
    return managed_orgs_;
}

void AppState::set_managed_orgs(std::vector<Org> orgs) {
    managed_orgs_ = std::move(orgs);
}

SessionTicket current_session(const std::shared_ptr<AppState>& state) {
    // Shares the state's life: a ticket never keeps the state alive, and lapses with it.
    std::shared_ptr<const std::atomic<std::uint64_t>> counter(state, &state->session_generation);
    return SessionTicket(counter, counter->load());
}

}  // namespace lro
