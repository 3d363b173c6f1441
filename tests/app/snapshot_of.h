#pragma once
// A queue snapshot made from a list of items as the queue makes it: counts over all of them, and the
// first rows in the order the window shows them.

#include <algorithm>
#include <vector>

#include "lro/queue/upload_queue.h"

namespace lro {

inline QueueSnapshot snapshot_of(std::vector<Item> items, bool paused = false) {
    QueueSnapshot s;
    for (const Item& item : items) s.add(item);
    std::erase_if(items, [](const Item& i) { return !shown_rank(i.status); });
    std::sort(items.begin(), items.end(), shown_before);
    if (items.size() > kShownQueueRows) items.resize(kShownQueueRows);
    s.rows = std::move(items);
    s.paused = paused;
    return s;
}

}  // namespace lro
