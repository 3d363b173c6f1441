#pragma once
// EventsApi: the 17 event-management operations of the service, as the events tab calls them.
//
// Every operation blocks until its answer is read, so run it on the runtime's "lro-net" pool, never on
// the UI thread. An implementation is safe to call from many threads at once, and one call owns all it
// uses: the handle may be dropped while calls still run. Each operation yields its value or an
// ApiError:
//   Network    transport failure, an answer past the client's 32 MiB cap, or a 2xx answer that is not
//              the expected record ("error decoding response body");
//   Http       any other non-2xx status (message from the service's "detail");
//   SignedOut  no tokens, or a 401 again after the one shared refresh (the tokens are then cleared);
//   Local      a local check or file failed; nothing was sent.
//   UnusableName  a slug of "", "." or "..", which names no event; nothing was sent.
// Operations that change an event without answering with it fetch it again with GET "/events/{slug}";
// the records they return, and those of get_event, create_event and update_event, have detailed set.
// Slugs are percent-encoded in paths, so "a/b?c" goes as "a%2Fb%3Fc" and can never add a segment, nor
// (refused) take one away.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lro/api/api_client.h"
#include "lro/events/event_records.h"
#include "lro/util/result.h"

namespace lro {

// What the event form gives for a new or changed event.
struct EventInput {
    std::string org_slug;  // only sent by create_event
    std::string name;
    std::string description;
    std::string visibility;           // "public", "unlisted" or "private"
    std::optional<std::string> date;  // "YYYY-MM-DD", or none (sent as null)
};

// The watermark's opacity (a fraction, clamped to 0..1 and rounded to hundredths when sent) and its
// position word, passed through unchanged.
struct WatermarkSettings {
    float opacity = 1.0f;
    std::string position;
};

// Filters of the photo list: an empty status, or a bib that is empty after trimming, filters nothing.
struct PhotoFilter {
    std::string status;
    std::string bib;
};

// One page of the photo list.
struct PhotoPage {
    std::vector<Photo> photos;
    std::uint64_t total = 0;
    std::uint32_t page = 0;  // as the service gave it (0 when it gave none)
    bool has_next = false;
    std::uint32_t next_page = 0;  // the page to ask for next
};

// The photo list's page size.
inline constexpr std::uint32_t kPhotosPerPage = 60;
// Photo ids per deletion request.
inline constexpr std::size_t kPhotoDeleteChunk = 200;

class EventsApi {
  public:
    virtual ~EventsApi() = default;

    // GET "/events": in the service's order.
    virtual Result<std::vector<ManagedEvent>> list_events() = 0;
    // GET "/events/{slug}".
    virtual Result<ManagedEvent> get_event(std::string slug) = 0;
    // GET "/orgs/{org_slug}".
    virtual Result<OrgInfo> get_org(std::string org_slug) = 0;
    // POST "/events" {"date","description","name","org_slug","visibility"}.
    virtual Result<ManagedEvent> create_event(EventInput input) = 0;
    // PATCH "/events/{slug}" {"date","description","name","visibility"}: never moves the event to
    // another organisation.
    virtual Result<ManagedEvent> update_event(std::string slug, EventInput input) = 0;
    // DELETE "/events/{slug}" {"confirm": slug}.
    virtual Status delete_event(std::string slug) = 0;
    // POST "/events/{slug}/access-code/regenerate", then the event.
    virtual Result<ManagedEvent> regenerate_access_code(std::string slug) = 0;
    // POST "/events/{slug}/event-code/regenerate", then the event.
    virtual Result<ManagedEvent> regenerate_event_code(std::string slug) = 0;
    // GET "/events/{slug}/qr?format=..&size=..&label=..": the image bytes.
    virtual Result<std::string> get_qr(std::string slug, std::string format, std::uint32_t size,
                                       std::uint8_t label) = 0;
    // Multipart POST "/events/{slug}/banner" with the file as part "file", then the event.
    virtual Result<ManagedEvent> upload_banner(std::string slug, std::string path) = 0;
    // POST "/events/{slug}/cover" {"photo_id": id}, then the event.
    virtual Result<ManagedEvent> set_cover(std::string slug, std::string photo_id) = 0;
    // Multipart POST "/events/{slug}/watermark": the file as part "portrait" or "landscape", then the
    // fields "opacity" and "position"; then the event.
    virtual Result<ManagedEvent> upload_watermark(std::string slug, std::string path, bool portrait,
                                                  WatermarkSettings settings) = 0;
    // PATCH "/events/{slug}/watermark" {"opacity": number, "position": text}, then the event.
    virtual Result<ManagedEvent> update_watermark(std::string slug, WatermarkSettings settings) = 0;
    // DELETE "/events/{slug}/watermark", then the event.
    virtual Result<ManagedEvent> delete_watermark(std::string slug) = 0;
    // GET "/events/{slug}/photos?page=..&per_page=60[&status=..][&bib=..]".
    virtual Result<PhotoPage> list_photos(std::string slug, PhotoFilter filter, std::uint32_t page) = 0;
    // POST "/events/{slug}/photos/delete" {"photo_ids": [...]} per 200 ids, in order; the sum of the
    // "deleted" counts, each at most the ids its request named. The first failing request ends it
    // (earlier ones stay deleted); none: 0, no request.
    virtual Result<std::uint64_t> delete_photos(std::string slug, std::vector<std::string> photo_ids) = 0;
    // GET of an absolute "https://" image URL without the token: the image bytes. Any other URL is
    // refused as Local "not an absolute image URL" without a request (plain "http://" only on this
    // machine, when the service itself is reached that way). A media fetch: dropped (Network) when no
    // bytes come for the client's stall limit, or once still_wanted (when given) says false.
    virtual Result<std::string> fetch_image(std::string url, StillWanted still_wanted) = 0;
};

// The operations on a copy of this client (sharing its HTTP client and tokens).
std::shared_ptr<EventsApi> make_events_api(const ApiClient& client);

}  // namespace lro
