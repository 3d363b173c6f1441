#pragma once
// The request steps that the event operations share: event paths, fetching one event, a change followed
// by a fetch of the fresh event, and the readers of byte and "nothing expected" answers.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lro/api/api_client.h"
#include "lro/events/event_records.h"
#include "lro/events/events_api.h"

namespace lro {

// "/events/{slug}{tail}" with the slug as one path segment (UnusableName for "", "." and "..").
Result<std::string> event_path(const std::string& slug, std::string_view tail = {});

// "/events/{slug}/photos?page=..&per_page=60", then "&status=.." (untrimmed) and "&bib=.." (trimmed)
// when they are not empty, both percent-encoded; UnusableName as event_path.
Result<std::string> photos_path(const std::string& slug, const PhotoFilter& filter, std::uint32_t page);

// A 2xx answer's body bytes; Network when the body did not arrive whole, Http for any other status.
Result<std::string> read_bytes_answer(const HttpResponse& response);

// Success for any 2xx answer without reading its body; Http for any other status.
Status read_done_answer(const HttpResponse& response);

// GET "/events/{slug}" read as one ManagedEvent, marked detailed.
Result<ManagedEvent> fetch_event(const ApiClient& client, const std::string& slug);

// After a change was sent: a 2xx answer (body unread) is followed by fetch_event; any other status is
// Http and nothing is fetched.
Result<ManagedEvent> event_after_change(const ApiClient& client, const std::string& slug,
                                        Result<HttpResponse> answer);

// Sends a JSON request (or one without a body), then event_after_change.
Result<ManagedEvent> send_then_get_event(const ApiClient& client, const std::string& slug,
                                         std::string_view method, const std::string& path,
                                         const std::optional<nlohmann::json>& body);

}  // namespace lro
