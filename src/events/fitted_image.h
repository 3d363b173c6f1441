#pragma once
// An image of the open event fetched from the service and decoded for its preview.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lro/util/result.h"

namespace lro {

class MainWindow;
class EventsGlobal;
struct EventsMedia;

// Runs fetch off the UI thread, decodes its bytes on the image pool fitted within side pixels, then
// calls show on the UI thread, but only while the window, the session and the open event it was asked
// for last. A failed fetch or bytes that do not decode show nothing.
void load_fitted_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m,
                       std::function<Result<std::string>()> fetch, std::uint32_t side,
                       std::function<void(EventsGlobal&, const QImage&)> show);

}  // namespace lro
