#pragma once
// The handlers of the events tab's photos, sharing, QR code and event images.
#include <QPointer>
#include <memory>
#include "events/image_pool.h"
#include "events/media_context.h"
#include "events/photos_state.h"
#include "state/app_state.h"
#include "text/text_key.h"
#include "window/photo_row_model.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

// Everything the handlers share; lives as long as the handlers that capture it.
struct EventsMedia {
    MediaContext ctx;
    std::shared_ptr<AppState> state;
    std::shared_ptr<ToastTimer> toast;
    std::shared_ptr<ImagePool> images;
    QPointer<PhotoRowModel> rows;  // owned by the window's EventsGlobal
    PhotosState photos;
    // Each preview's loads, counted on the UI thread: only the latest load of a preview shows, so a late
    // answer to an earlier one (the code before a new one, a watermark since removed) never replaces it.
    std::uint64_t qr_loads = 0;
    std::uint64_t cover_loads = 0;
    std::uint64_t watermark_loads = 0;
    // The address each preview (cover, watermark) was last asked for, and in which view.
    struct PreviewAsked {
        std::uint64_t view = 0;
        std::string url;
    };
    std::optional<PreviewAsked> previews_asked[2];

    // The events API of the current sign-in; none before the first one.
    std::shared_ptr<EventsApi> api() const { return ctx.events_api ? ctx.events_api() : nullptr; }
    // A copy of the open event's record; none when no event is open.
    std::optional<ManagedEvent> open_event() const {
        return ctx.open_event ? ctx.open_event() : std::nullopt;
    }
};

// Installs the handlers and makes the photo grid's model the window's photo_rows.
std::shared_ptr<EventsMedia> install_media_handlers(MainWindow& window,
                                                    const std::shared_ptr<AppState>& state,
                                                    const std::shared_ptr<ToastTimer>& toast,
                                                    MediaContext ctx);

// Forgets the listed photos (another event opened, or the signed-in view reset).
void reset_photos(EventsMedia& media);

// The handlers, each on the UI thread.
void switch_detail_tab(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& tab);
// Loads what a sub-tab shows of the open event: the QR preview on "share", the first photo page on
// "photos" unless the rows already list that event.
void enter_detail_tab(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& tab);
void load_photos(MainWindow& w, const std::shared_ptr<EventsMedia>& m, bool reload);
void toggle_photo(MainWindow& w, EventsMedia& m, int row);
void set_cover_photo(MainWindow& w, const std::shared_ptr<EventsMedia>& m);
void delete_photos(MainWindow& w, const std::shared_ptr<EventsMedia>& m, std::string slug, QStringList ids);
void update_photo_summary(MainWindow& w, EventsMedia& m);
// Loads again a thumbnail the photo grid dropped to bound its memory.
void reload_thumbnail(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& id);
void ask_confirm(MainWindow& w, EventsMedia& m, const QString& kind);
void run_confirmed_action(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& kind);
void copy_to_clipboard(MainWindow& w, EventsMedia& m, const QString& kind);
void open_event_link(MainWindow& w, EventsMedia& m, const QString& kind);
void save_qr_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& format);
void pick_event_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& kind);
void remove_watermark(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& kind);
void save_watermark_settings(MainWindow& w, const std::shared_ptr<EventsMedia>& m);

// The QR preview of the share sub-tab, loaded again for the open event.
void load_qr_preview(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const std::string& slug);
enum class EventImage { Cover, Watermark };
// Whether a preview already asked for at the same address for the open event is fetched again: after a
// change of its image it is (the address may stay while the image behind it changes); when the full
// record of the event just opened arrives it is not.
enum class PreviewFetch { again, unless_asked };
// Clears the preview of that kind and, with a URL, loads it; a late image of another open event is
// dropped. With unless_asked, a preview asked for at that URL since the event was opened stays as it is.
void load_event_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, EventImage kind,
                      const std::optional<std::string>& url, PreviewFetch fetch = PreviewFetch::again);
// The proposed name of a saved QR file, with only the characters a file name can safely hold.
std::string qr_file_name(const ManagedEvent& event, const std::string& ext);
// A changed record from the service: stored and announced with toast_key, or its error shown.
void apply_changed_event(MainWindow& w, EventsMedia& m, Result<ManagedEvent>&& result, TextKey toast_key);

}  // namespace lro
