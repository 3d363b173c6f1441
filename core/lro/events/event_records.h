#pragma once
// The event-management records of the service (managed events, their counts and watermark, photos,
// organisation rights) and their strict JSON readers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lro {

// Upload and processing counts of an event.
struct EventCounts {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::uint64_t pending = 0;
    std::uint64_t error = 0;
    std::uint64_t quota_blocked = 0;
    std::uint64_t files_waiting = 0;
    bool operator==(const EventCounts&) const = default;
};

// The watermark settings of an event; every field may be absent.
struct Watermark {
    std::optional<std::string> landscape_url;
    std::optional<std::string> portrait_url;
    std::optional<float> opacity;
    std::optional<std::string> position;
    bool operator==(const Watermark&) const = default;
};

// One event as its organisation manages it.
struct ManagedEvent {
    std::string org;
    std::string slug;
    std::string name;
    std::optional<std::string> date;
    std::optional<std::string> role;
    std::optional<EventCounts> status;
    std::string org_name;
    std::optional<std::string> cover_url;
    std::optional<std::string> share_url;
    std::optional<std::string> event_url;
    std::optional<Watermark> watermark;
    std::string visibility;
    std::optional<std::string> event_code;
    bool can_upload = false;
    bool can_manage = false;
    bool can_delete = false;
    std::optional<std::string> description;
    std::optional<std::string> access_code;
    std::uint64_t photo_count = 0;
    bool requires_code = false;
    std::uint64_t processed_count = 0;
    // Not from JSON: the record was fetched on its own (in full), not taken from the list.
    bool detailed = false;
    bool operator==(const ManagedEvent&) const = default;
};

// One photo of an event.
struct Photo {
    std::string id;
    std::vector<std::string> bibs;
    std::string status;
    std::string filename;  // from "filename" or "original_filename"
    bool is_cover = false;
    std::optional<std::string> thumb_url;
    bool ocr_scanned = false;
    bool operator==(const Photo&) const = default;
};

// Why the service refuses an action.
struct Refusal {
    std::string code;
    std::string detail;
    bool operator==(const Refusal&) const = default;
};

// Whether the user may create events in an organisation, and if not, why.
struct OrgInfo {
    std::string slug;
    bool can_create_events = false;
    std::optional<Refusal> create_refusal;
    bool operator==(const OrgInfo&) const = default;
};

// The photo list answer as the service writes it.
struct PhotoPageAnswer {
    std::uint32_t page = 0;
    std::uint64_t total = 0;
    std::vector<Photo> photos;
    bool has_next = false;
};

// Decoders: each throws json_in::DecodeError when the value is not the record. Records read here
// always have detailed == false.
EventCounts decode_event_counts(const nlohmann::json& v);
Watermark decode_watermark(const nlohmann::json& v);
ManagedEvent decode_managed_event(const nlohmann::json& v);
// {"events": [...]}: the key is required and must hold an array.
std::vector<ManagedEvent> decode_managed_event_list(const nlohmann::json& v);
Photo decode_photo(const nlohmann::json& v);
PhotoPageAnswer decode_photo_page(const nlohmann::json& v);
// null gives none.
std::optional<Refusal> decode_refusal(const nlohmann::json& v);
OrgInfo decode_org_info(const nlohmann::json& v);
// {"deleted": n}: the count of one photo deletion request (0 when missing).
std::uint64_t decode_deleted_count(const nlohmann::json& v);

}  // namespace lro
