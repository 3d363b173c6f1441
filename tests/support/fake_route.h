#pragma once
// What a route handler of the fake service sees and answers, and how a route is declared.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_fault.h"

namespace lro::test {

struct FormPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

using BodySink = std::function<void(const char* data, std::size_t size)>;

class FakeRequest {
  public:
    std::string route;
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::string> params;                  // the route pattern's groups
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string username;                             // the bearer's user on routes that need one
    // Received before the handler runs, except on streamed routes (see read_body).
    std::string body;
    std::vector<FormPart> parts;  // a multipart/form-data body, split

    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    std::optional<std::uint64_t> content_length() const;
    // The body as JSON, or a discarded value when it is not JSON.
    nlohmann::json json() const;

    // Streamed routes: passes the body to sink as it arrives. False when it did not arrive whole (the
    // client broke off, or a fault cut the connection); what reached the sink before that stays there.
    bool read_body(const BodySink& sink);

    // Set by the service: how read_body gets the bytes.
    std::function<bool(const BodySink&)> body_reader;
};

struct FakeReply {
    int status = 200;
    std::string body;
    HeaderPairs headers;

    void json(int code, const nlohmann::json& value);
    void error(int code, const std::string& detail);  // {"detail": ...}
    void no_content(int code = 204) { status = code; }
    // Replaces every header of that name (any case) with one value.
    void set_header(const std::string& name, std::string value);
    void add_header(std::string name, std::string value);
    void remove_header(std::string_view name);
    std::optional<std::string> header(std::string_view name) const;
};

using RouteHandler = std::function<void(FakeRequest&, FakeReply&)>;

struct RouteOptions {
    // The request needs "Authorization: Bearer <valid access token>", else 401 {"detail":"Not
    // authenticated"}.
    bool bearer = false;
    // The handler reads the body itself with FakeRequest::read_body (uploads).
    bool streamed_body = false;
    // Sent on every answer of the route, scripted faults included.
    HeaderPairs answer_headers{};
};

}  // namespace lro::test
