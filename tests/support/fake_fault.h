#pragma once
// One scripted misbehaviour of the fake service for one request: a status in place of the normal answer,
// a delay, a connection cut mid-body, or headers dropped from or changed in the answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lro::test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct Fault {
    // Answer this status (with body and headers) instead of handling the request; 0 handles it normally.
    int status = 0;
    std::string body;
    // Added to the answer, faulty or normal.
    HeaderPairs headers;
    // Waited once the request body has been received, before the handler runs and before answering.
    std::chrono::milliseconds delay{0};
    // The connection is shut down once this many body bytes have arrived (or the body ended first): the
    // client sees a broken transfer, no answer. Bytes before the cut are stored, as a tus server keeps
    // what it received.
    std::optional<std::size_t> cut_after;
    // Removed from the answer.
    std::vector<std::string> drop_headers;
    // Replace the value of (or add) these headers on the answer.
    HeaderPairs set_headers;
    // Before the route's handler runs, the tus upload the request names keeps only its first bytes, up
    // to this offset: a service that lost data it had confirmed.
    std::optional<std::uint64_t> keep_first;

    static Fault answer(int status, std::string body = {}, HeaderPairs headers = {});
    // A JSON {"detail": ...} answer, as the service writes its errors.
    static Fault error(int status, const std::string& detail);
    static Fault delayed(std::chrono::milliseconds delay);
    static Fault cut_after_bytes(std::size_t bytes);
    static Fault without_header(std::string name);
    static Fault with_header(std::string name, std::string value);
    static Fault losing_data_after(std::uint64_t offset);

    Fault& after(std::chrono::milliseconds wait) {
        delay = wait;
        return *this;
    }
    Fault& add(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Fault& drop(std::string name) {
        drop_headers.push_back(std::move(name));
        return *this;
    }
    Fault& set(std::string name, std::string value) {
        set_headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

}  // namespace lro::test
