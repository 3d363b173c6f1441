/*
 * Keeps the fake service's data in memory as JSON values and maps, looked up by slug or key. One
 * mutex guards all of it: each EventState method holds it for its whole body and returns copies,
 * so one thread can change the data while another reads it. The mutex is not recursive, so the
 * methods never call one another. Events, known files, organisations and photos are stored apart,
 * so removing an event leaves its photos and known files in place.
 */
#include "event_state.h"

namespace lro::test {

using nlohmann::json;

json event_json(const std::string& slug, const std::string& name, const std::string& org) {
    return {{"slug", slug},
            {"name", name},
            {"org", org},
            {"org_name", "Riverside Runners"},
            {"visibility", "public"},
            {"photo_count", 0},
            {"processed_count", 0},
            {"can_upload", true},
            {"can_manage", true},
            {"can_delete", true}};
}

json photo_json(const std::string& id, const std::string& status, std::vector<std::string> bibs) {
    return {{"id", id},          {"status", status},    {"filename", id + ".jpg"}, {"bibs", std::move(bibs)},
            {"is_cover", false}, {"ocr_scanned", true}, {"thumb_url", nullptr}};
}

void EventState::set_events(json events) {
    std::lock_guard lock(mu_);
    events_ = std::move(events);
}

json EventState::events() const {
    std::lock_guard lock(mu_);
    return events_;
}

std::optional<json> EventState::event(const std::string& slug) const {
    std::lock_guard lock(mu_);
    for (const json& e : events_) {
        // value() throws on anything but an object, so the type is tested first. An event without
        // a slug reads as "" and matches only an empty slug.
        if (e.is_object() && e.value("slug", std::string()) == slug) return e;
    }
    return std::nullopt;
}

void EventState::add_event(json event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
}

// The callback runs with the lock held, so it must not call back into the same EventState, which
// would deadlock. Only the first event with the slug is changed.
bool EventState::change_event(const std::string& slug, const std::function<void(json&)>& change) {
    std::lock_guard lock(mu_);
    for (json& e : events_) {
        if (e.is_object() && e.value("slug", std::string()) == slug) {
            change(e);
            return true;
        }
    }
    return false;
}

bool EventState::remove_event(const std::string& slug) {
    std::lock_guard lock(mu_);
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->is_object() && it->value("slug", std::string()) == slug) {
            // Erasing invalidates the iterator, so the loop has to end here; a second event with
            // the same slug would stay.
            events_.erase(it);
            return true;
        }
    }
    return false;
}

void EventState::set_known_files(const std::string& slug, const std::vector<KnownFile>& files) {
    std::lock_guard lock(mu_);
    // Replaces the earlier set, and duplicates in the list collapse into one entry.
    known_[slug] = std::set<KnownFile>(files.begin(), files.end());
}

void EventState::add_known_file(const std::string& slug, KnownFile file) {
    std::lock_guard lock(mu_);
    known_[slug].insert(std::move(file));
}

bool EventState::is_known(const std::string& slug, const KnownFile& file) const {
    std::lock_guard lock(mu_);
    const auto it = known_.find(slug);
    // Name and size must both match: a known ("a.jpg", 10) does not make ("a.jpg", 11) known.
    return it != known_.end() && it->second.count(file) > 0;
}

void EventState::set_org(const std::string& slug, json info) {
    std::lock_guard lock(mu_);
    orgs_[slug] = std::move(info);
}

std::optional<json> EventState::org(const std::string& slug) const {
    std::lock_guard lock(mu_);
    const auto it = orgs_.find(slug);
    if (it == orgs_.end()) return std::nullopt;
    return it->second;
}

void EventState::set_qr_bytes(std::string bytes) {
    std::lock_guard lock(mu_);
    qr_bytes_ = std::move(bytes);
}

std::string EventState::qr_bytes() const {
    std::lock_guard lock(mu_);
    return qr_bytes_;
}

void EventState::set_photos(const std::string& slug, json photos) {
    std::lock_guard lock(mu_);
    photos_[slug] = std::move(photos);
}

json EventState::photos(const std::string& slug) const {
    std::lock_guard lock(mu_);
    const auto it = photos_.find(slug);
    // An event with no photos set answers an empty array, not null, and no entry is created for
    // it.
    return it == photos_.end() ? json::array() : it->second;
}

std::uint64_t EventState::remove_photos(const std::string& slug, const std::set<std::string>& ids) {
    std::lock_guard lock(mu_);
    auto it = photos_.find(slug);
    if (it == photos_.end()) return 0;
    json kept = json::array();
    std::uint64_t removed = 0;
    for (json& p : it->second) {
        if (ids.count(p.value("id", std::string())) > 0) {
            ++removed;
        } else {
            // Kept photos are moved out in their old order, so the stored array is unusable until
            // kept replaces it below. With photos a, b, c and ids {b, x}, a and c remain and the
            // result is 1.
            kept.push_back(std::move(p));
        }
    }
    it->second = std::move(kept);
    return removed;
}

void EventState::set_image(const std::string& key, std::string bytes) {
    std::lock_guard lock(mu_);
    images_[key] = std::move(bytes);
}

std::optional<std::string> EventState::image(const std::string& key) const {
    std::lock_guard lock(mu_);
    const auto it = images_.find(key);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

std::string EventState::next_code(const std::string& prefix) {
    std::lock_guard lock(mu_);
    // All prefixes share one counter: "A-" then "B-" on a new state gives "A-1" and "B-2".
    return prefix + std::to_string(++codes_);
}

}  // namespace lro::test
