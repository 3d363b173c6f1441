#include "event_state.h"

namespace lro::test {

void EventState::set_events(nlohmann::json events) {
    std::lock_guard lock(mu_);
    events_ = std::move(events);
}

nlohmann::json EventState::events() const {
    std::lock_guard lock(mu_);
    return events_;
}

void EventState::set_known_files(const std::string& slug, const std::vector<KnownFile>& files) {
    std::lock_guard lock(mu_);
    known_[slug] = std::set<KnownFile>(files.begin(), files.end());
}

void EventState::add_known_file(const std::string& slug, KnownFile file) {
    std::lock_guard lock(mu_);
    known_[slug].insert(std::move(file));
}

bool EventState::is_known(const std::string& slug, const KnownFile& file) const {
    std::lock_guard lock(mu_);
    const auto it = known_.find(slug);
    return it != known_.end() && it->second.count(file) > 0;
}

}  // namespace lro::test
