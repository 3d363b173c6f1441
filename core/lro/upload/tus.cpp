/*
 * Opens a resumable upload on the service, asks how far it got and drops it. tus_create turns the
 * answer's Location into an absolute address that has passed is_usable_upload_url; the offset
 * query, the caller's PATCHes and the termination then use that address. No state is kept here,
 * and each request is built inside a lambda, so that a repeated send starts from a fresh one.
 */
#include "lro/upload/tus.h"

#include "lro/api/url.h"
#include "lro/upload/file_digest.h"

namespace lro {

HttpRequest tus_request(const std::string& method, const std::string& url) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.header("Tus-Resumable", "1.0.0");
    return r;
}

HttpError refused_answer(const HttpResponse& response) {
    HttpError e = read_http_error(response);
    if (e.message.empty()) {
        e.message = "unexpected answer from the server (HTTP " + std::to_string(response.status) + ")";
    }
    return e;
}

ApiError unusable_offset(std::uint16_t status) {
    return ApiError::http(HttpError::from("the server gave no usable upload offset", status));
}

// Base64 keeps spaces and commas in a file name from breaking the list of pairs. The digest goes
// in as its hex text, not as raw bytes.
std::string tus_metadata(const std::string& file_name, const std::string& digest_hex) {
    return "filename " + base64_encode(file_name) + ",sha256 " + base64_encode(digest_hex);
}

bool is_usable_upload_url(const ApiClient& client, const std::string& url) {
    const std::string scheme = url_scheme(url);
    if (scheme == "https") return !url_host(url).empty();
    if (scheme != "http") return false;
    // Plain http only on this machine: the bearer token never crosses a network in clear.
    return url_scheme(client.base_url()) == "http" && is_loopback_host(url_host(client.base_url())) &&
           is_loopback_host(url_host(url));
}

Result<std::string> tus_create(const ApiClient& client, const std::string& event,
                               const std::string& file_name, const std::string& digest_hex,
                               std::uint64_t size) {
    const auto segment = path_segment(event);
    if (!segment) return segment.error();
    const std::string url = client.api_url("/events/" + segment.value() + "/uploads");
    const std::string metadata = tus_metadata(file_name, digest_hex);
    auto answer = client.send_authorized([&] {
        auto r = tus_request("POST", url);
        r.header("Upload-Length", std::to_string(size));
        r.header("Upload-Metadata", metadata);
        return r;
    });
    if (!answer) return answer.error();
    const HttpResponse& response = answer.value();
    if (response.status != 201) return ApiError::http(refused_answer(response));

    // A local error, not an HTTP one, so the caller's create step does not retry it as a busy
    // service.
    const ApiError no_address = ApiError::local("server gave no upload address");
    auto location = response.header("location");
    if (!location || !is_safe_header_value(*location)) return no_address;
    // A path must start at the root ("files/x" would otherwise join the host name); "//host" is not a path.
    const bool absolute = location->rfind("http", 0) == 0;
    if (!absolute && (location->empty() || location->front() != '/' || location->rfind("//", 0) == 0))
        return no_address;
    std::string upload_url = absolute ? *location : client.base_url() + *location;
    if (!is_usable_upload_url(client, upload_url)) return no_address;
    return upload_url;
}

// Does not check the address itself: one kept from an earlier run must pass is_usable_upload_url
// first, as the token goes with the request.
Result<std::optional<TusOffset>> tus_query_offset(const ApiClient& client, const std::string& url) {
    auto answer = client.send_authorized([&] { return tus_request("HEAD", url); });
    if (!answer) return answer.error();
    const HttpResponse& response = answer.value();
    // Success holding no offset, so callers can tell a vanished upload from a failed query.
    if (response.status == 404 || response.status == 410) return std::optional<TusOffset>();
    if (response.status != 200) return ApiError::http(refused_answer(response));
    auto offset = read_upload_offset(response);
    if (!offset) return unusable_offset(response.status);
    TusOffset result{*offset, std::nullopt};
    if (auto length = response.header("upload-length")) result.length = parse_header_u64(*length);
    return std::optional<TusOffset>(result);
}

// The upload loop calls this on a cancel, but not on a pause or shutdown, after which the kept
// address can still resume.
void tus_terminate(const ApiClient& client, const std::string& url) {
    (void)client.send_authorized([&] { return tus_request("DELETE", url); });
}

}  // namespace lro
