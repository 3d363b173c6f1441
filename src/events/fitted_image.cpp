#include "events/fitted_image.h"

#include <QPointer>

#include "events/decode_fit.h"
#include "events/media.h"
#include "window/background.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

void load_fitted_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m,
                       std::function<Result<std::string>()> fetch, std::uint32_t side,
                       std::function<void(EventsGlobal&, const QImage&)> show) {
    const SessionTicket session = current_session(m->state);
    // Only another open event drops a preview; a photos reload does not.
    const std::uint64_t view = m->state->view_generation.load();
    const QPointer<MainWindow> window(&w);
    std::weak_ptr<ImagePool> images = m->images;
    run_in_background<Result<std::string>>(
        m->state->runtime(), static_cast<QObject*>(&w), session, std::move(fetch),
        [window, m, images, session, view, side,
         show = std::move(show)](std::optional<Result<std::string>> bytes) {
            if (!bytes || !*bytes || !window) return;
            std::shared_ptr<ImagePool> pool = images.lock();
            if (!pool) return;
            run_on_image_pool<std::optional<QImage>>(
                *pool,
                [data = QByteArray::fromStdString(bytes->value()), side] { return decode_fit(data, side); },
                [window, m, session, view, show](std::optional<QImage> image) {
                    if (!image || !window || !session.current()) return;
                    if (m->state->view_generation.load() != view) return;
                    show(*window->events_global(), *image);
                });
        });
}

}  // namespace lro
