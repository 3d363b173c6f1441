/*
 * Implements what route handlers use to read a request and fill in a reply. Reply headers are an
 * ordered list in which a name may repeat, and names are compared without regard to case.
 */
#include "fake_route.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "header_names.h"

namespace lro::test {

namespace {

// tolower is undefined for negative values, hence the unsigned char parameters.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string FakeRequest::header(std::string_view name) const {
    return header_value(headers, name);
}

bool FakeRequest::has_header(std::string_view name) const {
    return has_header_name(headers, name);
}

std::optional<std::uint64_t> FakeRequest::content_length() const {
    const std::string text = header("content-length");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the end check rejects "12ab"; a number too large
    // for 64 bits sets ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

nlohmann::json FakeRequest::json() const {
    return nlohmann::json::parse(body, nullptr, false);
}

bool FakeRequest::read_body(const BodySink& sink) {
    if (!body_reader) return true;
    // The reader is taken out first, so the body is read once at most. A second call returns true
    // without data, even if the first failed, so the first result is the one to check.
    auto reader = std::move(body_reader);
    body_reader = nullptr;
    return reader(sink);
}

void FakeReply::json(int code, const nlohmann::json& value) {
    status = code;
    body = value.dump();
    set_header("Content-Type", "application/json");
}

void FakeReply::error(int code, const std::string& detail) {
    json(code, {{"detail", detail}});
}

void FakeReply::set_header(const std::string& name, std::string value) {
    // Removing first leaves one value even if the name was added several times.
    remove_header(name);
    headers.emplace_back(name, std::move(value));
}

void FakeReply::add_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
}

void FakeReply::remove_header(std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return same_name(h.first, name); });
}

std::optional<std::string> FakeReply::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (same_name(n, name)) return v;
    }
    return std::nullopt;
}

}  // namespace lro::test
