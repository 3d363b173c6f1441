/*
 * Builds event addresses and judges the answers to event requests, turning a status outside 200 to
 * 299 into an Http error. A change is sent and its answer checked before the event is fetched
 * again, so callers receive the state after the change.
 */
#include "events/event_requests.h"

#include "api/url.h"
#include "util/text_trim.h"

namespace lro {

// A slug "a/b" gives "/events/a%2Fb"; tail is added as it stands, so it must already be encoded.
std::string event_path(const std::string& slug, std::string_view tail) {
    std::string path = "/events/" + percent_encode(slug);
    path.append(tail);
    return path;
}

std::string photos_path(const std::string& slug, const PhotoFilter& filter, std::uint32_t page) {
    std::string path = event_path(slug, "/photos") + "?page=" + std::to_string(page) +
                       "&per_page=" + std::to_string(kPhotosPerPage);
    if (!filter.status.empty()) path += "&status=" + percent_encode(filter.status);
    // A bib of nothing but spaces adds no filter.
    const std::string bib = trim_unicode_space(filter.bib);
    if (!bib.empty()) path += "&bib=" + percent_encode(bib);
    return path;
}

Result<std::string> read_bytes_answer(const HttpResponse& response) {
    if (response.status < 200 || response.status > 299) return ApiError::http(read_http_error(response));
    // A good status with a body cut short is still an error here, because the bytes are the
    // result.
    if (response.body_error) return network_error(HttpFailure{*response.body_error});
    return response.body;
}

Status read_done_answer(const HttpResponse& response) {
    if (response.status < 200 || response.status > 299) return ApiError::http(read_http_error(response));
    return ok_status();
}

Result<ManagedEvent> fetch_event(const ApiClient& client, const std::string& slug) {
    auto event = request_json(client, "GET", event_path(slug), std::nullopt, decode_managed_event);
    if (event) event->detailed = true;
    return event;
}

// A failed send or refused change returns before the fetch. An error from the fetch itself can
// follow a change that was accepted.
Result<ManagedEvent> event_after_change(const ApiClient& client, const std::string& slug,
                                        Result<HttpResponse> answer) {
    if (!answer) return answer.error();
    if (auto done = read_done_answer(answer.value()); !done) return done.error();
    return fetch_event(client, slug);
}

Result<ManagedEvent> send_then_get_event(const ApiClient& client, const std::string& slug,
                                         std::string_view method, const std::string& path,
                                         const std::optional<nlohmann::json>& body) {
    const std::string m(method);
    auto answer = client.send_authorized([&] { return json_request(client, m, path, body); });
    return event_after_change(client, slug, std::move(answer));
}

}  // namespace lro
