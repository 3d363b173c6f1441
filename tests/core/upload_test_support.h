#pragma once
// What the upload tests share: a recording progress sink, reproducible file contents, a brief byte
// comparison and the check of a rate against its limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lro/upload/item.h"
#include "lro/upload/upload_control.h"

namespace lro::test {

// A rate as the service received it, held to a limit: never more than a tenth above it. A busy machine
// only slows a transfer down (the sending thread waits for a CPU after each wait of the throttle, and a
// wake-up late by more than the throttle's catch-up is lost: 0.4 of the limit was seen beside 16 busy
// loops), so below the limit only a throttle that holds the transfer to a small part of it fails here.
// How near the limit a free machine comes is shared_limit_bench's figure.
inline testing::AssertionResult keeps_to_limit(double rate, double limit) {
    if (rate <= limit * 1.1 && rate >= limit * 0.2) return testing::AssertionSuccess();
    return testing::AssertionFailure() << rate << " bytes per second against a limit of " << limit;
}

// Every report of one upload, kept for the test; hooks let a test act at a precise moment of the upload.
class RecordingProgress : public QueueProgress {
  public:
    void on_progress(std::uint64_t sent) override {
        {
            std::lock_guard lock(mu_);
            sent_.push_back(sent);
        }
        changed_.notify_all();
        if (progress_hook) progress_hook(sent);
    }
    void on_upload_url(const std::string& url) override {
        {
            std::lock_guard lock(mu_);
            urls_.push_back(url);
        }
        changed_.notify_all();
        if (url_hook) url_hook(url);
    }

    std::vector<std::uint64_t> sent() const {
        std::lock_guard lock(mu_);
        return sent_;
    }
    std::vector<std::string> urls() const {
        std::lock_guard lock(mu_);
        return urls_;
    }
    std::size_t report_count() const {
        std::lock_guard lock(mu_);
        return sent_.size();
    }
    bool wait_for_reports(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mu_);
        return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= n; });
    }
    bool wait_until_sent(std::uint64_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mu_);
        return changed_.wait_for(lock, timeout, [&] { return !sent_.empty() && sent_.back() >= bytes; });
    }

    // Set before the upload starts; run on the upload's threads.
    std::function<void(std::uint64_t)> progress_hook;
    std::function<void(const std::string&)> url_hook;

  private:
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::vector<std::uint64_t> sent_;
    std::vector<std::string> urls_;
};

inline std::string random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = gen();
        std::memcpy(data.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
    return data;
}

// Equal bytes, said briefly: a 20 MiB mismatch must not flood the log.
inline testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    return testing::AssertionFailure() << "stored " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << (diff.first - got.begin());
}

inline testing::AssertionResult same_bytes(const std::optional<std::string>& got, const std::string& want) {
    if (!got) return testing::AssertionFailure() << "nothing stored";
    return same_bytes(*got, want);
}

}  // namespace lro::test
