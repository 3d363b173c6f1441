// The open event's cover and watermark: uploads, removal, settings and their previews.
#include <cctype>

#include "events/events_runner.h"
#include "events/fitted_image.h"
#include "events/media.h"
#include "events/share_fields.h"
#include "text/qt_text.h"
#include "text/translations.h"
#include "threading/background.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

namespace {

constexpr std::uint32_t kPreviewSide = 480;

WatermarkSettings watermark_settings(const EventsGlobal& g) {
    return watermark_settings_of(g.watermark_opacity(), g.watermark_position_index());
}

// "jpg" as "[jJ][pP][gG]": the panel's filter then also offers files named in capitals.
std::vector<std::string> any_case(const std::vector<std::string>& exts) {
    std::vector<std::string> patterns;
    for (const std::string& ext : exts) {
        std::string pattern;
        for (char c : ext) {
            const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // A character without a capital form stays as it is, so "mp4" would give "[mM][pP]4".
            // Extensions are expected in small letters: a capital in the list would match only
            // itself.
            pattern += up == c ? std::string(1, c) : std::string{'[', c, up, ']'};
        }
        patterns.push_back(pattern);
    }
    return patterns;
}

// Runs a change of the open event; its record or error comes back to apply_changed_event.
void run_change(MainWindow& w, const std::shared_ptr<EventsMedia>& m,
                std::function<Result<ManagedEvent>()> change) {
    w.events_global()->set_busy(true);
    run_events_call<Result<ManagedEvent>>(
        w, m->state, std::move(change), [m](MainWindow& window, Result<ManagedEvent> result) {
            apply_changed_event(window, *m, std::move(result), TextKey::ev_saved);
        });
}

void set_event_image(EventsGlobal& g, EventImage kind, const QImage& image) {
    if (kind == EventImage::Cover) {
        g.set_cover_image(image);
        // A null image is how load_event_image clears a preview, so the cover's flag has to follow
        // the image both ways.
        g.set_has_cover(!image.isNull());
    } else {
        g.set_watermark_image(image);
    }
}

// Returns a reference, so the caller can raise the count as well as compare it. Cover and
// watermark count apart: a new load of one does not discard the other's.
std::uint64_t& loads_of(EventsMedia& m, EventImage kind) {
    return kind == EventImage::Cover ? m.cover_loads : m.watermark_loads;
}

}  // namespace

void load_event_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, EventImage kind,
                      const std::optional<std::string>& url, PreviewFetch fetch) {
    // A reference into the media's own record (0 for the cover, 1 for the watermark), so the
    // changes below are what the next call sees.
    std::optional<EventsMedia::PreviewAsked>& asked = m->previews_asked[kind == EventImage::Cover ? 0 : 1];
    const std::uint64_t view = m->state->session.view_generation.load();
    // Shown, or on its way: the same address of the same open event brings the same image.
    if (fetch == PreviewFetch::unless_asked && url && asked && asked->view == view && asked->url == *url)
        return;
    // Emptied before any early return, so an event without an image does not go on showing the
    // previous one's.
    set_event_image(*w.events_global(), kind, QImage());
    // Raised even when nothing will be loaded: an image still on its way for the previous address
    // must be dropped when it arrives.
    const std::uint64_t load = ++loads_of(*m, kind);
    // Forgotten until a load really starts. Otherwise a call made while signed out would leave a
    // matching record, and the next one with unless_asked would be skipped.
    asked.reset();
    std::shared_ptr<EventsApi> api = m->api();
    if (!url || url->empty() || !api) return;
    asked = EventsMedia::PreviewAsked{view, *url};
    load_fitted_image(
        w, m, FetchLane::media,
        [api, url = *url](StillWanted wanted) { return api->fetch_image(url, std::move(wanted)); },
        kPreviewSide,
        [media = std::weak_ptr<EventsMedia>(m), kind, load](EventsGlobal& g, const QImage& image) {
            // The callback holds the media weakly, so it does not keep it alive by itself and does
            // nothing once it is gone.
            const std::shared_ptr<EventsMedia> latest = media.lock();
            // If this was load 4 and another address has since started load 5, the counts differ
            // and the older image is discarded, whichever arrives first.
            if (!latest || loads_of(*latest, kind) != load) return;
            set_event_image(g, kind, image);
        });
}

void pick_event_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& kind) {
    if (!m->api() || !m->open_event() || !m->ctx.choose_file) return;
    const bool banner = kind == QLatin1String("banner");
    const bool landscape = kind == QLatin1String("wm-landscape");
    const bool portrait = kind == QLatin1String("wm-portrait");
    // An unknown kind ends here, before the user is asked for a file that could not be used.
    if (!banner && !landscape && !portrait) return;
    const std::vector<std::string> exts = banner ? std::vector<std::string>{"jpg", "jpeg", "png", "webp"}
                                                 : std::vector<std::string>{"png", "webp", "jpg", "jpeg"};
    const std::optional<std::string> path = m->ctx.choose_file(
        std::string(tr(m->state->settings.current_language(), TextKey::photos)), any_case(exts));
    // No path or an empty one means nothing was chosen, and the event stays as it is.
    if (!path || path->empty()) return;
    // The panel ran a nested event loop: read the sign-in and the open event again.
    std::shared_ptr<EventsApi> api = m->api();
    const std::optional<ManagedEvent> event = m->open_event();
    if (!api || !event) return;
    if (banner) {
        run_change(w, m, [api, slug = event->slug, file = *path] { return api->upload_banner(slug, file); });
        return;
    }
    // The opacity and position are read from the window here, while the capture is built, so the
    // upload uses the values at this moment and never touches the window itself. A false portrait
    // means the landscape watermark.
    run_change(
        w, m,
        [api, slug = event->slug, file = *path, portrait, settings = watermark_settings(*w.events_global())] {
            return api->upload_watermark(slug, file, portrait, settings);
        });
}

void remove_watermark(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& kind) {
    std::shared_ptr<EventsApi> api = m->api();
    const std::optional<ManagedEvent> event = m->open_event();
    // The only kind handled is "watermark"; the kinds of pick_event_image, such as "wm-portrait",
    // do nothing here.
    if (!api || !event || kind != QLatin1String("watermark")) return;
    run_change(w, m, [api, slug = event->slug] { return api->delete_watermark(slug); });
}

void save_watermark_settings(MainWindow& w, const std::shared_ptr<EventsMedia>& m) {
    std::shared_ptr<EventsApi> api = m->api();
    const std::optional<ManagedEvent> event = m->open_event();
    // Settings can be saved only by someone who may manage the event, and only when it already has
    // a watermark for them to apply to.
    if (!api || !event || !event->can_manage || !event->watermark) return;
    w.events_global()->set_busy(true);
    // Called directly instead of through run_change, because one error needs its own answer below.
    run_events_call<Result<ManagedEvent>>(
        w, m->state,
        [api, slug = event->slug, settings = watermark_settings(*w.events_global())] {
            return api->update_watermark(slug, settings);
        },
        [m](MainWindow& window, Result<ManagedEvent>&& result) {
            // Status 405 means the service does not accept this request at all, so the user gets a
            // message about the server instead of the general error.
            if (!result && result.error().is_http_status(405)) {
                // This path returns without apply_changed_event, so it has to clear the busy flag
                // set above itself.
                window.events_global()->set_busy(false);
                show_toast(
                    m->toast, window,
                    std::string(tr(m->state->settings.current_language(), TextKey::ev_wm_needs_server)));
                return;
            }
            apply_changed_event(window, *m, std::move(result), TextKey::ev_saved);
        });
}

}  // namespace lro
