#pragma once
// The service's records of sign-in, account, event list and upload check, read strictly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lro {

struct User {
    std::string id;
    std::string username;
    std::optional<std::string> email;
    std::string role;
    bool operator==(const User&) const = default;
};

struct Plan {
    std::optional<std::string> plan;
    bool unlimited = false;
    std::optional<std::int64_t> credits;
    std::optional<std::int64_t> used;
    std::optional<double> percent;
    std::optional<std::string> level;
    std::optional<std::int64_t> blocked;
    bool operator==(const Plan&) const = default;
};

struct Org {
    std::string slug;
    std::string name;
    std::string role;
    std::string status;
    bool can_upload = false;
    Plan plan;
    bool operator==(const Org&) const = default;
};

// The account: the answer of "/me", and the result of sign-in.
struct Login {
    User user;
    std::vector<Org> orgs;
    bool operator==(const Login&) const = default;
};

// The answer of sign-in and refresh; "orgs" may be missing (empty) but not null.
struct TokenResp {
    std::string access_token;
    std::string refresh_token;
    User user;
    std::vector<Org> orgs;
};

struct Event {
    std::string slug;
    std::string name;
    std::string org;
    std::string org_name;
    std::string visibility;
    std::int64_t photo_count = 0;
    std::int64_t processed_count = 0;
    bool can_upload = false;
    bool operator==(const Event&) const = default;
};

// The wrapper of the event list.
struct EventList {
    std::vector<Event> events;
};

// The answer of the upload check: positions in the list that was sent.
struct UploadCheckAnswer {
    std::vector<std::uint64_t> known;
};

// One file of an upload check request.
struct UploadCheckFile {
    std::string name;
    std::uint64_t size = 0;
};

// Decoders: each throws json_in::DecodeError when the value is not the record.
User decode_user(const nlohmann::json& v);
Plan decode_plan(const nlohmann::json& v);
Org decode_org(const nlohmann::json& v);
Login decode_login(const nlohmann::json& v);
TokenResp decode_token_resp(const nlohmann::json& v);
Event decode_event(const nlohmann::json& v);
EventList decode_event_list(const nlohmann::json& v);
UploadCheckAnswer decode_upload_check_answer(const nlohmann::json& v);

// The request body of the upload check: {"files":[{"name":..,"size":..},..]}.
nlohmann::json upload_check_body(const std::vector<UploadCheckFile>& files);

}  // namespace lro
