#pragma once
// The session a piece of work belongs to: the value of the session counter when the work began. A new
// sign-in, a sign-out and a lost sign-in each move the counter on, so the work's result is stale.
#include <atomic>
#include <cstdint>
#include <memory>

namespace lro {

class SessionTicket {
  public:
    // Belongs to no session: its result applies whatever sessions begin or end meanwhile.
    SessionTicket() = default;
    // Belongs to the session numbered generation of this counter. Held weakly: once the counter is
    // gone, so is every session it counted.
    SessionTicket(std::weak_ptr<const std::atomic<std::uint64_t>> counter, std::uint64_t generation)
        : counter_(std::move(counter)), generation_(generation), bound_(true) {}

    // True while that session is on (always, for work of no session).
    bool current() const {
        if (!bound_) return true;
        const auto counter = counter_.lock();
        return counter && counter->load() == generation_;
    }
    std::uint64_t generation() const { return generation_; }

  private:
    std::weak_ptr<const std::atomic<std::uint64_t>> counter_;
    std::uint64_t generation_ = 0;
    bool bound_ = false;
};

}  // namespace lro
