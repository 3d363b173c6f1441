#pragma once
// Where the listing of the open event's photos stands. UI thread only.
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace lro {

struct PhotosState {
    std::optional<std::string> listed_slug;  // the event whose photos the rows hold
    std::uint64_t listed_view = 0;           // the view generation the listing belongs to
    std::uint64_t loaded = 0;                // photos received since the last reload, less deletions
    std::optional<std::uint32_t> next_page;  // none when the service reported no further page
    std::int64_t total_photos = 0;
    QHash<QString, std::string> thumb_urls;  // by photo id, to load a dropped thumbnail again
    // Moves on at every reload, so a page or thumbnail of an older listing is dropped without
    // touching the previews, which follow only the open event.
    std::uint64_t listing = 0;
};

}  // namespace lro
