#pragma once
// What the upload tab keeps between its handlers: the picker's events, the shown queue rows' item ids,
// the newest view shown and the transfer-rate meter. Created at wiring and handed to the upload
// handlers; only the speed meter is read off the UI thread (by the queue's listener), so only it has a
// lock.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>
#include "lro/api/records.h"

namespace lro {

// The transfer rate shown by the queue view.
struct SpeedMeter {
    std::optional<std::chrono::steady_clock::time_point> sample_time;
    std::uint64_t sample_done = 0;
    double speed = 0.0;  // bytes per second
};

class UploadState {
  public:
    // The events the upload tab's picker offers, in picker order. UI thread only.
    const std::vector<Event>& events() const { return events_; }
    void set_events(std::vector<Event> events) { events_ = std::move(events); }
    // The event at a picker row, none when out of range.
    std::optional<Event> event_at(int index) const;

    // The full 64-bit item id of a queue row's 32-bit id (rows carry only the low 32 bits); the id
    // widened with its sign when the row is not known. UI thread only.
    std::uint64_t item_id_of_row(std::int32_t row_id) const;
    void set_row_ids(std::map<std::int32_t, std::uint64_t> ids) { row_ids_ = std::move(ids); }

    // The newest queue snapshot shown, so that an older view posted later is not applied over it.
    // UI thread only.
    struct ShownView {
        std::uint64_t generation = 0;
        std::uint64_t seq = 0;
        bool any = false;
    };
    ShownView shown_view;

    // Runs f on the speed meter under its lock.
    template <class F>
    auto with_speed_meter(F&& f) {
        std::lock_guard lock(speed_mutex_);
        return f(speed_meter_);
    }
    void reset_speed_meter();

  private:
    std::vector<Event> events_;
    std::map<std::int32_t, std::uint64_t> row_ids_;
    // Locked: the queue's listener updates it on a worker thread.
    std::mutex speed_mutex_;
    SpeedMeter speed_meter_;
};

}  // namespace lro
