/*
 * Builds the event paths and runs the request steps the operations share. A change goes from
 * send_then_get_event through event_after_change to fetch_event, and the first error ends the
 * chain. Paths are built before sending, so an unusable slug never reaches the network.
 */
#include "lro/events/event_requests.h"

#include "lro/api/url.h"

namespace lro {

namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point at s[i] and its length; a byte that starts no valid sequence counts as itself.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 means two bytes. The bounds test below keeps a sequence
    // cut off at the end from being read past the view.
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len == 1 || i + len > s.size()) {
        len = 1;
        return c;
    }
    // The mask drops the length bits of the lead byte: for C3 A9 it is 0x1F, leaving 3, and the
    // loop then makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// The bib filter without the Unicode white space at its ends.
std::string trim_space(std::string_view s) {
    std::size_t begin = 0, end = 0, i = 0;
    bool seen_text = false;
    while (i < s.size()) {
        std::size_t len;
        if (!is_unicode_space(code_point_at(s, i, len))) {
            if (!seen_text) begin = i;
            seen_text = true;
            // end moves past every non-space character, so inner spaces survive: " 12 34 " gives
            // begin 1 and end 6, which is "12 34".
            end = i + len;
        }
        i += len;
    }
    return seen_text ? std::string(s.substr(begin, end - begin)) : std::string();
}

}  // namespace

Result<std::string> event_path(const std::string& slug, std::string_view tail) {
    auto segment = path_segment(slug);
    if (!segment) return segment.error();
    std::string path = "/events/" + segment.value();
    path.append(tail);
    return path;
}

Result<std::string> photos_path(const std::string& slug, const PhotoFilter& filter, std::uint32_t page) {
    auto path = event_path(slug, "/photos");
    if (!path) return path;
    path.value() += "?page=" + std::to_string(page) + "&per_page=" + std::to_string(kPhotosPerPage);
    // A status of one space is sent as "%20", while a bib of spaces only is trimmed to nothing and
    // left out.
    if (!filter.status.empty()) path.value() += "&status=" + percent_encode(filter.status);
    const std::string bib = trim_space(filter.bib);
    if (!bib.empty()) path.value() += "&bib=" + percent_encode(bib);
    return path;
}

Result<std::string> read_bytes_answer(const HttpResponse& response) {
    // The status is tested before body_error, so a refusal whose body broke off is still reported
    // as Http and not as Network.
    if (response.status < 200 || response.status > 299) return ApiError::http(read_http_error(response));
    if (response.body_error) return network_error(HttpFailure{*response.body_error});
    return response.body;
}

Status read_done_answer(const HttpResponse& response) {
    if (response.status < 200 || response.status > 299) return ApiError::http(read_http_error(response));
    return ok_status();
}

Result<ManagedEvent> fetch_event(const ApiClient& client, const std::string& slug) {
    const auto path = event_path(slug);
    if (!path) return path.error();
    auto event = request_json(client, "GET", path.value(), std::nullopt, decode_managed_event);
    if (event) event->detailed = true;
    return event;
}

Result<ManagedEvent> event_after_change(const ApiClient& client, const std::string& slug,
                                        Result<HttpResponse> answer) {
    if (!answer) return answer.error();
    if (auto done = read_done_answer(answer.value()); !done) return done.error();
    // An error from this fetch does not mean that the change failed: the service has already
    // accepted it by now.
    return fetch_event(client, slug);
}

Result<ManagedEvent> send_then_get_event(const ApiClient& client, const std::string& slug,
                                         std::string_view method, const std::string& path,
                                         const std::optional<nlohmann::json>& body) {
    const std::string m(method);
    auto answer = client.send_authorized([&] { return json_request(client, m, path, body); });
    // The answer goes on unchecked because event_after_change handles a failed send too.
    return event_after_change(client, slug, std::move(answer));
}

}  // namespace lro
