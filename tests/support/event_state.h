#pragma once
// The fake service's events: the list it answers and, per event, the files (name and size) it already has.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lro::test {

using KnownFile = std::pair<std::string, std::uint64_t>;  // name, size

class EventState {
  public:
    void set_events(nlohmann::json events);
    nlohmann::json events() const;

    void set_known_files(const std::string& slug, const std::vector<KnownFile>& files);
    void add_known_file(const std::string& slug, KnownFile file);
    bool is_known(const std::string& slug, const KnownFile& file) const;

  private:
    mutable std::mutex mu_;
    nlohmann::json events_ = nlohmann::json::array();
    std::map<std::string, std::set<KnownFile>> known_;
};

}  // namespace lro::test
