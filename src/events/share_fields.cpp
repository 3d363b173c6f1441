/*
 * Turns an event record into what the detail area shows, and the slider and drop-down values back
 * into settings. fill_share_fields gets its links and numbers from the helpers above it, writes
 * them to the window's EventsGlobal and starts the two image loads. One position table serves both
 * directions, so the index shown for a known position turns back into the same name.
 */
#include "events/share_fields.h"

#include <algorithm>
#include <cmath>

#include "config/app_config.h"
#include "events/media.h"
#include "lro/api/url.h"
#include "text/qt_text.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

namespace {

// In the order of the images panel's position drop-down.
const char* const kPositions[] = {"bottom-right", "bottom-left", "top-right", "top-left", "center"};
// Must equal the number of names in kPositions: it bounds both the search and the index check.
constexpr int kPositionCount = 5;

// A link the service sent is used only when it is a secure web link.
bool is_secure_link(const std::optional<std::string>& link) {
    return link && link->size() > 7 && link->starts_with("https://");
}

// "{web_base}{folder}{name}" with the name as one path segment; empty when the name is none ("", "." or
// "..", which would lead to the folder or the site above it).
std::string web_link(std::string_view web_base, std::string_view folder, const std::string& name) {
    auto segment = path_segment(name);
    if (!segment) return {};
    return std::string(web_base) + std::string(folder) + segment.value();
}

}  // namespace

std::string build_event_url(const ManagedEvent& event, std::string_view web_base) {
    // The service's link is used unchanged; only a built link goes through path encoding.
    if (is_secure_link(event.event_url)) return *event.event_url;
    return web_link(web_base, "/event/", event.slug);
}

std::string build_short_url(const ManagedEvent& event, std::string_view web_base) {
    if (is_secure_link(event.share_url)) return *event.share_url;
    if (event.event_code && !event.event_code->empty()) return web_link(web_base, "/c/", *event.event_code);
    return {};
}

int watermark_opacity_percent(const ManagedEvent& event) {
    if (!event.watermark || !event.watermark->opacity) return 100;
    const float opacity = *event.watermark->opacity;
    // NaN passes through clamp unchanged, and lround has no defined result for it, so it is caught
    // first.
    if (std::isnan(opacity)) return 0;
    // Clamped before scaling: 0.5 gives 50, 1.7 gives 100 and -0.2 gives 0.
    return static_cast<int>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 100.0f));
}

int watermark_position_index(const ManagedEvent& event) {
    if (!event.watermark || !event.watermark->position) return 0;
    for (int i = 0; i < kPositionCount; ++i) {
        if (*event.watermark->position == kPositions[i]) return i;
    }
    return 0;
}

WatermarkSettings watermark_settings_of(int opacity_percent, int position_index) {
    WatermarkSettings settings;
    // The reverse of watermark_opacity_percent: 35 becomes 0.35, and 140 is held at 1.0.
    settings.opacity = static_cast<float>(std::clamp(opacity_percent, 0, 100)) / 100.0f;
    const bool known = position_index >= 0 && position_index < kPositionCount;
    // An index outside 0 to 4, such as the -1 of an empty selection, falls back to "bottom-right".
    settings.position = kPositions[known ? position_index : 0];
    return settings;
}

void fill_share_fields(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const ManagedEvent& event,
                       PreviewFetch fetch) {
    EventsGlobal& g = *w.events_global();
    g.set_open_event_title(qs(event.name));
    g.set_may_edit_event(event.can_manage);
    g.set_may_delete_event(event.can_delete);
    g.set_share_passcode(qs(event.access_code.value_or("")));
    g.set_share_code(qs(event.event_code.value_or("")));
    g.set_share_short_link(qs(build_short_url(event, PUBLIC_WEB_BASE)));
    g.set_share_event_link(qs(build_event_url(event, PUBLIC_WEB_BASE)));
    load_event_image(w, m, EventImage::Cover, event.cover_url, fetch);
    std::optional<std::string> watermark_url;
    // The landscape image is preferred and the portrait one stands in for it. With neither, the
    // address stays empty and is still passed on below.
    if (event.watermark)
        watermark_url =
            event.watermark->landscape_url ? event.watermark->landscape_url : event.watermark->portrait_url;
    g.set_has_watermark(event.watermark.has_value());
    g.set_watermark_opacity(watermark_opacity_percent(event));
    g.set_watermark_position_index(watermark_position_index(event));
    load_event_image(w, m, EventImage::Watermark, watermark_url, fetch);
}

}  // namespace lro
