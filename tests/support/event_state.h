#pragma once
// The fake service's events: the list it answers, per event the files (name and size) it already has,
// and what the event-management routes serve (organisations, QR bytes, photos, stored images).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lro::test {

using KnownFile = std::pair<std::string, std::uint64_t>;  // name, size

// An event record with the eight keys every reader of the event list needs, and managing rights.
nlohmann::json event_json(const std::string& slug, const std::string& name,
                          const std::string& org = "riverside");

// A photo record: id, status, file name, bibs.
nlohmann::json photo_json(const std::string& id, const std::string& status = "done",
                          std::vector<std::string> bibs = {});

class EventState {
  public:
    void set_events(nlohmann::json events);
    nlohmann::json events() const;

    // One event of the list by slug; none when absent.
    std::optional<nlohmann::json> event(const std::string& slug) const;
    void add_event(nlohmann::json event);
    // Changes the stored event in place; false when there is none with that slug.
    bool change_event(const std::string& slug, const std::function<void(nlohmann::json&)>& change);
    bool remove_event(const std::string& slug);

    void set_known_files(const std::string& slug, const std::vector<KnownFile>& files);
    void add_known_file(const std::string& slug, KnownFile file);
    bool is_known(const std::string& slug, const KnownFile& file) const;

    // The answer of "/orgs/{slug}" (404 when none is set).
    void set_org(const std::string& slug, nlohmann::json info);
    std::optional<nlohmann::json> org(const std::string& slug) const;

    // The bytes every QR request answers.
    void set_qr_bytes(std::string bytes);
    std::string qr_bytes() const;

    // An event's photos in list order.
    void set_photos(const std::string& slug, nlohmann::json photos);
    nlohmann::json photos(const std::string& slug) const;
    // Removes the photos with these ids; the number removed.
    std::uint64_t remove_photos(const std::string& slug, const std::set<std::string>& ids);

    // Images served without a token under "/images/{key}".
    void set_image(const std::string& key, std::string bytes);
    std::optional<std::string> image(const std::string& key) const;

    // A fresh code for the code regeneration routes.
    std::string next_code(const std::string& prefix);

  private:
    mutable std::mutex mu_;
    nlohmann::json events_ = nlohmann::json::array();
    std::map<std::string, std::set<KnownFile>> known_;
    std::map<std::string, nlohmann::json> orgs_;
    std::string qr_bytes_;
    std::map<std::string, nlohmann::json> photos_;
    std::map<std::string, std::string> images_;
    std::uint64_t codes_ = 0;
};

}  // namespace lro::test
