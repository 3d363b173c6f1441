// EventsApi on the service client: each call works on its own copy of the client, which shares the HTTP
// client and the token store with every other copy.
#include <algorithm>
#include <utility>

#include "lro/api/url.h"
#include "lro/events/event_requests.h"
#include "lro/events/events_api.h"
#include "lro/events/multipart.h"
#include "lro/events/watermark_values.h"

namespace lro {

namespace {

using nlohmann::json;

// Without a date the key stays in the body with an explicit null, rather than being left out.
json date_value(const std::optional<std::string>& date) {
    return date ? json(*date) : json(nullptr);
}

// Only "https://", as written; plain http only when the service itself is plain http on this machine
// (a local test service), so an image URL can never make the client fetch in clear over a network.
bool is_fetchable_image_url(const ApiClient& client, const std::string& url) {
    if (url.starts_with("https://")) return true;
    if (!url.starts_with("http://")) return false;
    return client.base_url().starts_with("http://") && is_loopback_host(url_host(client.base_url())) &&
           is_loopback_host(url_host(url));
}

// The one member is const and no method changes it. Arguments come by value and the helpers are
// static, so once a method has copied client_ it works on its own locals only. Keep that order in
// new methods, because callers may drop the object during a call.
class ClientEventsApi final : public EventsApi {
  public:
    explicit ClientEventsApi(ApiClient client) : client_(std::move(client)) {}

    Result<std::vector<ManagedEvent>> list_events() override {
        const ApiClient c = client_;
        return request_json(c, "GET", "/events", std::nullopt, decode_managed_event_list);
    }

    Result<ManagedEvent> get_event(std::string slug) override {
        const ApiClient c = client_;
        // fetch_event also sets the detailed flag, which tells this record from the ones
        // list_events gives.
        return fetch_event(c, slug);
    }

    Result<OrgInfo> get_org(std::string org_slug) override {
        const ApiClient c = client_;
        const auto segment = path_segment(org_slug);
        // An unusable name ends the call before any request is made.
        if (!segment) return segment.error();
        return request_json(c, "GET", "/orgs/" + segment.value(), std::nullopt, decode_org_info);
    }

    Result<ManagedEvent> create_event(EventInput input) override {
        const ApiClient c = client_;
        const json body = {{"date", date_value(input.date)},
                           {"description", input.description},
                           {"name", input.name},
                           {"org_slug", input.org_slug},
                           {"visibility", input.visibility}};
        // The answer to this POST is the event itself, so it is marked detailed directly and no
        // second request follows, unlike the changes that go through change_then_get_event.
        return detailed(request_json(c, "POST", "/events", body, decode_managed_event));
    }

    Result<ManagedEvent> update_event(std::string slug, EventInput input) override {
        const ApiClient c = client_;
        const json body = {{"date", date_value(input.date)},
                           {"description", input.description},
                           {"name", input.name},
                           {"visibility", input.visibility}};
        const auto path = event_path(slug);
        if (!path) return path.error();
        return detailed(request_json(c, "PATCH", path.value(), body, decode_managed_event));
    }

    Status delete_event(std::string slug) override {
        const ApiClient c = client_;
        const auto path = event_path(slug);
        if (!path) return path.error();
        // The body carries the slug as given while the path carries it encoded: "a/b" is confirmed
        // as "a/b" but addressed as "a%2Fb".
        const json body = {{"confirm", slug}};
        // send_authorized takes a function that builds the request, not a finished request. The
        // lambda captures by reference, so c, path and body must stay alive until the call
        // returns.
        auto answer = c.send_authorized([&] { return json_request(c, "DELETE", path.value(), body); });
        if (!answer) return answer.error();
        return read_done_answer(answer.value());
    }

    Result<ManagedEvent> regenerate_access_code(std::string slug) override {
        const ApiClient c = client_;
        return change_then_get_event(c, slug, "POST", "/access-code/regenerate", std::nullopt);
    }

    Result<ManagedEvent> regenerate_event_code(std::string slug) override {
        const ApiClient c = client_;
        return change_then_get_event(c, slug, "POST", "/event-code/regenerate", std::nullopt);
    }

    Result<std::string> get_qr(std::string slug, std::string format, std::uint32_t size,
                               std::uint8_t label) override {
        const ApiClient c = client_;
        const auto qr = event_path(slug, "/qr");
        if (!qr) return qr.error();
        // format is free text and is encoded so that a "&" in it can't start another parameter.
        // The two numbers need no encoding, and to_string widens the 8-bit label to an int, so 7
        // is written as "7" and not as a character.
        const std::string path = qr.value() + "?format=" + percent_encode(format) +
                                 "&size=" + std::to_string(size) + "&label=" + std::to_string(label);
        auto answer = c.send_authorized([&] { return json_request(c, "GET", path, std::nullopt); });
        if (!answer) return answer.error();
        return read_bytes_answer(answer.value());
    }

    Result<ManagedEvent> upload_banner(std::string slug, std::string path) override {
        const ApiClient c = client_;
        const auto target = event_path(slug, "/banner");
        if (!target) return target.error();
        // The slug is checked before the file is read, and the file before anything is sent, so
        // either failure leaves the service untouched.
        auto file = read_image_file("file", path);
        if (!file) return file.error();
        // A failed send needs no check here: event_after_change takes the whole Result and passes
        // its error on. The empty braces mean no form fields beside the file.
        return event_after_change(c, slug, send_multipart(c, target.value(), {file.value()}, {}));
    }

    Result<ManagedEvent> set_cover(std::string slug, std::string photo_id) override {
        const ApiClient c = client_;
        return change_then_get_event(c, slug, "POST", "/cover", json{{"photo_id", photo_id}});
    }

    Result<ManagedEvent> upload_watermark(std::string slug, std::string path, bool portrait,
                                          WatermarkSettings settings) override {
        const ApiClient c = client_;
        const auto target = event_path(slug, "/watermark");
        if (!target) return target.error();
        // The part name is the one place where the orientation is sent; the path and the fields
        // are the same for both.
        auto file = read_image_file(portrait ? "portrait" : "landscape", path);
        if (!file) return file.error();
        const std::vector<FormField> fields = {{"opacity", opacity_field_text(settings.opacity)},
                                               {"position", settings.position}};
        return event_after_change(c, slug, send_multipart(c, target.value(), {file.value()}, fields));
    }

    Result<ManagedEvent> update_watermark(std::string slug, WatermarkSettings settings) override {
        const ApiClient c = client_;
        // Opacity is a JSON value here but text in the multipart form of upload_watermark, hence
        // the two separate conversion functions.
        const json body = {{"opacity", opacity_json_value(settings.opacity)},
                           {"position", settings.position}};
        return change_then_get_event(c, slug, "PATCH", "/watermark", body);
    }

    Result<ManagedEvent> delete_watermark(std::string slug) override {
        const ApiClient c = client_;
        return change_then_get_event(c, slug, "DELETE", "/watermark", std::nullopt);
    }

    Result<PhotoPage> list_photos(std::string slug, PhotoFilter filter, std::uint32_t page) override {
        const ApiClient c = client_;
        const auto path = photos_path(slug, filter, page);
        if (!path) return path.error();
        auto answer = request_json(c, "GET", path.value(), std::nullopt, decode_photo_page);
        if (!answer) return answer.error();
        // A reference into the answer lets the photo list be moved out instead of copied; a.photos
        // must not be read after that.
        PhotoPageAnswer& a = answer.value();
        PhotoPage out;
        out.photos = std::move(a.photos);
        out.total = a.total;
        out.page = a.page;
        // next_page below is filled in even when has_next is false, so callers must test has_next
        // first. It counts from the page in the answer, or from the requested one when the answer
        // gave 0: asking for page 3 and getting 0 gives 4, getting 5 gives 6.
        out.has_next = a.has_next;
        // Wraps at 32 bits, like the page numbers themselves.
        out.next_page = (a.page != 0 ? a.page : page) + 1u;
        return out;
    }

    Result<std::uint64_t> delete_photos(std::string slug, std::vector<std::string> photo_ids) override {
        const ApiClient c = client_;
        const auto path = event_path(slug, "/photos/delete");
        if (!path) return path.error();
        std::uint64_t total = 0;
        // Each round takes the half-open range from..to: 450 ids go as 0..200, 200..400 and
        // 400..450. An empty list skips the loop and returns 0, though the slug has been checked
        // by then.
        for (std::size_t from = 0; from < photo_ids.size(); from += kPhotoDeleteChunk) {
            const std::size_t to = std::min(photo_ids.size(), from + kPhotoDeleteChunk);
            const json body = {
                {"photo_ids", std::vector<std::string>(photo_ids.begin() + static_cast<std::ptrdiff_t>(from),
                                                       photo_ids.begin() + static_cast<std::ptrdiff_t>(to))}};
            auto deleted = request_json(c, "POST", path.value(), body, decode_deleted_count);
            // The sum of the earlier chunks is not returned with the error, so a caller can't tell
            // from it how many photos are already gone.
            if (!deleted) return deleted.error();
            // A request deletes at most the photos it names, whatever count the service gives.
            total += std::min<std::uint64_t>(deleted.value(), to - from);
        }
        return total;
    }

    Result<std::string> fetch_image(std::string url, StillWanted still_wanted) override {
        const ApiClient c = client_;
        // The URL check comes before the request is built, so a refused URL causes no traffic.
        if (!is_fetchable_image_url(c, url)) return ApiError::local("not an absolute image URL");
        HttpRequest request;
        request.url = url;
        request.still_wanted = std::move(still_wanted);
        request.drop_when_stalled = true;
        // This uses send and not send_authorized, because image URLs may lead to other hosts and
        // the fetch must go without the token.
        auto outcome = c.send(request);
        // std::get below throws when the variant holds a failure, so the failure has to be tested
        // first.
        if (auto* failure = std::get_if<HttpFailure>(&outcome)) return network_error(*failure);
        return read_bytes_answer(std::get<HttpResponse>(outcome));
    }

  private:
    // A change on "/events/{slug}{tail}", then the event fetched afresh.
    static Result<ManagedEvent> change_then_get_event(const ApiClient& c, const std::string& slug,
                                                      std::string_view method, std::string_view tail,
                                                      const std::optional<json>& body) {
        const auto path = event_path(slug, tail);
        if (!path) return path.error();
        return send_then_get_event(c, slug, method, path.value(), body);
    }

    // Sets the flag on success and passes an error through unchanged. The decoder can't set it,
    // since it doesn't know whether its object came from a list or from a single answer.
    static Result<ManagedEvent> detailed(Result<ManagedEvent> event) {
        if (event) event->detailed = true;
        return event;
    }

    const ApiClient client_;
};

}  // namespace

// The constructor takes the client by value, so the new object holds its own copy and the caller's
// client may go away.
std::shared_ptr<EventsApi> make_events_api(const ApiClient& client) {
    return std::make_shared<ClientEventsApi>(client);
}

}  // namespace lro
