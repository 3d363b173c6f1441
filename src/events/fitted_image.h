#pragma once
// An image of the open event fetched from the service and decoded for its preview.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lro/api/http_client.h"
#include "lro/util/result.h"

namespace lro {

class MainWindow;
class EventsGlobal;
struct EventsMedia;

// Where a fetch runs: a service call with the other service calls, an image by its address on the
// media lane, where a fetch the service holds never takes a service call's thread.
enum class FetchLane { service, media };

// Runs fetch on its lane, decodes its bytes on the image pool fitted within side pixels, then calls
// show on the UI thread, but only while the window, the session and the open event it was asked for
// last. fetch is given what tells it whether that is still so, to end early when not; a fetch not
// begun by then is skipped. A failed fetch or bytes that do not decode show nothing.
void load_fitted_image(MainWindow& w, const std::shared_ptr<EventsMedia>& m, FetchLane lane,
                       std::function<Result<std::string>(StillWanted)> fetch, std::uint32_t side,
                       std::function<void(EventsGlobal&, const QImage&)> show);

}  // namespace lro
