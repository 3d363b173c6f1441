#pragma once
// Plain libcurl requests for tests that talk to a peer directly, not through the engine's client.

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fake_fault.h"

namespace lro::test {

struct CurlRequest {
    std::string method = "GET";
    std::string url;
    HeaderPairs headers;
    std::optional<std::string> body{};  // sent with Content-Length, in pieces of chunk_size
    std::size_t chunk_size = 64 * 1024;
    // Runs before each piece of the body is handed over, with the bytes handed over so far; may block.
    std::function<void(std::size_t sent)> before_chunk{};
    long timeout_ms = 30'000;
};

struct CurlResult {
    CURLcode code = CURLE_OK;
    std::string error;  // libcurl's message when code is not CURLE_OK
    long status = 0;
    std::multimap<std::string, std::string> headers;  // names lower-cased, values byte for byte
    std::string body;

    bool transport_ok() const { return code == CURLE_OK; }
    std::optional<std::string> header(std::string_view name) const;
};

CurlResult curl_call(const CurlRequest& request);

}  // namespace lro::test
