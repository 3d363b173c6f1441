#pragma once
// The tus 1.0.0 requests of one upload: create, query the offset, terminate.

#include <cstdint>
#include <optional>
#include <string>

#include "lro/api/api_client.h"

namespace lro {

// What HEAD reports of an upload.
struct TusOffset {
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;  // "Upload-Length", when the service gives it
};

// The "Upload-Metadata" value: "filename {b64},sha256 {b64}".
std::string tus_metadata(const std::string& file_name, const std::string& digest_hex);

// An upload address we may send the bearer token to: https, or http only while the server itself is
// http on a loopback host and the address is on a loopback host too.
bool is_usable_upload_url(const ApiClient& client, const std::string& url);

// POST "/events/{slug}/uploads": the upload address, made absolute with the server address. A slug that
// is no path segment ("", "." or "..") is UnusableName, sent nowhere.
Result<std::string> tus_create(const ApiClient& client, const std::string& event,
                               const std::string& file_name, const std::string& digest_hex,
                               std::uint64_t size);

// HEAD on the upload: its offset; none when the service no longer knows it (404, 410). An answer 200
// without a usable offset is an error, as is any other status.
Result<std::optional<TusOffset>> tus_query_offset(const ApiClient& client, const std::string& url);

// DELETE on the upload; its answer and any failure are dropped.
void tus_terminate(const ApiClient& client, const std::string& url);

// An answer the upload cannot use, as an error that always has a text: the service's own message, or
// one that names the status when the service gave none.
HttpError refused_answer(const HttpResponse& response);

// An answer of that status whose "Upload-Offset" is missing, negative or not a number.
ApiError unusable_offset(std::uint16_t status);

// A request to the upload address with "Tus-Resumable: 1.0.0".
HttpRequest tus_request(const std::string& method, const std::string& url);

}  // namespace lro
