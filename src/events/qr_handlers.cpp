// The open event's QR code: the share sub-tab's preview and the saved file.
#include <QFile>

#include "lro/util/atomic_file.h"

#include "events/fitted_image.h"
#include "events/media.h"
#include "text/qt_text.h"
#include "text/translations.h"
#include "threading/background.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

namespace {

constexpr std::uint32_t kQrPreviewSide = 512;
constexpr std::uint32_t kQrFileSide = 1024;

// Letters, digits, '.', '_' and '-' stay and every other byte is dropped, path separators
// included, so "a/b c" becomes "abc". A non-ASCII letter vanishes whole, because none of its UTF-8
// bytes falls in the kept ranges.
std::string file_safe(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        if (kept) out += c;
    }
    return out;
}

}  // namespace

std::string qr_file_name(const ManagedEvent& event, const std::string& ext) {
    const std::string slug = file_safe(event.slug);
    // A missing or empty code is replaced by the slug, which then appears twice: slug "gala" gives
    // "lumaro-qr-gala-gala.png", and with code "X7" it is "lumaro-qr-gala-X7.png".
    const std::string code =
        event.event_code && !event.event_code->empty() ? file_safe(*event.event_code) : slug;
    return "lumaro-qr-" + slug + "-" + code + "." + ext;
}

void load_qr_preview(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const std::string& slug) {
    w.events_global()->set_qr_ready(false);
    // Counted before the sign-in check, so an older load still under way is outdated even when no
    // new one can start.
    const std::uint64_t load = ++m->qr_loads;
    std::shared_ptr<EventsApi> api = m->api();
    if (!api) return;
    load_fitted_image(
        w, m, FetchLane::service,
        [api, slug](const StillWanted&) { return api->get_qr(slug, "png", kQrPreviewSide, 1); },
        kQrPreviewSide,
        [media = std::weak_ptr<EventsMedia>(m), load](EventsGlobal& g, const QImage& image) {
            const std::shared_ptr<EventsMedia> latest = media.lock();
            // Only the latest load may fill the preview. If event A took number 1 and event B
            // number 2, a late answer for A finds 2 and is dropped instead of showing A's code
            // under B.
            if (!latest || latest->qr_loads != load) return;
            g.set_qr_image(image);
            g.set_qr_ready(true);
        });
}

void save_qr_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& format) {
    const std::optional<ManagedEvent> event = m->open_event();
    // Checked before the save panel opens, so the user is not asked for a path that could not be
    // used.
    if (!m->api() || !event || !m->ctx.choose_save_path) return;
    // Any format other than "svg" is saved as PNG.
    const std::string ext = format == QLatin1String("svg") ? "svg" : "png";
    const std::optional<std::string> path = m->ctx.choose_save_path(qr_file_name(*event, ext), ext);
    if (!path || path->empty()) return;
    // The panel ran a nested event loop: the sign-in may have changed meanwhile.
    std::shared_ptr<EventsApi> api = m->api();
    if (!api) return;
    // Read after the panel has closed, together with the api, so both belong to the same sign-in.
    // A value from before the panel would make the answer look outdated if the user had signed in
    // again meanwhile.
    const std::uint64_t session = m->state->session.session_generation.load();
    const QPointer<MainWindow> window(&w);
    std::weak_ptr<ImagePool> images = m->images;
    const QString target = qs(*path);
    run_in_background<Result<std::string>>(
        m->state->runtime(), static_cast<QObject*>(&w), SessionTicket{},
        [api, slug = event->slug, ext] { return api->get_qr(slug, ext, kQrFileSide, 1); },
        [window, m, images, session, target](std::optional<Result<std::string>> bytes) {
            if (!window || m->state->session.session_generation.load() != session) return;
            const Language lang = m->state->settings.current_language();
            // A request that threw still ends in a message.
            if (!bytes) bytes.emplace(ApiError::task_failed());
            if (!*bytes) {
                show_toast(m->toast, *window, error_message(bytes->error(), lang));
                return;
            }
            // The task holds the pool weakly, so a pending download does not keep it alive; if it
            // is gone, nothing is written.
            std::shared_ptr<ImagePool> pool = images.lock();
            if (!pool) return;
            // Written beside and renamed over, so a full disk never leaves an older QR code half
            // overwritten; a FIFO or a device at the chosen name is refused, never waited on.
            run_on_image_pool<Status>(
                *pool,
                [file = std::filesystem::path(QFile::encodeName(target).toStdString()),
                 data = std::move(bytes->value())] { return replace_file(file, data); },
                [window, m, session, target](Status written) {
                    // By now the write has finished, so a changed session only withholds the
                    // message and does not undo the file.
                    if (!window || m->state->session.session_generation.load() != session) return;
                    const Language lang = m->state->settings.current_language();
                    show_toast(m->toast, *window,
                               written ? trf(lang, TextKey::ev_qr_saved, {target.toStdString()})
                                       : error_message(written.error(), lang));
                });
        });
}

}  // namespace lro
