#pragma once
// A keychain that takes its time, as a busy or locked Secret Service does: every call waits a while
// before the in-memory keychain answers.
#include <atomic>
#include <chrono>
#include <thread>

#include "memory_keychain.h"

namespace lro::test {

class SlowKeychain : public KeychainStore {
  public:
    explicit SlowKeychain(std::chrono::milliseconds delay) : delay_(delay) {}

    std::optional<std::string> read(const std::string& service, const std::string& account,
                                    KeychainResult* why = nullptr) override {
        take_time();
        return memory.read(service, account, why);
    }
    KeychainResult write(const std::string& service, const std::string& account,
                         const std::string& secret) override {
        take_time();
        return memory.write(service, account, secret);
    }
    KeychainResult remove(const std::string& service, const std::string& account) override {
        take_time();
        return memory.remove(service, account);
    }

    // The calls begun so far (each waits before it answers).
    int begun() const { return begun_.load(); }

    MemoryKeychain memory;

  private:
    void take_time() {
        ++begun_;
        std::this_thread::sleep_for(delay_);  // the keychain's own slowness, not a wait of the test
    }

    const std::chrono::milliseconds delay_;
    std::atomic<int> begun_{0};
};

}  // namespace lro::test
