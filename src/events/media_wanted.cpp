/*
 * Takes tickets on generation counters when a fetch is set up, then answers whether they are all
 * still current.
 */
#include "events/media_wanted.h"

#include <utility>

namespace lro {

MediaWanted::MediaWanted(const std::shared_ptr<SessionState>& session,
                         std::shared_ptr<const std::atomic<std::uint64_t>> listing)
    : session_(current_session(session)) {
    // Shares the session's ownership while pointing at its counter.
    const std::shared_ptr<const std::atomic<std::uint64_t>> view(session, &session->view_generation);
    view_ = SessionTicket(view, view->load());
    if (listing) {
        // Read before the move, since arguments are evaluated in no fixed order.
        const std::uint64_t at = listing->load();
        listing_ = SessionTicket(std::move(listing), at);
    }
}

bool MediaWanted::operator()() const {
    return session_.current() && view_.current() && listing_.current();
}

}  // namespace lro
