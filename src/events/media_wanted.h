#pragma once
// Whether a media fetch of the events screens is still wanted, asked on the fetch's own thread: the
// sign-in, the open event and (for thumbnails) the photo listing it was started for are still the
// current ones. Once one has moved on, a fetch not begun is skipped and a running one is ended.
#include <atomic>
#include <cstdint>
#include <memory>

#include "state/session_state.h"
#include "threading/session_ticket.h"

namespace lro {

class MediaWanted {
  public:
    // For the sign-in and the open event of this moment, and for the listing's current value when one
    // is given. The counters are held weakly: a fetch never keeps the session alive.
    explicit MediaWanted(const std::shared_ptr<SessionState>& session,
                         std::shared_ptr<const std::atomic<std::uint64_t>> listing = nullptr);

    bool operator()() const;

  private:
    SessionTicket session_;
    SessionTicket view_;
    // A listing counter is a generation counter as well, so it is checked the same way.
    SessionTicket listing_;
};

}  // namespace lro
