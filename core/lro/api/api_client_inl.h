/*
 * Turns an answer of the service into a typed result: request_json sends through send_authorized
 * and hands what comes back to read_json_answer, which runs decode on it.
 */
#pragma once
// Template part of api_client.h.

#include "lro/api/strict_json.h"

namespace lro {

// The status is tested first, so a 404 whose body broke off is still an Http error with its
// status, not a network one.
template <class Decode>
auto read_json_answer(const HttpResponse& response, Decode decode)
    -> Result<decltype(decode(nlohmann::json{}))> {
    if (response.status < 200 || response.status > 299) return ApiError::http(read_http_error(response));
    if (response.body_error) return network_error(HttpFailure{*response.body_error});
    auto record = json_in::decode_body(response.body, decode);
    if (!record) return decoding_error();
    return std::move(*record);
}

template <class Decode>
auto request_json(const ApiClient& client, std::string_view method, std::string_view path,
                  const std::optional<nlohmann::json>& body, Decode decode)
    -> Result<decltype(decode(nlohmann::json{}))> {
    std::string m(method), p(path);
    auto answer = client.send_authorized([&] { return json_request(client, m, p, body); });
    if (!answer) return answer.error();
    return read_json_answer(answer.value(), decode);
}

}  // namespace lro
