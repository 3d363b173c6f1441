/*
 * Keeps the received requests in order and counts the PATCH bodies in progress, all under one
 * mutex. begin() hands out a shared entry that update() later fills in, while readers get copies.
 * Changes that waiters should see raise generation_ and then signal changed_, and wait_until()
 * compares generations to notice them.
 */
#include "request_log.h"

#include <algorithm>

#include "header_names.h"

namespace lro::test {

std::string RecordedRequest::header(std::string_view name) const {
    return header_value(headers, name);
}

bool RecordedRequest::has_header(std::string_view name) const {
    return has_header_name(headers, name);
}

std::shared_ptr<RecordedRequest> RequestLog::begin(RecordedRequest request) {
    std::shared_ptr<RecordedRequest> entry;
    {
        std::lock_guard lock(mu_);
        // Numbered under the same lock as the append, so seq rises with the position in the list.
        // clear() does not restart the numbering.
        request.seq = next_seq_++;
        entry = std::make_shared<RecordedRequest>(std::move(request));
        requests_.push_back(entry);
        ++generation_;
    }
    changed_.notify_all();
    return entry;
}

void RequestLog::update(const std::shared_ptr<RecordedRequest>& request,
                        const std::function<void(RecordedRequest&)>& change) {
    {
        std::lock_guard lock(mu_);
        // Runs with mu_ held, so change must not call back into the log, which would lock it
        // again.
        change(*request);
        ++generation_;
    }
    changed_.notify_all();
}

std::vector<RecordedRequest> RequestLog::all() const {
    std::lock_guard lock(mu_);
    std::vector<RecordedRequest> out;
    out.reserve(requests_.size());
    for (const auto& r : requests_) out.push_back(*r);
    return out;
}

std::vector<RecordedRequest> RequestLog::of_route(std::string_view route) const {
    std::lock_guard lock(mu_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r->route == route) out.push_back(*r);
    }
    return out;
}

std::size_t RequestLog::count(std::string_view route) const {
    std::lock_guard lock(mu_);
    return std::count_if(requests_.begin(), requests_.end(),
                         [&](const auto& r) { return r->route == route; });
}

void RequestLog::clear() {
    std::lock_guard lock(mu_);
    // An entry still held from begin() stays valid and can be updated, but it is no longer listed
    // or counted.
    requests_.clear();
}

void RequestLog::patch_body_started() {
    {
        std::lock_guard lock(mu_);
        ++current_patches_;
        peak_patches_ = std::max(peak_patches_, current_patches_);
        ++generation_;
    }
    changed_.notify_all();
}

void RequestLog::patch_body_ended() {
    {
        std::lock_guard lock(mu_);
        --current_patches_;
        ++generation_;
    }
    changed_.notify_all();
}

int RequestLog::current_patches() const {
    std::lock_guard lock(mu_);
    return current_patches_;
}

int RequestLog::peak_concurrent_patches() const {
    std::lock_guard lock(mu_);
    return peak_patches_;
}

void RequestLog::reset_peak() {
    std::lock_guard lock(mu_);
    // Bodies still arriving count towards the new peak: with two under way it restarts at 2, not
    // 0.
    peak_patches_ = current_patches_;
}

void RequestLog::notify() {
    {
        std::lock_guard lock(mu_);
        ++generation_;
    }
    changed_.notify_all();
}

bool RequestLog::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mu_);
            // Read before pred runs, so a change made while pred is evaluating differs from seen
            // and the wait below returns at once.
            seen = generation_;
        }
        // Checked before the deadline, so even a zero timeout evaluates pred once. No lock is
        // held, which lets pred call count() or all().
        if (pred()) return true;
        if (Clock::now() >= deadline) return false;
        std::unique_lock lock(mu_);
        // The poll interval covers changes that nobody signals (state read by the predicate).
        changed_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(10)),
                            [&] { return generation_ != seen; });
    }
}

}  // namespace lro::test
