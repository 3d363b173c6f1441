#include "events/fitted_image.h"

#include <QPointer>

#include "events/decode_fit.h"
#include "events/media.h"
#include "events/media_wanted.h"
#include "threading/background.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

void load_fitted_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, FetchLane lane,
                       std::function<Result<std::string>(StillWanted)> fetch, std::uint32_t side,
                       std::function<void(EventsGlobal&, const QImage&)> show) {
    const std::shared_ptr<SessionState> signed_in = session_of(m->state);
    const SessionTicket session = current_session(signed_in);
    // Only another open event drops a preview; a photos reload does not.
    const std::uint64_t view = signed_in->view_generation.load();
    const MediaWanted wanted(signed_in);
    const QPointer<MainWindow> window(&w);
    // Weak: a job must never hold what owns the pool it runs on.
    const std::weak_ptr<EventsMedia> media = m;
    std::weak_ptr<ImagePool> images = m->images;
    Runtime& runtime = m->state->runtime();
    // The bytes go to the pool from the fetching thread, which waits there while the pool is full.
    auto task = [&runtime, fetch = std::move(fetch), wanted, images, media, window, session, view, side,
                 show = std::move(show)] {
        // The user moved on while it waited for a thread.
        if (!wanted()) return;
        std::optional<Result<std::string>> bytes;
        try {
            bytes.emplace(fetch(wanted));
        } catch (...) {
            return;
        }
        if (!*bytes || runtime.stopping() || !wanted()) return;
        std::shared_ptr<ImagePool> pool = images.lock();
        if (!pool) return;
        pool->start_with_bytes(QByteArray::fromStdString(bytes->value()), [media, window, session, view, side,
                                                                           show](const QByteArray& data) {
            std::optional<QImage> image = decode_fit(data, side);
            if (!image) return;
            post_to_context(window, session, [media, window, view, show, image = std::move(*image)] {
                const std::shared_ptr<EventsMedia> m = media.lock();
                if (!m || m->state->session.view_generation.load() != view) return;
                show(*window->events_global(), image);
            });
        });
    };
    if (lane == FetchLane::media)
        runtime.spawn_media(std::move(task));
    else
        runtime.spawn(std::move(task));
}

}  // namespace lro
