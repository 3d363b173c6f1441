/*
 * Looks up picker events and queue item ids, and resets the shared speed meter under its lock.
 */
#include "upload/upload_state.h"

namespace lro {

std::optional<Event> UploadState::event_at(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= events_.size()) return std::nullopt;
    return events_[static_cast<std::size_t>(index)];
}

std::uint64_t UploadState::item_id_of_row(std::int32_t row_id) const {
    auto it = row_ids_.find(row_id);
    if (it != row_ids_.end()) return it->second;
    // An unknown row -1 gives 2^64 - 1, while an unknown 7 stays 7.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(row_id));
}

void UploadState::reset_speed_meter() {
    std::lock_guard lock(speed_mutex_);
    speed_meter_ = SpeedMeter{};
}

}  // namespace lro
