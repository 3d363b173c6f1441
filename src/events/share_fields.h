#pragma once
// What the detail area shows of the open event besides its form and photos: title, rights, codes,
// links, watermark settings and the cover and watermark previews.
#include <memory>
#include <string>
#include <string_view>
#include "events/media.h"
#include "lro/events/event_records.h"
#include "lro/events/events_api.h"

namespace lro {

class MainWindow;
struct EventsMedia;

// The event's public page: the service's own https link, else "{web_base}/event/{slug}" with the slug
// percent-encoded as one path segment; empty for a slug that is none ("", "." or "..").
std::string build_event_url(const ManagedEvent& event, std::string_view web_base);
// The short link: the service's own https link, else "{web_base}/c/{code}" with the code encoded as the
// slug is, else empty (no code, or one that is no path segment).
std::string build_short_url(const ManagedEvent& event, std::string_view web_base);

// The watermark's opacity in percent for the slider: 100 when the event has none or gives none.
int watermark_opacity_percent(const ManagedEvent& event);
// The index of the watermark's position in the drop-down; 0 when missing or not one of the five.
int watermark_position_index(const ManagedEvent& event);
// The settings the watermark operations send, from the slider and the drop-down.
WatermarkSettings watermark_settings_of(int opacity_percent, int position_index);

// Writes the open event's title, rights, codes, links and watermark settings, and loads its cover and
// watermark previews (afresh, or only those at another address, as fetch says). UI thread.
void fill_share_fields(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const ManagedEvent& event,
                       PreviewFetch fetch = PreviewFetch::again);

}  // namespace lro
