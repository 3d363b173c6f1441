// The photos sub-tab: listing page by page, thumbnails, selection, cover and deletion.
#include <algorithm>
#include <iterator>

#include "events/decode_fit.h"
#include "events/events_runner.h"
#include "events/media.h"
#include "events/media_wanted.h"
#include "text/formatting.h"
#include "text/qt_text.h"
#include "text/translations.h"
#include "threading/background.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

namespace {

constexpr std::uint32_t kThumbnailSide = 300;

std::string status_filter(int index) {
    switch (index) {
        case 1:
            return "done";
        case 2:
            return "pending";
        case 3:
            return "error";
        case 4:
            return "quota_blocked";
        default:
            return {};
    }
}

std::string caption_of(const Photo& photo, Language lang) {
    std::string bibs;
    for (const std::string& bib : photo.bibs) bibs += (bibs.empty() ? "#" : " #") + bib;
    std::string status;
    if (photo.status == "done")
        status = photo.ocr_scanned ? "" : std::string(tr(lang, TextKey::ph_ocr_pending));
    else if (photo.status == "error")
        status = tr(lang, TextKey::ph_error);
    else if (photo.status == "pending" || photo.status == "processing")
        status = tr(lang, TextKey::ph_pending);
    else if (photo.status == "quota_blocked")
        status = tr(lang, TextKey::ph_quota);
    else
        status = photo.status;
    if (bibs.empty()) return status;
    if (status.empty()) return bibs;
    return bibs + " \u00b7 " + status;
}

// Whether the rows still hold the listing of this event, as the signed-in view left it.
bool lists(const EventsMedia& m, const std::string& slug) {
    return m.photos.listed_slug == slug && m.photos.listed_view == m.state->session.view_generation.load();
}

// What a page or a thumbnail belongs to: dropped once any of them moved on.
struct Listing {
    std::uint64_t session = 0;
    std::uint64_t view = 0;
    std::uint64_t listing = 0;
    // The sign-in, the open event and the listing of this moment.
    static Listing now(const EventsMedia& m) {
        const SessionState& signed_in = m.state->session;
        return {signed_in.session_generation.load(), signed_in.view_generation.load(), m.photos.listing->load()};
    }
    bool current(const EventsMedia& m) const {
        const Listing at = now(m);
        return at.session == session && at.view == view && at.listing == listing;
    }
};

void set_thumbnail(EventsMedia& m, const Listing& at, const QString& id, const QImage& image) {
    if (!at.current(m) || !m.rows) return;
    const int index = m.rows->find(id);
    if (index < 0) return;
    m.rows->set_thumbnail(index, image);
}

// One page's thumbnails, fetched one after the other on the media lane and decoded on the image pool;
// stops at the first photo after the listing moved on.
void load_thumbnails(MainWindow& w, const std::shared_ptr<EventsMedia>& m, std::shared_ptr<EventsApi> api,
                     std::vector<Photo> photos, Listing at) {
    std::weak_ptr<EventsMedia> weak = m;
    std::weak_ptr<ImagePool> images = m->images;
    const std::shared_ptr<AppState> state = m->state;
    const std::shared_ptr<const std::atomic<std::uint64_t>> listing = m->photos.listing;
    const QPointer<MainWindow> window(&w);
    // Another open event, a reload (its rows are gone) or the end of the session: the images are no
    // longer wanted, and a fetch under way ends.
    const MediaWanted wanted(session_of(state), listing);
    state->runtime().spawn_media([weak, images, wanted, window, api, photos = std::move(photos), at] {
        for (const Photo& photo : photos) {
            if (!wanted()) return;
            if (!photo.thumb_url || photo.thumb_url->empty()) continue;
            Result<std::string> bytes = api->fetch_image(*photo.thumb_url, wanted);
            if (!bytes) continue;
            std::shared_ptr<ImagePool> pool = images.lock();
            if (!pool) return;
            const QString id = qs(photo.id);
            // Waits here while the pool holds enough undecoded bytes; none once it has stopped.
            const bool started = pool->start_with_bytes(
                QByteArray::fromStdString(bytes.value()), [weak, window, at, id](const QByteArray& data) {
                    std::optional<QImage> image = decode_fit(data, kThumbnailSide);
                    if (!image) return;
                    post_to_ui([weak, window, at, id, image = std::move(*image)]() mutable {
                        std::shared_ptr<EventsMedia> media = weak.lock();
                        if (media && window) set_thumbnail(*media, at, id, image);
                    });
                });
            if (!started) return;
        }
    });
}

// Pages asked one after the other from one number to another, joined in order; the last one received
// tells whether more follow. The first failure ends the walk.
struct PhotoPages {
    Result<PhotoPage> joined = PhotoPage{};
    std::uint32_t count = 0;  // pages received
};

PhotoPages list_photo_pages(EventsApi& api, const std::string& slug, const PhotoFilter& filter,
                            std::uint32_t first, std::uint32_t last) {
    PhotoPages out;
    PhotoPage joined;
    for (std::uint32_t number = first;; ++number) {
        Result<PhotoPage> page = api.list_photos(slug, filter, number);
        if (!page) {
            out.joined = page.error();
            return out;
        }
        ++out.count;
        PhotoPage& got = page.value();
        std::move(got.photos.begin(), got.photos.end(), std::back_inserter(joined.photos));
        joined.total = got.total;
        joined.has_next = got.has_next;
        joined.page = got.page;
        joined.next_page = got.next_page;
        if (!got.has_next || number >= last) break;
    }
    out.joined = std::move(joined);
    return out;
}

// How a request continues the listing: its next page, or its pages again from the first.
struct PageRequest {
    std::uint32_t first = 1;
    std::uint32_t last = 1;
    bool again = false;         // the pages received so far are asked again
    std::uint64_t removed = 0;  // deletions those pages had missed, when asked again
};

void apply_photo_page(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const Listing& at,
                      std::shared_ptr<EventsApi> api, const PageRequest& asked, PhotoPages fetched) {
    Result<PhotoPage>& result = fetched.joined;
    if (m->state->session.session_generation.load() != at.session) return;
    EventsGlobal* g = w.events_global();
    // Cleared even for a page that is no longer wanted, so the panel never stays "loading".
    g->set_photos_loading(false);
    if (!at.current(*m) || !m->rows) return;
    const Language lang = m->state->settings.current_language();
    if (!result) {
        const ApiError& e = result.error();
        const bool missing = e.is_http_status(404) || e.is_http_status(405) || e.is_http_status(501);
        g->set_photo_summary(
            qs(missing ? std::string(tr(lang, TextKey::ev_unavailable)) : error_message(e, lang)));
        return;
    }
    PhotoPage& page = result.value();
    PhotosState& listed = m->photos;
    // Only photos the rows do not show yet: a page asked again, or one that repeats, adds nothing twice.
    std::vector<Photo> fresh;
    std::vector<PhotoRowData> rows;
    for (Photo& photo : page.photos) {
        const QString id = qs(photo.id);
        if (listed.shown.contains(id)) continue;
        listed.shown.insert(id);
        if (photo.thumb_url && !photo.thumb_url->empty()) listed.thumb_urls.insert(id, *photo.thumb_url);
        PhotoRowData row;
        row.id = id;
        row.caption = qs(caption_of(photo, lang));
        row.status = qs(photo.status);
        row.is_cover = photo.is_cover;
        rows.push_back(std::move(row));
        fresh.push_back(std::move(photo));
    }
    m->rows->append_rows(rows);
    listed.loaded += fresh.size();
    if (asked.again) {
        listed.pages = fetched.count;
        listed.removed -= std::min(listed.removed, asked.removed);
    } else {
        ++listed.pages;
    }
    // A page that brings nothing new would only be followed by more of the same.
    if (page.has_next && !fresh.empty())
        listed.next_page = page.next_page != 0 ? page.next_page : (page.page ? page.page : asked.last) + 1;
    else
        listed.next_page.reset();
    listed.total_photos = page.total;
    update_photo_summary(w, *m);
    load_thumbnails(w, m, std::move(api), std::move(fresh), at);
}

// What a deletion achieved: the ids of the requests the service accepted, before any failure.
struct Deletion {
    QStringList removed;
    std::uint64_t deleted = 0;
    std::optional<ApiError> error;
};

void apply_deletion(MainWindow& w, EventsMedia& m, const std::string& slug, const Deletion& done) {
    w.events_global()->set_busy(false);
    // Rows of another listing, or of another event, are not this deletion's to touch.
    if (lists(m, slug) && m.rows) {
        const int before = m.rows->count();
        m.rows->remove_ids(done.removed);
        const auto gone = static_cast<std::uint64_t>(before - m.rows->count());
        m.photos.loaded -= std::min(m.photos.loaded, gone);
        m.photos.removed += gone;
        for (const QString& id : done.removed) m.photos.shown.remove(id);
        m.photos.total_photos -= std::min(m.photos.total_photos, done.deleted);
        update_photo_summary(w, m);
    }
    const Language lang = m.state->settings.current_language();
    if (done.error)
        show_toast(m.toast, w, error_message(*done.error, lang));
    else
        show_toast(m.toast, w, trf(lang, TextKey::ph_deleted, {std::to_string(done.deleted)}));
}

}  // namespace

void update_photo_summary(MainWindow& w, EventsMedia& m) {
    EventsGlobal* g = w.events_global();
    const int selected = m.rows ? static_cast<int>(m.rows->selected_ids().size()) : 0;
    g->set_selected_photo_count(selected);
    g->set_photos_has_more(m.photos.next_page.has_value());
    const Language lang = m.state->settings.current_language();
    const std::uint64_t loaded = m.photos.loaded;
    // The service's total, but never fewer than the photos shown.
    const std::uint64_t total = std::max(m.photos.total_photos, loaded);
    g->set_photo_summary(qs(trf(lang, TextKey::ph_summary,
                                {format_unsigned_count(loaded, lang), format_unsigned_count(total, lang),
                                 std::to_string(selected)})));
}

void reload_thumbnail(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& id) {
    std::shared_ptr<EventsApi> api = m->api();
    const auto url = m->photos.thumb_urls.find(id);
    if (!api || url == m->photos.thumb_urls.end()) return;
    Photo photo;
    photo.id = id.toStdString();
    photo.thumb_url = *url;
    load_thumbnails(w, m, std::move(api), {std::move(photo)}, Listing::now(*m));
}

void switch_detail_tab(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& tab) {
    w.events_global()->set_detail_tab(tab);
    enter_detail_tab(w, m, tab);
}

void enter_detail_tab(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& tab) {
    const std::optional<ManagedEvent> event = m->open_event();
    if (!event) return;
    if (tab == QLatin1String("share"))
        load_qr_preview(w, m, event->slug);
    else if (tab == QLatin1String("photos") && !lists(*m, event->slug))
        load_photos(w, m, true);
}

void load_photos(MainWindow& w, const std::shared_ptr<EventsMedia>& m, bool reload) {
    std::shared_ptr<EventsApi> api = m->api();
    const std::optional<ManagedEvent> event = m->open_event();
    if (!api || !event) return;
    EventsGlobal* g = w.events_global();
    PhotosState& listed = m->photos;
    // More of no listing of this event starts one.
    if (!lists(*m, event->slug)) reload = true;
    PageRequest request;
    if (reload) {
        reset_photos(*m);
        listed.listed_slug = event->slug;
        listed.listed_view = m->state->session.view_generation.load();
        listed.filter =
            PhotoFilter{status_filter(g->photo_status_index()), g->photo_bib_filter().toStdString()};
    } else if (listed.removed > 0) {
        // Deletions moved the service's later photos up into the pages already received: asking for the
        // next page would skip them, so those pages come again and only the photos not shown are added.
        request.again = true;
        request.removed = listed.removed;
        request.last = listed.pages + 1;
    } else {
        request.first = request.last = listed.next_page.value_or(1);
    }
    const Listing at = Listing::now(*m);
    g->set_photos_loading(true);
    run_in_background<PhotoPages>(
        m->state->runtime(), static_cast<QObject*>(&w), SessionTicket{},
        [api, slug = event->slug, filter = listed.filter, request] {
            return list_photo_pages(*api, slug, filter, request.first, request.last);
        },
        [window = QPointer<MainWindow>(&w), m, at, api, request](std::optional<PhotoPages> fetched) {
            if (!window) return;
            // A call that threw ends as a failure, so the panel never stays "loading".
            if (!fetched) fetched.emplace().joined = ApiError::task_failed();
            apply_photo_page(*window, m, at, api, request, std::move(*fetched));
        });
}

void toggle_photo(MainWindow& w, EventsMedia& m, int row) {
    if (m.rows && row >= 0 && row < m.rows->count()) {
        PhotoRowData data = m.rows->rows()[static_cast<std::size_t>(row)];
        data.selected = !data.selected;
        m.rows->set_row(row, data);
    }
    update_photo_summary(w, m);
}

void set_cover_photo(MainWindow& w, const std::shared_ptr<EventsMedia>& m) {
    std::shared_ptr<EventsApi> api = m->api();
    const std::optional<ManagedEvent> event = m->open_event();
    if (!api || !event || !m->rows) return;
    const QStringList ids = m->rows->selected_ids();
    if (ids.size() != 1) return;
    w.events_global()->set_busy(true);
    run_events_call<Result<ManagedEvent>>(
        w, m->state,
        [api, slug = event->slug, id = ids.front().toStdString()] { return api->set_cover(slug, id); },
        [m, slug = event->slug, id = ids.front()](MainWindow& window, Result<ManagedEvent> result) {
            window.events_global()->set_busy(false);
            const Language lang = m->state->settings.current_language();
            if (!result) {
                show_toast(m->toast, window, error_message(result.error(), lang));
                return;
            }
            if (lists(*m, slug) && m->rows) {
                for (int i = 0; i < m->rows->count(); ++i) {
                    PhotoRowData row = m->rows->rows()[static_cast<std::size_t>(i)];
                    row.is_cover = row.id == id;
                    row.selected = false;
                    m->rows->set_row(i, row);
                }
                update_photo_summary(window, *m);
            }
            if (m->ctx.store_event) m->ctx.store_event(window, result.value());
            show_toast(m->toast, window, std::string(tr(lang, TextKey::ev_cover_set)));
        });
}

void delete_photos(MainWindow& w, const std::shared_ptr<EventsMedia>& m, std::string slug, QStringList ids) {
    std::shared_ptr<EventsApi> api = m->api();
    if (!api) {
        w.events_global()->set_busy(false);
        return;
    }
    const std::uint64_t session = m->state->session.session_generation.load();
    run_in_background<Deletion>(
        m->state->runtime(), static_cast<QObject*>(&w), SessionTicket{},
        [api, slug, ids] {
            // Request by request, so a failure part-way still tells which photos are gone.
            Deletion done;
            for (qsizetype from = 0; from < ids.size(); from += static_cast<qsizetype>(kPhotoDeleteChunk)) {
                const QStringList chunk = ids.mid(from, static_cast<qsizetype>(kPhotoDeleteChunk));
                std::vector<std::string> chunk_ids;
                for (const QString& id : chunk) chunk_ids.push_back(id.toStdString());
                Result<std::uint64_t> deleted = api->delete_photos(slug, std::move(chunk_ids));
                if (!deleted) {
                    done.error = deleted.error();
                    break;
                }
                done.deleted += deleted.value();
                done.removed += chunk;
            }
            return done;
        },
        [window = QPointer<MainWindow>(&w), m, session, slug](std::optional<Deletion> done) {
            if (!window || m->state->session.session_generation.load() != session) return;
            // A deletion that threw is told as a failure, like one the service refused.
            if (!done) done.emplace().error = ApiError::task_failed();
            apply_deletion(*window, *m, slug, *done);
        });
}

}  // namespace lro
