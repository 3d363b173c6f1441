#pragma once
// Where the listing of the open event's photos stands. UI thread only.
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "lro/events/events_api.h"

namespace lro {

struct PhotosState {
    std::optional<std::string> listed_slug;  // the event whose photos the rows hold
    std::uint64_t listed_view = 0;           // the view generation the listing belongs to
    PhotoFilter filter;                      // what the listing was made with; its later pages keep it
    std::uint64_t loaded = 0;                // photos received since the last reload, less deletions
    QSet<QString> shown;                     // their ids: a page never adds a photo twice
    std::uint32_t pages = 0;                 // pages received since the last reload
    // Photos deleted since those pages came: the service's later pages have moved up by as many.
    std::uint64_t removed = 0;
    std::optional<std::uint32_t> next_page;  // none when the service reported no further page
    std::uint64_t total_photos = 0;          // as the service reported it
    QHash<QString, std::string> thumb_urls;  // by photo id, to load a dropped thumbnail again
    // Moves on at every reload, so a page or thumbnail of an older listing is dropped without
    // touching the previews, which follow only the open event. Shared with the thumbnail tasks,
    // which read it on their own threads.
    std::shared_ptr<std::atomic<std::uint64_t>> listing = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace lro
