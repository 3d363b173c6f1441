/*
 * Calls the server's account endpoints through the caller's client, each pairing one JSON request
 * with its decoder and handing any error back as the result.
 */
#include "lro/api/account_calls.h"

#include "lro/api/url.h"

namespace lro {

Result<Login> fetch_account(const ApiClient& client) {
    return request_json(client, "GET", "/me", std::nullopt, decode_login);
}

Result<std::vector<Event>> fetch_events(const ApiClient& client) {
    auto list = request_json(client, "GET", "/events", std::nullopt, decode_event_list);
    if (!list) return list.error();
    // Without the move, returning a member of the local answer would copy the whole list.
    return std::move(list.value().events);
}

Result<std::vector<std::uint64_t>> check_uploads(const ApiClient& client, const std::string& event_slug,
                                                 const std::vector<UploadCheckFile>& files) {
    // A slug that cannot become a path segment ends here, before any request is made.
    const auto segment = path_segment(event_slug);
    if (!segment) return segment.error();
    const std::string path = "/events/" + segment.value() + "/uploads/check";
    auto answer = request_json(client, "POST", path, upload_check_body(files), decode_upload_check_answer);
    if (!answer) return answer.error();
    return std::move(answer.value().known);
}

}  // namespace lro
