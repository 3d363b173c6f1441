/*
 * Connects the window's photo, sharing and image callbacks to their handlers, and clears the photo
 * listing. Each install creates one EventsMedia that the callbacks capture, so they work on the
 * same listing state, context and image pool. The callbacks only forward their arguments; the
 * handlers do the work.
 */
#include <QGuiApplication>

#include "events/media.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/with_window.h"

namespace lro {

// load_photos also runs this at the start of a reload and fills in the slug, view and filter
// afterwards; set before this call, they would be lost.
void reset_photos(EventsMedia& media) {
    media.photos.listed_slug.reset();
    media.photos.filter = PhotoFilter{};
    media.photos.loaded = 0;
    media.photos.shown.clear();
    media.photos.pages = 0;
    media.photos.removed = 0;
    media.photos.next_page.reset();
    media.photos.total_photos = 0;
    media.photos.thumb_urls.clear();
    // Pages and thumbnails still in flight carry the old count: one started at 4 no longer matches
    // 5, so its result is dropped instead of landing in the emptied rows.
    ++*media.photos.listing;
    if (media.rows) media.rows->clear();
}

std::shared_ptr<EventsMedia> install_media_handlers(MainWindow& window,
                                                    const std::shared_ptr<AppState>& state,
                                                    const std::shared_ptr<ToastTimer>& toast,
                                                    MediaContext ctx) {
    auto m = std::make_shared<EventsMedia>();
    m->ctx = std::move(ctx);
    m->state = state;
    m->toast = toast;
    m->images = std::make_shared<ImagePool>();
    EventsGlobal* g = window.events_global();
    m->rows = new PhotoRowModel(g);
    g->set_photo_rows(m->rows);
    // The model is also the context object, so the connection ends with it; the weak pointer keeps
    // this connection from prolonging the shared state's life.
    QObject::connect(
        m->rows, &PhotoRowModel::thumbnail_wanted, m->rows,
        [w = QPointer<MainWindow>(&window), weak = std::weak_ptr<EventsMedia>(m)](const QString& id) {
            std::shared_ptr<EventsMedia> media = weak.lock();
            if (media && w) reload_thumbnail(*w, media, id);
        });

    g->on_switch_detail_tab(
        with_window(window, [m](MainWindow& w, const QString& tab) { switch_detail_tab(w, m, tab); }));
    g->on_filter_photos(with_window(window, [m](MainWindow& w) { load_photos(w, m, true); }));
    // False asks for more of the same listing, but load_photos still starts over when the rows do
    // not list the open event.
    g->on_more_photos(with_window(window, [m](MainWindow& w) { load_photos(w, m, false); }));
    g->on_toggle_photo(with_window(window, [m](MainWindow& w, int row) { toggle_photo(w, *m, row); }));
    g->on_set_cover_photo(with_window(window, [m](MainWindow& w) { set_cover_photo(w, m); }));
    g->on_ask_confirm(
        with_window(window, [m](MainWindow& w, const QString& kind) { ask_confirm(w, *m, kind); }));
    g->on_run_confirmed_action(
        with_window(window, [m](MainWindow& w, const QString& kind) { run_confirmed_action(w, m, kind); }));
    g->on_copy_to_clipboard(
        with_window(window, [m](MainWindow& w, const QString& kind) { copy_to_clipboard(w, *m, kind); }));
    g->on_open_event_link(
        with_window(window, [m](MainWindow& w, const QString& kind) { open_event_link(w, *m, kind); }));
    g->on_save_qr_image(
        with_window(window, [m](MainWindow& w, const QString& format) { save_qr_image(w, m, format); }));
    g->on_pick_event_image(
        with_window(window, [m](MainWindow& w, const QString& kind) { pick_event_image(w, m, kind); }));
    g->on_remove_watermark(
        with_window(window, [m](MainWindow& w, const QString& kind) { remove_watermark(w, m, kind); }));
    g->on_save_watermark_settings(with_window(window, [m](MainWindow& w) { save_watermark_settings(w, m); }));
    return m;
}

}  // namespace lro
