// Event-management routes of the fake service: events, organisations, codes, the QR image, cover and
// watermark images, the paged and filtered photo list, photo deletion, and images served without a
// token. Path parameters arrive undecoded; the routes decode them to find their state.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "fake_routes.h"
#include "fake_service.h"

namespace lro::test {

namespace {

using nlohmann::json;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Malformed escapes are copied as they stand: "a%2Fb" becomes "a/b", while "50%" and "%zz" stay
// unchanged. A plus sign is not turned into a space.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The query's values, decoded; a key given twice keeps its first value.
std::map<std::string, std::string> query_values(const std::string& query) {
    // Each round takes the text up to the next ampersand or the end. "a=1&b" gives a the value "1"
    // and b an empty one. At the end pos becomes size + 1, which stops the loop; the separate
    // empty test keeps an empty query from adding an empty key.
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos <= query.size() && !query.empty()) {
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string pair = query.substr(pos, end - pos);
        const std::size_t eq = pair.find('=');
        out.emplace(percent_decode(pair.substr(0, eq)),
                    eq == std::string::npos ? std::string() : percent_decode(pair.substr(eq + 1)));
        pos = end + 1;
    }
    return out;
}

// Decoding happens after the path has been matched, so an encoded slash stays inside its one
// segment and becomes a slash only here. at() throws if the route's pattern has no capture group.
std::string slug_of(const FakeRequest& req) {
    return percent_decode(req.params.at(0));
}

// Each run of other characters becomes one hyphen, with none at either end: "Run & Fun 2024!"
// gives "run-fun-2024". The loop variable is unsigned char because isalnum is undefined for
// negative values. A name with no usable character gives "event", so two such names share a slug.
std::string slug_from_name(const std::string& name) {
    std::string slug;
    for (unsigned char c : name) {
        if (std::isalnum(c)) {
            slug.push_back(static_cast<char>(std::tolower(c)));
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "event" : slug;
}

// Returns the first part of that name, or null. The pointer leads into req.parts and is valid only
// while the request is unchanged.
const FormPart* part_named(const FakeRequest& req, const std::string& name) {
    for (const auto& p : req.parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

bool is_text(const json& body, const char* key) {
    return body.contains(key) && body[key].is_string();
}

// The event form's keys; create also needs org_slug. Every key must be present.
bool valid_event_body(const json& body, bool with_org) {
    // The date may be null but its key must still be sent, so a client can't leave it out to mean
    // no date. Empty texts pass.
    return body.is_object() && is_text(body, "name") && is_text(body, "description") &&
           is_text(body, "visibility") && body.contains("date") &&
           (body["date"].is_null() || body["date"].is_string()) && (!with_org || is_text(body, "org_slug"));
}

// Overwrites just these four keys, so codes, cover and watermark survive an update. The body must
// have passed valid_event_body first, because reading a missing key of a const json is undefined.
void apply_event_body(json& event, const json& body) {
    event["name"] = body["name"];
    event["description"] = body["description"];
    event["visibility"] = body["visibility"];
    event["date"] = body["date"];
}

// Answers with the stored event, or 404.
void reply_event(FakeService& fake, const std::string& slug, FakeReply& reply, int status = 200) {
    // The status argument applies only when the event is found.
    const auto event = fake.events().event(slug);
    if (!event) return reply.error(404, "Event not found");
    reply.json(status, *event);
}

void register_event_changes(FakeService& fake, const RouteOptions& authed) {
    fake.route(
        "events.create", "POST", "/api/v1/app/events",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const json body = req.json();
            if (!valid_event_body(body, true)) return reply.error(422, "Invalid event");
            const std::string slug = slug_from_name(body["name"].get<std::string>());
            // The slug identifies the event, so names that differ only in case or punctuation
            // clash: "Spring Run" and "spring-run" both end here. The test comes before the codes
            // are drawn, so a refused create uses none.
            if (fake.events().event(slug)) return reply.error(409, "An event with this name exists");
            json event = event_json(slug, body["name"], body["org_slug"]);
            // The form's values are laid over the event built by event_json, and the codes are
            // added before the event is stored, so the stored event and the 201 answer agree.
            apply_event_body(event, body);
            event["access_code"] = fake.events().next_code("pass-");
            event["event_code"] = fake.events().next_code("CODE");
            fake.events().add_event(event);
            reply.json(201, event);
        },
        authed);

    fake.route(
        "events.get", "GET", "/api/v1/app/events/([^/]+)",
        [&fake](FakeRequest& req, FakeReply& reply) { reply_event(fake, slug_of(req), reply); }, authed);

    fake.route(
        "events.update", "PATCH", "/api/v1/app/events/([^/]+)",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const json body = req.json();
            if (!valid_event_body(body, false)) return reply.error(422, "Invalid event");
            // Refused even when the value equals the current organisation; the key's presence is
            // enough.
            if (body.contains("org_slug")) return reply.error(422, "An event cannot change its organisation");
            const std::string slug = slug_of(req);
            if (!fake.events().change_event(slug, [&](json& e) { apply_event_body(e, body); })) {
                return reply.error(404, "Event not found");
            }
            // Reads the event back from the store instead of echoing the body, so the answer also
            // holds the keys the form doesn't carry.
            reply_event(fake, slug, reply);
        },
        authed);

    fake.route(
        "events.delete", "DELETE", "/api/v1/app/events/([^/]+)",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const json body = req.json();
            const std::string slug = slug_of(req);
            // The confirmation is compared with the decoded slug. It is tested before the event is
            // looked up, so a wrong confirmation gets 422 even when no such event exists.
            if (!body.is_object() || !is_text(body, "confirm") || body["confirm"] != slug) {
                return reply.error(422, "Confirm with the event's slug");
            }
            if (!fake.events().remove_event(slug)) return reply.error(404, "Event not found");
            reply.no_content();
        },
        authed);

    fake.route(
        "orgs.get", "GET", "/api/v1/app/orgs/([^/]+)",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const auto info = fake.events().org(slug_of(req));
            if (!info) return reply.error(404, "Organisation not found");
            reply.json(200, *info);
        },
        authed);

    // One loop registers both code routes. The key names the route and the field to change, while
    // the path uses a hyphen: "access_code" is served at access-code/regenerate and gets codes
    // with the prefix "pass-".
    const std::pair<const char*, const char*> codes[] = {{"access_code", "pass-"}, {"event_code", "CODE"}};
    for (const auto& [key, prefix] : codes) {
        const std::string route = std::string("events.") + key;
        const std::string segment = key == std::string("access_code") ? "access-code" : "event-code";
        fake.route(
            route, "POST", "/api/v1/app/events/([^/]+)/" + segment + "/regenerate",
            [&fake, key = std::string(key), prefix = std::string(prefix)](FakeRequest& req,
                                                                          FakeReply& reply) {
                // The code is drawn before the event is looked up, so a request for an unknown
                // event calls next_code too.
                const std::string code = fake.events().next_code(prefix);
                if (!fake.events().change_event(slug_of(req), [&](json& e) { e[key] = code; })) {
                    return reply.error(404, "Event not found");
                }
                reply.json(200, {{key, code}});
            },
            authed);
    }
}

void register_event_media(FakeService& fake, const RouteOptions& authed) {
    fake.route(
        "events.qr", "GET", "/api/v1/app/events/([^/]+)/qr",
        [&fake](FakeRequest& req, FakeReply& reply) {
            // The event is only tested for existence. The bytes are the same for every event and
            // format; the format changes nothing but the Content-Type, and anything other than
            // "svg" is labelled PNG.
            if (!fake.events().event(slug_of(req))) return reply.error(404, "Event not found");
            const auto query = query_values(req.query);
            const auto format = query.find("format");
            reply.status = 200;
            reply.body = fake.events().qr_bytes();
            reply.set_header("Content-Type", format != query.end() && format->second == "svg"
                                                 ? "image/svg+xml"
                                                 : "image/png");
        },
        authed);

    // Stored images are served under the undecoded slug, as the path carried it.
    fake.route(
        "events.banner", "POST", "/api/v1/app/events/([^/]+)/banner",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const FormPart* file = part_named(req, "file");
            if (file == nullptr || file->filename.empty()) return reply.error(422, "file is required");
            // The images route looks up its path undecoded, so the key must keep the raw slug,
            // while the event itself is found by the decoded one. For "a%20b" the key is
            // "a%20b/banner" and the event is "a b".
            const std::string key = req.params[0] + "/banner";
            const std::string url = fake.base_url() + "/images/" + key;
            if (!fake.events().change_event(slug_of(req), [&](json& e) { e["cover_url"] = url; })) {
                return reply.error(404, "Event not found");
            }
            // Stored only after the event was found, so a 404 leaves no image behind.
            fake.events().set_image(key, file->content);
            reply.json(200, {{"cover_url", url}});
        },
        authed);

    fake.route(
        "events.cover", "POST", "/api/v1/app/events/([^/]+)/cover",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const json body = req.json();
            if (!body.is_object() || !is_text(body, "photo_id"))
                return reply.error(422, "photo_id is required");
            const std::string slug = slug_of(req);
            json photos = fake.events().photos(slug);
            bool found = false;
            for (json& p : photos) {
                // Every photo's flag is rewritten, which also clears the previous cover. This
                // works on a local copy that is stored only if the photo was found, so a 404
                // leaves the old cover in place.
                p["is_cover"] = p.value("id", std::string()) == body["photo_id"];
                found = found || p["is_cover"].get<bool>();
            }
            if (!found) return reply.error(404, "Photo not found");
            fake.events().set_photos(slug, photos);
            const std::string url = fake.base_url() + "/images/" + req.params[0] + "/photo-" +
                                    body["photo_id"].get<std::string>();
            fake.events().change_event(slug, [&](json& e) { e["cover_url"] = url; });
            reply.json(200, {{"cover_url", url}});
        },
        authed);
}

void register_watermark(FakeService& fake, const RouteOptions& authed) {
    fake.route(
        "watermark.upload", "POST", "/api/v1/app/events/([^/]+)/watermark",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const FormPart* landscape = part_named(req, "landscape");
            const FormPart* portrait = part_named(req, "portrait");
            const FormPart* opacity = part_named(req, "opacity");
            const FormPart* position = part_named(req, "position");
            // The two null tests are equal when both images or neither were sent, so exactly one
            // image gets through.
            if ((landscape == nullptr) == (portrait == nullptr) || !opacity || !position) {
                return reply.error(422, "one image, opacity and position are required");
            }
            // With exceptions turned off, unreadable text gives a discarded value, which is no
            // number and so ends in the 422 below. "0.5" passes, "half" doesn't, and both 0 and 1
            // are allowed.
            const json value = json::parse(opacity->content, nullptr, false);
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 1) {
                return reply.error(422, "opacity must be a number from 0 to 1");
            }
            const FormPart* image = landscape ? landscape : portrait;
            // The part's name picks both the image key and the event field: "landscape" is stored
            // as wm-landscape and linked from landscape_url.
            const std::string key = req.params[0] + "/wm-" + image->name;
            const std::string url = fake.base_url() + "/images/" + key;
            const bool changed = fake.events().change_event(slug_of(req), [&](json& e) {
                // The watermark may be absent, or null after a delete; indexing into it needs an
                // object. An existing object is kept, so uploading the portrait image leaves
                // landscape_url alone, while opacity and position are shared and take the latest
                // values.
                if (!e.contains("watermark") || !e["watermark"].is_object()) e["watermark"] = json::object();
                e["watermark"][image->name + "_url"] = url;
                e["watermark"]["opacity"] = value;
                e["watermark"]["position"] = position->content;
            });
            if (!changed) return reply.error(404, "Event not found");
            fake.events().set_image(key, image->content);
            reply.json(200, {{"ok", true}});
        },
        authed);

    fake.route(
        "watermark.update", "PATCH", "/api/v1/app/events/([^/]+)/watermark",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const json body = req.json();
            if (!body.is_object() || !body.contains("opacity") || !body["opacity"].is_number() ||
                !is_text(body, "position")) {
                return reply.error(422, "opacity and position are required");
            }
            // Carries a second result out of the callback, because change_event's own result only
            // tells whether the event exists. The two together choose between the two 404
            // messages.
            bool had_watermark = false;
            const bool known = fake.events().change_event(slug_of(req), [&](json& e) {
                had_watermark = e.contains("watermark") && e["watermark"].is_object();
                if (!had_watermark) return;
                e["watermark"]["opacity"] = body["opacity"];
                e["watermark"]["position"] = body["position"];
            });
            if (!known) return reply.error(404, "Event not found");
            if (!had_watermark) return reply.error(404, "The event has no watermark");
            reply.json(200, {{"ok", true}});
        },
        authed);

    fake.route(
        "watermark.delete", "DELETE", "/api/v1/app/events/([^/]+)/watermark",
        [&fake](FakeRequest& req, FakeReply& reply) {
            // The key is set to null, not erased, and the is_object() tests in the other watermark
            // routes read that as no watermark. Deleting twice therefore gives 204 both times. The
            // stored image bytes are not touched.
            if (!fake.events().change_event(slug_of(req), [](json& e) { e["watermark"] = nullptr; })) {
                return reply.error(404, "Event not found");
            }
            reply.no_content();
        },
        authed);
}

void register_photos(FakeService& fake, const RouteOptions& authed) {
    fake.route(
        "photos.list", "GET", "/api/v1/app/events/([^/]+)/photos",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const std::string slug = slug_of(req);
            if (!fake.events().event(slug)) return reply.error(404, "Event not found");
            const auto query = query_values(req.query);
            // A missing or empty value, or one with a character that is no digit, such as "-1" or
            // "2x", gives the fallback.
            auto number = [&](const char* key, std::uint64_t fallback) {
                const auto it = query.find(key);
                if (it == query.end() || it->second.empty() ||
                    !std::all_of(it->second.begin(), it->second.end(), ::isdigit)) {
                    return fallback;
                }
                return static_cast<std::uint64_t>(std::stoull(it->second));
            };
            // The lower bound of 1 matters for the unsigned arithmetic below: page 0 would make
            // page - 1 wrap round to a huge number.
            const std::uint64_t page = std::max<std::uint64_t>(1, number("page", 1));
            const std::uint64_t per_page = std::max<std::uint64_t>(1, number("per_page", 60));
            const auto status = query.find("status");
            const auto bib = query.find("bib");
            json matching = json::array();
            for (const json& p : fake.events().photos(slug)) {
                // Both filters must match when both are given. A photo without a status counts as
                // having an empty one.
                if (status != query.end() && p.value("status", std::string()) != status->second) continue;
                if (bib != query.end()) {
                    const json bibs = p.value("bibs", json::array());
                    // The bib is compared as a JSON string, so "12" in the query matches a stored
                    // "12" but not the number 12.
                    if (std::find(bibs.begin(), bibs.end(), json(bib->second)) == bibs.end()) continue;
                }
                matching.push_back(p);
            }
            json photos = json::array();
            // With 130 matches and 60 per page, page 2 covers positions 60 to 119 and has_next is
            // true, as 120 < 130; page 3 holds the last ten. A page past the end gives an empty
            // list. The total counts all matches after filtering, not those on the page.
            const std::uint64_t first = (page - 1) * per_page;
            for (std::uint64_t i = first; i < matching.size() && i < first + per_page; ++i) {
                photos.push_back(matching[i]);
            }
            reply.json(200, {{"photos", photos},
                             {"total", matching.size()},
                             {"page", page},
                             {"has_next", first + per_page < matching.size()}});
        },
        authed);

    fake.route(
        "photos.delete", "POST", "/api/v1/app/events/([^/]+)/photos/delete",
        [&fake](FakeRequest& req, FakeReply& reply) {
            const json body = req.json();
            if (!body.is_object() || !body.contains("photo_ids") || !body["photo_ids"].is_array()) {
                return reply.error(422, "photo_ids is required");
            }
            // The service takes at most 200 ids per request.
            if (body["photo_ids"].size() > 200) return reply.error(422, "At most 200 photos at once");
            // The set merges repeated ids, though the limit above counts them as sent. All ids are
            // checked before anything is removed, so one that is no text leaves every photo in
            // place.
            std::set<std::string> ids;
            for (const json& id : body["photo_ids"]) {
                if (!id.is_string()) return reply.error(422, "photo ids are texts");
                ids.insert(id.get<std::string>());
            }
            reply.json(200, {{"deleted", fake.events().remove_photos(slug_of(req), ids)}});
        },
        authed);

    // Registered without the bearer option, unlike the other routes here. The pattern (.+) also
    // takes slashes, so the whole key, such as slug/banner, arrives as one parameter and is used
    // undecoded to match how the upload routes stored it.
    fake.route("images", "GET", "/images/(.+)", [&fake](FakeRequest& req, FakeReply& reply) {
        const auto bytes = fake.events().image(req.params[0]);
        if (!bytes) return reply.error(404, "Image not found");
        reply.status = 200;
        reply.body = *bytes;
        reply.set_header("Content-Type", "application/octet-stream");
    });
}

}  // namespace

// The handlers keep a reference to fake, which must outlive them. The bearer option is set once
// here and handed to each group.
void register_event_routes(FakeService& fake) {
    const RouteOptions authed{.bearer = true};
    register_event_changes(fake, authed);
    register_event_media(fake, authed);
    register_watermark(fake, authed);
    register_photos(fake, authed);
}

}  // namespace lro::test
