#pragma once
// The queue view: what the upload tab shows of a queue snapshot (rows, lines, progress, flags), built on
// any thread, and the transfer-rate meter behind its speed.
#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "lro/queue/upload_queue.h"
#include "text/language.h"
#include "upload/upload_state.h"
#include "window/queue_row.h"

namespace lro {

inline constexpr std::size_t kMaxQueueRows = kShownQueueRows;

struct QueueView {
    std::vector<QueueRowData> rows;  // at most kMaxQueueRows
    // Full 64-bit item id of each row's 32-bit id, so a command on a row reaches the right item.
    std::map<std::int32_t, std::uint64_t> row_ids;
    QString more;
    QString status;
    QString detail;
    float progress = 0.0f;
    bool paused = false;
    bool active = false;
    bool has_failed = false;
    bool signed_out = false;
    // "The queue could not be saved: {reason}" while saving the queue fails; empty otherwise.
    QString save_notice;
};

// The notice of a queue save that failed for this reason.
std::string queue_save_failed_text(const std::string& reason, Language lang);

// Takes a sample of done bytes at now (none closer than 50 ms to the last) and returns the smoothed
// speed in bytes per second.
double update_speed_meter(SpeedMeter& meter, std::chrono::steady_clock::time_point now,
                          std::uint64_t done_bytes);

// The view of a snapshot at a given speed, in a language.
QueueView build_queue_view(const QueueSnapshot& snapshot, double speed, Language lang);

}  // namespace lro
