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
    std::lock_guard lock(settings_mutex_);
    return settings_;
}

void AppState::update_settings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(settings_mutex_);
    change(settings_);
}

void AppState::save_settings() {
    // Handed over under the lock, so that the copies reach the writer in the order they were made.
    std::lock_guard lock(settings_mutex_);
    settings_saver_->save(settings_);
}

std::shared_ptr<UploadQueue> AppState::current_queue() const {
    std::lock_guard lock(worker_mutex_);
    if (!worker_) return nullptr;
    return worker_->queue;
}

std::optional<ApiClient> AppState::current_client() const {
    std::lock_guard lock(worker_mutex_);
    if (!worker_) return std::nullopt;
    return worker_->client;
}

std::optional<Event> AppState::event_at(int index) const {
    std::lock_guard lock(upload_events_mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= upload_events_.size()) return std::nullopt;
    return upload_events_[static_cast<std::size_t>(index)];
}

std::optional<QueueWorker> AppState::take_queue_worker() {
    std::lock_guard end(session_end_mutex_);
    session_generation.fetch_add(1);
    {
        std::lock_guard lock(events_api_mutex_);
        events_api_.reset();
    }
    std::optional<QueueWorker> taken;
    {
        std::lock_guard lock(worker_mutex_);
        taken.swap(worker_);
    }
    if (taken && taken->queue) {
        taken->queue->pause_queue();
        // Nobody uses this queue again (the next sign-in opens its file anew): its dispatcher ends and
        // running uploads stop at their next check point.
        taken->queue->close();
    }
    return taken;
}

bool AppState::run_in_session(std::uint64_t generation, const std::function<void()>& f) {
    std::lock_guard end(session_end_mutex_);
    if (session_generation.load() != generation) return false;
    f();
    return true;
}

void AppState::install_worker(QueueWorker worker) {
    std::optional<QueueWorker> previous;
    {
        std::lock_guard lock(worker_mutex_);
        previous.swap(worker_);
        worker_ = std::move(worker);
    }
    // The previous worker, if any, is released here, outside the lock.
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

std::vector<Event> AppState::upload_events() const {
    std::lock_guard lock(upload_events_mutex_);
    return upload_events_;
}

void AppState::set_upload_events(std::vector<Event> events) {
    std::lock_guard lock(upload_events_mutex_);
    upload_events_ = std::move(events);
}

std::map<std::string, Org> AppState::orgs_by_slug() const {
    std::lock_guard lock(orgs_mutex_);
    return orgs_by_slug_;
}

std::optional<Org> AppState::org(const std::string& slug) const {
    std::lock_guard lock(orgs_mutex_);
    auto it = orgs_by_slug_.find(slug);
    if (it == orgs_by_slug_.end()) return std::nullopt;
    return it->second;
}

void AppState::set_orgs_by_slug(std::map<std::string, Org> orgs) {
    std::lock_guard lock(orgs_mutex_);
    orgs_by_slug_ = std::move(orgs);
}

std::shared_ptr<EventsApi> AppState::events_api() const {
    std::lock_guard lock(events_api_mutex_);
    return events_api_;
}

void AppState::set_events_api(std::shared_ptr<EventsApi> api) {
    std::shared_ptr<EventsApi> previous;
    std::lock_guard lock(events_api_mutex_);
    previous.swap(events_api_);
    events_api_ = std::move(api);
}

void AppState::reset_speed_meter() {
    std::lock_guard lock(speed_mutex_);
    speed_meter_ = SpeedMeter{};
}

EventsState AppState::events_state() const {
    std::lock_guard lock(events_state_mutex_);
    return events_state_;
}

void AppState::set_events_state(EventsState s) {
    std::lock_guard lock(events_state_mutex_);
    events_state_ = std::move(s);
}

std::uint64_t AppState::item_id_of_row(std::int32_t row_id) const {
    std::lock_guard lock(row_ids_mutex_);
    auto it = row_ids_.find(row_id);
    if (it != row_ids_.end()) return it->second;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(row_id));
}

void AppState::set_row_ids(std::map<std::int32_t, std::uint64_t> ids) {
    std::lock_guard lock(row_ids_mutex_);
    row_ids_ = std::move(ids);
}

}  // namespace lro
