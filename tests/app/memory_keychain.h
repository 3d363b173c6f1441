#pragma once
// An in-memory KeychainStore for unit tests: entries in a map, a switch that makes every call answer
// `unavailable`, and a count of the calls.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "session/keychain.h"

namespace lro::test {

class MemoryKeychain : public KeychainStore {
  public:
    std::optional<std::string> read(const std::string& service, const std::string& account,
                                    KeychainResult* why = nullptr) override {
        std::lock_guard lock(mutex_);
        ++calls_;
        KeychainResult result = KeychainResult::ok;
        std::optional<std::string> secret;
        if (unavailable_) {
            result = KeychainResult::unavailable;
        } else if (auto it = entries_.find({service, account}); it == entries_.end()) {
            result = KeychainResult::not_found;
        } else {
            secret = it->second;
        }
        if (why) *why = result;
        return secret;
    }

    KeychainResult write(const std::string& service, const std::string& account,
                         const std::string& secret) override {
        std::lock_guard lock(mutex_);
        ++calls_;
        if (unavailable_) return KeychainResult::unavailable;
        entries_[{service, account}] = secret;
        return KeychainResult::ok;
    }

    KeychainResult remove(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        ++calls_;
        if (unavailable_) return KeychainResult::unavailable;
        return entries_.erase({service, account}) ? KeychainResult::ok : KeychainResult::not_found;
    }

    // Every later call answers `unavailable` (and changes nothing) while this is on.
    void set_unavailable(bool unavailable) {
        std::lock_guard lock(mutex_);
        unavailable_ = unavailable;
    }

    // The calls of read, write and remove so far.
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Looks at or seeds an entry without counting a call.
    std::optional<std::string> secret(const std::string& service, const std::string& account) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find({service, account});
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    void put(const std::string& service, const std::string& account, const std::string& secret) {
        std::lock_guard lock(mutex_);
        entries_[{service, account}] = secret;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    bool unavailable_ = false;
    int calls_ = 0;
};

}  // namespace lro::test
