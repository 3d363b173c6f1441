/*
 * Turns parsed JSON values into the event records. Each decoder opens a RecordReader with the keys
 * of its object and then fills the struct field by field; nested records are read by handing one
 * decoder to another's opt or list_of call. Plain fields fall back to a default when their key is
 * missing, while optional fields stay empty. Errors leave as exceptions, so a caller never gets a
 * half-filled record.
 */
#include "lro/events/event_records.h"

#include <limits>

#include "lro/api/strict_json.h"

namespace lro {

using json_in::DecodeError;
using json_in::list_of;
using json_in::RecordReader;
using nlohmann::json;

namespace {

// Keys that may be missing (then the default) but never null: null is a wrong type here.
std::string text_or_empty(const RecordReader& r, std::string_view key) {
    // find gives a null pointer for a missing key only. A JSON null is still a value and goes on
    // to as_string, which is what makes it an error.
    const json* v = r.find(key);
    return v == nullptr ? std::string() : json_in::as_string(*v, key);
}

bool flag_or_false(const RecordReader& r, std::string_view key) {
    const json* v = r.find(key);
    // The pointer test must come first, as it guards the dereference; a missing key and a stored
    // false both give false.
    return v != nullptr && json_in::as_bool(*v, key);
}

std::uint64_t count_or_zero(const RecordReader& r, std::string_view key) {
    const json* v = r.find(key);
    return v == nullptr ? 0 : json_in::as_u64(*v, key);
}

}  // namespace

EventCounts decode_event_counts(const json& v) {
    RecordReader r(v, {"total", "done", "pending", "error", "quota_blocked", "files_waiting"});
    EventCounts c;
    c.total = count_or_zero(r, "total");
    c.done = count_or_zero(r, "done");
    c.pending = count_or_zero(r, "pending");
    c.error = count_or_zero(r, "error");
    c.quota_blocked = count_or_zero(r, "quota_blocked");
    c.files_waiting = count_or_zero(r, "files_waiting");
    return c;
}

Watermark decode_watermark(const json& v) {
    RecordReader r(v, {"landscape_url", "portrait_url", "opacity", "position"});
    Watermark w;
    w.landscape_url = r.opt_string("landscape_url");
    w.portrait_url = r.opt_string("portrait_url");
    // The test asks whether a number is present, not whether it is non-zero, so an opacity of 0 is
    // kept. Narrowing to float rounds: 0.1 becomes the nearest float, so don't compare the field
    // with a double.
    if (auto opacity = r.opt_number("opacity")) w.opacity = static_cast<float>(*opacity);
    w.position = r.opt_string("position");
    return w;
}

ManagedEvent decode_managed_event(const json& v) {
    RecordReader r(
        v, {"org",         "slug",          "name",           "date",       "role",        "status",
            "org_name",    "cover_url",     "share_url",      "event_url",  "watermark",   "visibility",
            "event_code",  "can_upload",    "can_manage",     "can_delete", "description", "access_code",
            "photo_count", "requires_code", "processed_count"});
    ManagedEvent e;
    e.org = text_or_empty(r, "org");
    e.slug = text_or_empty(r, "slug");
    e.name = text_or_empty(r, "name");
    // opt_string keeps "not given" apart from an empty text, which text_or_empty above does not.
    e.date = r.opt_string("date");
    e.role = r.opt_string("role");
    // The counts are an object of their own, read by the decoder passed here; an error inside it
    // fails the whole event.
    e.status = r.opt("status", decode_event_counts);
    e.org_name = text_or_empty(r, "org_name");
    e.cover_url = r.opt_string("cover_url");
    e.share_url = r.opt_string("share_url");
    e.event_url = r.opt_string("event_url");
    e.watermark = r.opt("watermark", decode_watermark);
    e.visibility = text_or_empty(r, "visibility");
    e.event_code = r.opt_string("event_code");
    e.can_upload = flag_or_false(r, "can_upload");
    e.can_manage = flag_or_false(r, "can_manage");
    e.can_delete = flag_or_false(r, "can_delete");
    e.description = r.opt_string("description");
    e.access_code = r.opt_string("access_code");
    e.photo_count = count_or_zero(r, "photo_count");
    e.requires_code = flag_or_false(r, "requires_code");
    e.processed_count = count_or_zero(r, "processed_count");
    return e;
}

std::vector<ManagedEvent> decode_managed_event_list(const json& v) {
    RecordReader r(v, {"events"});
    // One bad event throws and fails the whole list; no entry is skipped.
    return list_of<ManagedEvent>(r.require("events"), "events", decode_managed_event);
}

Photo decode_photo(const json& v) {
    RecordReader r(
        v, {"id", "bibs", "status", "filename", "original_filename", "is_cover", "thumb_url", "ocr_scanned"});
    // Both names fill one field, so an object with both gives that field twice.
    if (r.find("filename") != nullptr && r.find("original_filename") != nullptr) {
        throw DecodeError("duplicate field `filename`");
    }
    Photo p;
    p.id = text_or_empty(r, "id");
    if (const json* bibs = r.find("bibs")) {
        // The inner key name serves error messages, because the elements of an array have no key.
        // A missing "bibs" leaves the vector empty.
        p.bibs =
            list_of<std::string>(*bibs, "bibs", [](const json& e) { return json_in::as_string(e, "bibs"); });
    }
    p.status = text_or_empty(r, "status");
    // The choice goes by presence, not content: an empty "filename" is kept as it is. With neither
    // key the second read gives the empty default.
    p.filename =
        r.find("filename") != nullptr ? text_or_empty(r, "filename") : text_or_empty(r, "original_filename");
    p.is_cover = flag_or_false(r, "is_cover");
    p.thumb_url = r.opt_string("thumb_url");
    p.ocr_scanned = flag_or_false(r, "ocr_scanned");
    return p;
}

PhotoPageAnswer decode_photo_page(const json& v) {
    RecordReader r(v, {"page", "total", "photos", "has_next"});
    PhotoPageAnswer a;
    // Read at 64 bits so that the range can be checked before narrowing. Without the check
    // 4294967296 would turn into 0, which list_photos takes to mean that no page was given.
    const std::uint64_t page = count_or_zero(r, "page");
    if (page > std::numeric_limits<std::uint32_t>::max()) {
        throw DecodeError("invalid value " + std::to_string(page) + " for `page`, expected u32");
    }
    a.page = static_cast<std::uint32_t>(page);
    a.total = count_or_zero(r, "total");
    // Unlike "events" in the event list, a missing "photos" is accepted and gives an empty page.
    if (const json* photos = r.find("photos")) a.photos = list_of<Photo>(*photos, "photos", decode_photo);
    a.has_next = flag_or_false(r, "has_next");
    return a;
}

std::optional<Refusal> decode_refusal(const json& v) {
    // Null has to be handled before the reader is opened, since it is no object. An empty object
    // is different: it gives a Refusal with two empty texts.
    if (v.is_null()) return std::nullopt;
    RecordReader r(v, {"code", "detail"});
    return Refusal{text_or_empty(r, "code"), text_or_empty(r, "detail")};
}

OrgInfo decode_org_info(const json& v) {
    RecordReader r(v, {"slug", "can_create_events", "create_refusal"});
    OrgInfo o;
    o.slug = text_or_empty(r, "slug");
    o.can_create_events = flag_or_false(r, "can_create_events");
    // A missing key skips the decoder and a null goes through it; both leave create_refusal empty.
    if (const json* refusal = r.find("create_refusal")) o.create_refusal = decode_refusal(*refusal);
    return o;
}

std::uint64_t decode_deleted_count(const json& v) {
    RecordReader r(v, {"deleted"});
    // The number is taken as the service gives it; delete_photos limits it to the size of its
    // request.
    return count_or_zero(r, "deleted");
}

}  // namespace lro
