/*
 * Turns parsed JSON into the service's records and builds the body of an upload check. A record's
 * decoder hands a RecordReader the field names in declared order, then pulls the fields out
 * through its getters. The first missing required field or wrong type throws DecodeError, so a
 * half-filled record is never returned. Nested records go through their own decoders and lists
 * through list_of, where one bad element fails the whole list.
 */
#include "lro/api/records.h"

#include "lro/api/strict_json.h"

namespace lro {

using json_in::DecodeError;
using json_in::list_of;
using json_in::RecordReader;
using nlohmann::json;

namespace {

std::vector<Org> decode_orgs(const json& v) {
    return list_of<Org>(v, "orgs", decode_org);
}

}  // namespace

User decode_user(const json& v) {
    // The reader finds only names listed here, so a getter for an unlisted name acts as if the
    // field were missing. The order matters too, because the array form is matched by position.
    RecordReader r(v, {"id", "username", "email", "role"});
    return User{r.req_string("id"), r.req_string("username"), r.opt_string("email"), r.req_string("role")};
}

Plan decode_plan(const json& v) {
    // Only "unlimited" is required; the others become none when missing or null. In array form,
    // [null, true] is therefore a whole plan with unlimited set and nothing else.
    RecordReader r(v, {"plan", "unlimited", "credits", "used", "percent", "level", "blocked"});
    Plan p;
    p.plan = r.opt_string("plan");
    p.unlimited = r.req_bool("unlimited");
    p.credits = r.opt_i64("credits");
    p.used = r.opt_i64("used");
    p.percent = r.opt_number("percent");
    p.level = r.opt_string("level");
    p.blocked = r.opt_i64("blocked");
    return p;
}

Org decode_org(const json& v) {
    RecordReader r(v, {"slug", "name", "role", "status", "can_upload", "plan"});
    Org o;
    o.slug = r.req_string("slug");
    o.name = r.req_string("name");
    o.role = r.req_string("role");
    o.status = r.req_string("status");
    o.can_upload = r.req_bool("can_upload");
    o.plan = decode_plan(r.require("plan"));
    return o;
}

Login decode_login(const json& v) {
    RecordReader r(v, {"user", "orgs"});
    Login l;
    l.user = decode_user(r.require("user"));
    l.orgs = decode_orgs(r.require("orgs"));
    return l;
}

TokenResp decode_token_resp(const json& v) {
    RecordReader r(v, {"access_token", "refresh_token", "user", "orgs"});
    TokenResp t;
    t.access_token = r.req_string("access_token");
    t.refresh_token = r.req_string("refresh_token");
    t.user = decode_user(r.require("user"));
    // A missing list means no organisations; an explicit null is still a wrong type.
    if (const json* orgs = r.find("orgs")) t.orgs = decode_orgs(*orgs);
    return t;
}

Event decode_event(const json& v) {
    RecordReader r(
        v, {"slug", "name", "org", "org_name", "visibility", "photo_count", "processed_count", "can_upload"});
    Event e;
    e.slug = r.req_string("slug");
    e.name = r.req_string("name");
    e.org = r.req_string("org");
    e.org_name = r.req_string("org_name");
    e.visibility = r.req_string("visibility");
    e.photo_count = r.req_i64("photo_count");
    e.processed_count = r.req_i64("processed_count");
    e.can_upload = r.req_bool("can_upload");
    return e;
}

EventList decode_event_list(const json& v) {
    RecordReader r(v, {"events"});
    return EventList{list_of<Event>(r.require("events"), "events", decode_event)};
}

UploadCheckAnswer decode_upload_check_answer(const json& v) {
    RecordReader r(v, {"known"});
    // Order and repeats are kept as received, and a negative or fractional element fails the whole
    // answer.
    return UploadCheckAnswer{list_of<std::uint64_t>(
        r.require("known"), "known", [](const json& e) { return json_in::as_u64(e, "known"); })};
}

json upload_check_body(const std::vector<UploadCheckFile>& files) {
    // Starts as an explicit array so that no files give "files":[] and not null. The order of
    // files is kept, since the answer refers to positions in it.
    json list = json::array();
    for (const UploadCheckFile& f : files) list.push_back(json{{"name", f.name}, {"size", f.size}});
    return json{{"files", std::move(list)}};
}

}  // namespace lro
