#pragma once
// One row of the queue list as the window sees it.
#include <QString>
#include <cstdint>

namespace lro {

struct QueueRowData {
    QString name;
    QString path;         // display text of the path (bytes that are not UTF-8 shown as U+FFFD)
    QString size;         // format_size of the item's size
    QString status_id;    // the status word: "queued", "uploading", "done", "skipped" or "failed"
    QString status;       // the status text
    std::int32_t id = 0;  // the item's id, low 32 bits
    float progress = 0.0f;
    bool operator==(const QueueRowData&) const = default;
};

}  // namespace lro
