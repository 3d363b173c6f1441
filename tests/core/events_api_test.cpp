// The event-management operations against the fake service: what each one sends (method, target, body,
// token), the one refresh after a 401, the photo paging and filters, chunked deletion, image URLs, and
// answers past the client's size cap.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "fake_service.h"
#include "lro/api/account_calls.h"
#include "lro/events/events_api.h"

using namespace lro;
using namespace lro::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Drives EventsApi through a real ApiClient against FakeService, which records each request and
// can be told to fail or to answer oddly. The fixture gives each test its own service, signed-in
// client and image file. Most tests run a table of calls, reduce each result to text with
// outcome(), and compare the requests the fake recorded. The record grows until clear_requests(),
// so loops clear it before each call they inspect. Tokens are changed through the client, and the
// API object made from it must follow.
constexpr const char* kPrefix = "/api/v1/app";

// A small PNG-like file without line breaks, so any multipart reader keeps it intact.
const std::string kImageBytes("\x89PNG\x1a\x00\x01\x02\xff\xfe-binary-", 18);

// The members are rebuilt for each test, so events deleted or tokens expired in one test do not
// reach the next. Inside a test the fake keeps its state from call to call, which makes the order
// of calls matter.
class EventsApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lro-events-api-XXXXXX";
        // mkdtemp replaces the X characters in the buffer and returns that same buffer, so the
        // pattern has to be a writable array and not a pointer to a literal.
        dir_ = ::mkdtemp(pattern);
        image_path = (dir_ / "mark.png").string();
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before any upload reads the file.
        std::ofstream(image_path, std::ios::binary) << kImageBytes;

        fake.add_user("ana", "secret", {{"id", "u-1"}, {"username", "ana"}, {"role", "member"}});
        json spring = event_json("spring-run", "Spring Run");
        spring["watermark"] = {{"opacity", 0.8}, {"position", "center"}};
        // The third slug holds a slash and a question mark, which would change the meaning of a
        // URL if they were pasted in unencoded. The second event exists to be deleted while the
        // tests go on using the first.
        fake.set_events(json::array({spring, event_json("old-run", "Old Run"), event_json("a/b?c", "Odd")}));
        fake.events().set_org("riverside", {{"slug", "riverside"}, {"can_create_events", true}});
        fake.events().set_org("x/y", {{"slug", "x/y"}});
        fake.events().set_photos("spring-run",
                                 json::array({photo_json("p1"), photo_json("p2", "pending", {"12 34"})}));
        fake.events().set_photos("a/b?c", json::array({photo_json("q1")}));
        fake.events().set_qr_bytes("qr-bytes");
        fake.events().set_image("x.jpg", "image-bytes");

        client = ApiClient::create(fake.base_url());
        // The user has to exist before tokens are issued for it. Setting them directly skips a
        // sign-in request, so the record of the fake starts empty.
        auto pair = fake.issue_tokens("ana");
        client.set_tokens(Tokens{pair.access, pair.refresh});
        api = make_events_api(client);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw when removal fails, so cleaning up cannot
        // hide the result of the test.
        fs::remove_all(dir_, ec);
    }

    // One line per request: "METHOD target body", a multipart body shown as its parts.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& r : fake.requests()) {
            std::string body = r.body;
            // A multipart body holds a boundary that differs from upload to upload, so it cannot
            // be compared with fixed text; the tests that care about its contents read the
            // recorded request instead.
            if (r.header("content-type").starts_with("multipart/form-data")) {
                body = "<multipart>";
            }
            out.push_back(r.method + " " + r.target + (body.empty() ? "" : " " + body));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the API object and the client go before the
    // service they talk to. Keep the fake declared ahead of them.
    FakeService fake;
    ApiClient client;
    std::shared_ptr<EventsApi> api;
    std::string image_path;

  private:
    fs::path dir_;
};

// Calls one operation and says whether it succeeded, with the error's kind and text when not.
using Call = std::function<std::string(EventsApi&, const std::string& image)>;

// Dropping the value type lets calls with different results share one table. HTTP errors are
// reduced to their number, such as "http 404"; for other kinds the display text is the only clue.
// Tests that need the value or the message of the service look at the result itself.
template <class T>
std::string outcome(const Result<T>& r) {
    if (r) return "ok";
    const ApiError& e = r.error();
    if (e.is(ApiError::Kind::Http)) return "http " + std::to_string(e.http_error().status);
    return display_api_error(e);
}

struct Operation {
    const char* name;
    Call call;
    std::vector<std::string> requests;  // as sent() shows them
};

std::string p(const std::string& rest) {
    return kPrefix + rest;
}

// Every operation with normal arguments, in interface order, and what it must send.
std::vector<Operation> operations(const std::string& base) {
    // Operations that change an event and return its record send this request after the change, so
    // it stands as the second expected request of eight of them.
    const std::string get_spring = "GET " + p("/events/spring-run");
    // The fetch_image lambda captures base by value because the returned table outlives the
    // reference parameter, which may be bound to a temporary. That entry has to stay last: tests
    // that need a signed-in operation drop it with pop_back().
    return {
        {"list_events",
         [](EventsApi& a, auto&) { return outcome(a.list_events()); },
         {"GET " + p("/events")}},
        {"get_event", [](EventsApi& a, auto&) { return outcome(a.get_event("spring-run")); }, {get_spring}},
        {"get_org",
         [](EventsApi& a, auto&) { return outcome(a.get_org("riverside")); },
         {"GET " + p("/orgs/riverside")}},
        {"create_event",
         [](EventsApi& a, auto&) {
             // A missing date is sent as an explicit null and not left out. The keys of the
             // expected body are in alphabetical order, as nlohmann::json writes its default
             // objects, and not in the order of the fields.
             return outcome(a.create_event({"riverside", "Autumn Ride", "", "private", std::nullopt}));
         },
         {"POST " + p("/events") +
          R"( {"date":null,"description":"","name":"Autumn Ride","org_slug":"riverside","visibility":"private"})"}},
        {"update_event",
         [](EventsApi& a, auto&) {
             // The form type is shared with create_event, but an update does not send the
             // organisation: "elsewhere" must not show up in the expected body.
             return outcome(
                 a.update_event("spring-run", {"elsewhere", "Spring Run", "d", "unlisted", "2026-05-01"}));
         },
         {"PATCH " + p("/events/spring-run") +
          R"( {"date":"2026-05-01","description":"d","name":"Spring Run","visibility":"unlisted"})"}},
        {"delete_event",
         [](EventsApi& a, auto&) { return outcome(a.delete_event("old-run")); },
         {"DELETE " + p("/events/old-run") + R"( {"confirm":"old-run"})"}},
        {"regenerate_access_code",
         [](EventsApi& a, auto&) { return outcome(a.regenerate_access_code("spring-run")); },
         {"POST " + p("/events/spring-run/access-code/regenerate"), get_spring}},
        {"regenerate_event_code",
         [](EventsApi& a, auto&) { return outcome(a.regenerate_event_code("spring-run")); },
         {"POST " + p("/events/spring-run/event-code/regenerate"), get_spring}},
        {"get_qr",
         [](EventsApi& a, auto&) { return outcome(a.get_qr("spring-run", "svg", 1024, 1)); },
         {"GET " + p("/events/spring-run/qr?format=svg&size=1024&label=1")}},
        {"upload_banner",
         [](EventsApi& a, auto& image) { return outcome(a.upload_banner("spring-run", image)); },
         {"POST " + p("/events/spring-run/banner") + " <multipart>", get_spring}},
        {"set_cover",
         [](EventsApi& a, auto&) { return outcome(a.set_cover("spring-run", "p1")); },
         {"POST " + p("/events/spring-run/cover") + R"( {"photo_id":"p1"})", get_spring}},
        {"upload_watermark",
         [](EventsApi& a, auto& image) {
             // The flag selects the portrait image over the landscape one. The recorded line hides
             // the parts, so the flag and the rounded opacity are checked by the multipart test
             // further down.
             return outcome(a.upload_watermark("spring-run", image, true, {0.349f, "top-left"}));
         },
         {"POST " + p("/events/spring-run/watermark") + " <multipart>", get_spring}},
        {"update_watermark",
         [](EventsApi& a, auto&) {
             // 0.5 is exact in binary, so the float is written as 0.5 without stray digits.
             return outcome(a.update_watermark("spring-run", {0.5f, "top-left"}));
         },
         {"PATCH " + p("/events/spring-run/watermark") + R"( {"opacity":0.5,"position":"top-left"})",
          get_spring}},
        {"delete_watermark",
         [](EventsApi& a, auto&) { return outcome(a.delete_watermark("spring-run")); },
         {"DELETE " + p("/events/spring-run/watermark"), get_spring}},
        {"list_photos",
         [](EventsApi& a, auto&) {
             // The spaces around the bib are trimmed and the inner one is encoded: " 12 34 "
             // becomes 12%2034.
             return outcome(a.list_photos("spring-run", {"pending", " 12 34 "}, 1));
         },
         {"GET " + p("/events/spring-run/photos?page=1&per_page=60&status=pending&bib=12%2034")}},
        {"delete_photos",
         [](EventsApi& a, auto&) {
             // Runs after set_cover in the table, which still names p1 as the cover.
             return outcome(a.delete_photos("spring-run", {"p1", "p2"}));
         },
         {"POST " + p("/events/spring-run/photos/delete") + R"( {"photo_ids":["p1","p2"]})"}},
        {"fetch_image",
         [base](EventsApi& a, auto&) { return outcome(a.fetch_image(base + "/images/x.jpg", {})); },
         {"GET /images/x.jpg"}},
    };
}

}  // namespace

TEST_F(EventsApiTest, EachOperationSendsItsRequestWithTheToken) {
    const auto ops = operations(fake.base_url());
    // The fixed count notices when an entry is lost from the table; an operation added to it has
    // to raise the number.
    ASSERT_EQ(ops.size(), 17u);
    for (const auto& op : ops) {
        fake.clear_requests();
        EXPECT_EQ(op.call(*api, image_path), "ok") << op.name;
        // The comparison covers number and order of requests, so an unexpected extra fetch fails
        // as surely as a missing one.
        EXPECT_EQ(sent(), op.requests) << op.name;
        const std::string bearer = "Bearer " + client.current_tokens()->access_token;
        for (const auto& r : fake.requests()) {
            // Image URLs are fetched without the token.
            EXPECT_EQ(r.header("authorization"), r.route == "images" ? "" : bearer)
                << op.name << " " << r.target;
        }
    }
}

TEST_F(EventsApiTest, SignedOutOperationsSendNothing) {
    // Clearing the tokens on the client is enough, which shows that the API object does not work
    // from a copy taken when it was made.
    client.set_tokens(std::nullopt);
    auto ops = operations(fake.base_url());
    ops.pop_back();  // fetch_image needs no sign-in
    for (const auto& op : ops) {
        EXPECT_EQ(op.call(*api, image_path), "signed out, please sign in again") << op.name;
    }
    // Checked once after the loop: the record was never cleared, so a request from any of the
    // operations would still be there.
    EXPECT_TRUE(fake.requests().empty());
}

// Expected order for each operation: the request with the old token, a 401, one refresh, the same
// request with the new token and, for some, the fetch of the event. The retry belongs to the
// single request, so the operation does not start over.
TEST_F(EventsApiTest, RefusedTokenIsRefreshedOnceAndTheSameRequestSentAgain) {
    auto ops = operations(fake.base_url());
    ops.pop_back();
    // Four groups of 16 hex digits joined by hyphens make 67 characters, within the 70 that MIME
    // allows for a boundary.
    const std::regex boundary_pattern("^multipart/form-data; boundary=([0-9a-f]{16}(-[0-9a-f]{16}){3})$");
    for (const auto& op : ops) {
        // Needed on each pass, because the operation before it has just obtained a valid token
        // through its refresh.
        fake.expire_access_tokens();
        fake.clear_requests();
        // Read before the call, since the refresh replaces the token held by the client.
        const std::string old_access = client.current_tokens()->access_token;
        EXPECT_EQ(op.call(*api, image_path), "ok") << op.name;
        EXPECT_EQ(fake.count("auth.refresh"), 1u) << op.name;

        auto all = fake.requests();
        // With the refresh removed, the first two entries are the refused attempt and its repeat.
        // Operations that fetch the event afterwards leave a third, so the check below asks for at
        // least two.
        std::erase_if(all, [](const RecordedRequest& r) { return r.route == "auth.refresh"; });
        ASSERT_GE(all.size(), 2u) << op.name;
        const RecordedRequest& first = all[0];
        const RecordedRequest& again = all[1];
        EXPECT_EQ(first.status, 401) << op.name;
        EXPECT_EQ(first.method + first.target, again.method + again.target) << op.name;
        EXPECT_EQ(first.header("authorization"), "Bearer " + old_access) << op.name;
        EXPECT_EQ(again.header("authorization"), "Bearer " + client.current_tokens()->access_token)
            << op.name;

        std::smatch m1, m2;
        // The match results point into these strings, so the header values are kept in named
        // variables for as long as m1 and m2 are read.
        const std::string type1 = first.header("content-type"), type2 = again.header("content-type");
        if (std::regex_match(type1, m1, boundary_pattern)) {
            ASSERT_TRUE(std::regex_match(type2, m2, boundary_pattern)) << op.name;
            const std::string b1 = m1[1], b2 = m2[1];
            EXPECT_NE(b1, b2) << op.name;
            // The same parts under the new boundary.
            EXPECT_EQ(std::regex_replace(first.body, std::regex(b1), "B"),
                      std::regex_replace(again.body, std::regex(b2), "B"))
                << op.name;
            EXPECT_EQ(again.header("content-length"), std::to_string(again.body.size())) << op.name;
        } else {
            // Without a boundary nothing may differ, so body and type must be identical.
            EXPECT_EQ(first.body, again.body) << op.name;
            EXPECT_EQ(type1, type2) << op.name;
        }
    }
}

// A successful refresh does not help if the service refuses the new token too. The client then
// drops its tokens and reports signed out, so a lasting refusal cannot turn into a loop of
// refreshes.
TEST_F(EventsApiTest, SecondRefusalSignsOutWithoutAThirdAttempt) {
    const std::pair<const char*, std::function<std::string()>> cases[] = {
        {"events.update",
         [&] {
             return outcome(api->update_event("spring-run", {"", "N", "", "public", {}}));
         }},
        {"watermark.upload",
         [&] {
             return outcome(api->upload_watermark("spring-run", image_path, false, {1.0f, "center"}));
         }},
        {"photos.list", [&] { return outcome(api->list_photos("spring-run", {}, 1)); }},
    };
    for (const auto& [route, call] : cases) {
        // The case before ended signed out, so each one starts with a new pair of tokens.
        auto pair = fake.issue_tokens("ana");
        client.set_tokens(Tokens{pair.access, pair.refresh});
        fake.clear_requests();
        // One answer for the first attempt and one for the repeat. The refresh is not scripted and
        // succeeds, which makes the refusal of the repeat the cause of the sign-out.
        fake.script(route, {Fault::error(401, "Not authenticated"), Fault::error(401, "Not authenticated")});
        EXPECT_EQ(call(), "signed out, please sign in again") << route;
        EXPECT_EQ(fake.count(route), 2u) << route;
        EXPECT_EQ(fake.count("auth.refresh"), 1u) << route;
        // First attempt, refresh, repeat.
        EXPECT_EQ(fake.requests().size(), 3u) << route;  // no event fetch after
        EXPECT_FALSE(client.current_tokens()) << route;
    }
}

TEST_F(EventsApiTest, SlugsArePercentEncodedInPaths) {
    // The slash becomes %2F and the question mark %3F. Left as they are, the slash would start a
    // new path segment and the question mark would start the query.
    const std::string odd = p("/events/a%2Fb%3Fc");
    // delete_event stays last for two reasons: it removes the event that the other cases use, and
    // the check after the loop reads its request.
    const std::pair<std::function<std::string()>, std::string> cases[] = {
        {[&] { return outcome(api->get_event("a/b?c")); }, odd},
        {[&] {
             return outcome(api->update_event("a/b?c", {"", "Odd", "", "public", {}}));
         },
         odd},
        {[&] { return outcome(api->regenerate_access_code("a/b?c")); }, odd + "/access-code/regenerate"},
        {[&] { return outcome(api->regenerate_event_code("a/b?c")); }, odd + "/event-code/regenerate"},
        {[&] { return outcome(api->get_qr("a/b?c", "png", 512, 1)); },
         odd + "/qr?format=png&size=512&label=1"},
        {[&] { return outcome(api->upload_banner("a/b?c", image_path)); }, odd + "/banner"},
        {[&] { return outcome(api->set_cover("a/b?c", "q1")); }, odd + "/cover"},
        {[&] {
             return outcome(api->upload_watermark("a/b?c", image_path, false, {0.5f, "center"}));
         },
         odd + "/watermark"},
        {[&] {
             return outcome(api->update_watermark("a/b?c", {0.5f, "center"}));
         },
         odd + "/watermark"},
        {[&] { return outcome(api->delete_watermark("a/b?c")); }, odd + "/watermark"},
        {[&] { return outcome(api->list_photos("a/b?c", {}, 1)); }, odd + "/photos?page=1&per_page=60"},
        {[&] { return outcome(api->delete_photos("a/b?c", {"q1"})); }, odd + "/photos/delete"},
        {[&] { return outcome(api->get_org("x/y")); }, p("/orgs/x%2Fy")},
        {[&] { return outcome(api->delete_event("a/b?c")); }, odd},
    };
    for (const auto& [call, target] : cases) {
        fake.clear_requests();
        EXPECT_EQ(call(), "ok") << target;
        ASSERT_FALSE(fake.requests().empty()) << target;
        // The first recorded request is the operation's own; a follow-up fetch would come after
        // it.
        EXPECT_EQ(fake.requests().front().target, target);
    }
    // The loop leaves the requests of its last case behind. In a JSON body the slug is plain text,
    // since percent encoding belongs to the path.
    EXPECT_EQ(fake.requests().front().body, R"({"confirm":"a/b?c"})");
}

// "." and ".." would be folded away on the way ("DELETE /events/.." would reach the API's root), and an
// empty slug names the collection: each is refused before a request, whatever the operation.
TEST_F(EventsApiTest, SlugsThatNameNoEventAreRefusedWithoutARequest) {
    using SlugCall =
        std::function<std::string(EventsApi&, const std::string& slug, const std::string& image)>;
    // The operations that take a slug, each with otherwise usable arguments. The image file
    // exists, so a refused upload can be blamed on the slug alone.
    const std::pair<const char*, SlugCall> ops[] = {
        {"get_event", [](EventsApi& a, auto& s, auto&) { return outcome(a.get_event(s)); }},
        {"get_org", [](EventsApi& a, auto& s, auto&) { return outcome(a.get_org(s)); }},
        {"update_event",
         [](EventsApi& a, auto& s, auto&) {
             return outcome(a.update_event(s, {"", "N", "", "public", {}}));
         }},
        {"delete_event", [](EventsApi& a, auto& s, auto&) { return outcome(a.delete_event(s)); }},
        {"regenerate_access_code",
         [](EventsApi& a, auto& s, auto&) { return outcome(a.regenerate_access_code(s)); }},
        {"regenerate_event_code",
         [](EventsApi& a, auto& s, auto&) { return outcome(a.regenerate_event_code(s)); }},
        {"get_qr", [](EventsApi& a, auto& s, auto&) { return outcome(a.get_qr(s, "png", 512, 1)); }},
        {"upload_banner",
         [](EventsApi& a, auto& s, auto& image) { return outcome(a.upload_banner(s, image)); }},
        {"set_cover", [](EventsApi& a, auto& s, auto&) { return outcome(a.set_cover(s, "p1")); }},
        {"upload_watermark",
         [](EventsApi& a, auto& s, auto& image) {
             return outcome(a.upload_watermark(s, image, false, {0.5f, "center"}));
         }},
        {"update_watermark",
         [](EventsApi& a, auto& s, auto&) {
             return outcome(a.update_watermark(s, {0.5f, "center"}));
         }},
        {"delete_watermark", [](EventsApi& a, auto& s, auto&) { return outcome(a.delete_watermark(s)); }},
        {"list_photos", [](EventsApi& a, auto& s, auto&) { return outcome(a.list_photos(s, {}, 1)); }},
        {"delete_photos", [](EventsApi& a, auto& s, auto&) { return outcome(a.delete_photos(s, {"p1"})); }},
    };
    for (const std::string slug : {".", "..", ""}) {
        for (const auto& [name, call] : ops) {
            fake.clear_requests();
            // The expected text is built with the same constructor the API is to use, so this
            // checks the kind of refusal and the quoted slug; the wording itself is fixed in the
            // tests of the display texts.
            EXPECT_EQ(call(*api, slug, image_path), display_api_error(ApiError::unusable_name(slug)))
                << name << " " << slug;
            EXPECT_EQ(sent(), std::vector<std::string>{}) << name << " " << slug;
        }
    }
}

// Any other slug is one segment of the path, as it was built: dots included, nothing folded.
TEST_F(EventsApiTest, OtherSlugsStayOneSegmentOfThePath) {
    // A slug that merely contains dots is allowed, because an encoded slash cannot end the
    // segment. In "%2e%2e" the percent sign is itself encoded as %25, so decoding once gives back
    // the literal slug and not two dots.
    const std::pair<const char*, const char*> cases[] = {
        {"...", "/events/..."},
        {".x", "/events/.x"},
        {"a/b", "/events/a%2Fb"},
        {"?x", "/events/%3Fx"},
        {"../", "/events/..%2F"},
        {"%2e%2e", "/events/%252e%252e"},
        {"x/../..", "/events/x%2F..%2F.."},
    };
    for (const auto& [slug, target] : cases) {
        fake.clear_requests();
        (void)api->get_event(slug);
        // The result of the call is ignored because these slugs name no event of the fixture; what
        // counts is that one request went out with exactly this target.
        EXPECT_EQ(sent(), std::vector<std::string>{"GET " + p(target)}) << slug;
    }
}

// The detailed flag tells a caller whether a record came from an answer about one event or from
// the list. The decoders leave it false, so the operations on single events have to set it.
TEST_F(EventsApiTest, RecordsOfSingleEventsAreDetailedAndListRecordsAreNot) {
    auto list = api->list_events();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(list.value()[0].slug, "spring-run");
    for (const auto& e : list.value()) EXPECT_FALSE(e.detailed) << e.slug;

    // The record returned comes from the fetch that follows the change, so it has to carry the new
    // code, compared here with what the service now stores.
    auto fresh = api->regenerate_event_code("spring-run");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->detailed);
    EXPECT_EQ(fresh->event_code, fake.events().event("spring-run")->at("event_code").get<std::string>());

    // Creating an event sends no second request, so here the answer to the POST itself yields the
    // detailed record.
    auto created = api->create_event({"riverside", "New Ride", "", "private", std::nullopt});
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->detailed);
    EXPECT_EQ(created->slug, "new-ride");

    // The upload tab's stricter reader of the same list still reads every event.
    auto for_upload = fetch_events(client);
    ASSERT_TRUE(for_upload) << display_api_error(for_upload.error());
    // The three events of the fixture plus the one just created.
    EXPECT_EQ(for_upload->size(), 4u);
}

TEST_F(EventsApiTest, AcceptedChangeWhoseFetchFailsGivesTheFetchError) {
    // The script applies to the fetch after the upload, not to the upload. A caller can thus get
    // an error although the change was made, and must not take the error as proof that nothing
    // happened.
    fake.script("events.get", {Fault::error(404, "Event not found")});
    auto r = api->upload_banner("spring-run", image_path);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_http_status(404));
    EXPECT_EQ(r.error().http_error().message, "Event not found");
    EXPECT_TRUE(fake.events().image("spring-run/banner"));  // the image is stored all the same
}

TEST_F(EventsApiTest, RefusedChangeFetchesNothing) {
    // When the change itself is refused, its error is returned at once and the event is not
    // fetched.
    fake.script("events.event_code", {Fault::error(409, "Busy")});
    auto r = api->regenerate_event_code("spring-run");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_http_status(409));
    EXPECT_EQ(fake.count("events.get"), 0u);
}

// A success status with a body that cannot be read is reported as a network problem with one fixed
// text. The texts of the decoder do not reach the user, so the same expectation fits each route.
TEST_F(EventsApiTest, UnreadableSuccessAnswersAreDecodingErrors) {
    struct Case {
        const char* route;
        const char* unreadable;  // besides the bodies every route refuses
        std::function<std::string()> call;
    };
    // Each unreadable body is valid JSON with one field of the wrong form, so it fails in the
    // decoder of that route and not in the JSON parser.
    const Case cases[] = {
        {"events", R"({"events":null})", [&] { return outcome(api->list_events()); }},
        {"events.get", R"({"slug":null})", [&] { return outcome(api->get_event("spring-run")); }},
        {"events.create", R"({"photo_count":1.0})",
         [&] {
             return outcome(api->create_event({"riverside", "X", "", "public", {}}));
         }},
        {"orgs.get", R"({"can_create_events":"yes"})", [&] { return outcome(api->get_org("riverside")); }},
        {"photos.list", R"({"photos":[{"id":1}]})",
         [&] { return outcome(api->list_photos("spring-run", {}, 1)); }},
        {"photos.delete", R"({"deleted":-1})",
         [&] { return outcome(api->delete_photos("spring-run", {"p1"})); }},
    };
    for (const auto& c : cases) {
        for (const char* body : {"", "{} {}", "null", "{", c.unreadable}) {
            // One scripted answer serves one call, so it is set again for each body.
            fake.script(c.route, {Fault::answer(200, body)});
            EXPECT_EQ(c.call(), "network problem: error decoding response body") << c.route << " " << body;
        }
    }
}

TEST_F(EventsApiTest, PhotoQuery) {
    struct Case {
        PhotoFilter filter;
        std::uint32_t page;
        const char* query;
    };
    // The bib is trimmed, including Unicode spaces, and left out when nothing remains; the status
    // is sent exactly as given, outer spaces included, and left out when empty. In the last case
    // "12" stands in a literal of its own because the escape \xA0 would otherwise swallow the
    // digits.
    const Case cases[] = {
        {{"done", " 1234 "}, 3, "page=3&per_page=60&status=done&bib=1234"},
        {{"", "   "}, 1, "page=1&per_page=60"},
        {{" done ", "12 34"}, 2, "page=2&per_page=60&status=%20done%20&bib=12%2034"},
        {{"a&b", "\t x/y=1 \n"}, 1, "page=1&per_page=60&status=a%26b&bib=x%2Fy%3D1"},
        {{"", "\xC3\x84"}, 7, "page=7&per_page=60&bib=%C3%84"},
        {{"",
          "\xC2\xA0"
          "12\xE3\x80\x80"},
         1,
         "page=1&per_page=60&bib=12"},  // Unicode spaces
    };
    for (const auto& c : cases) {
        fake.clear_requests();
        EXPECT_EQ(outcome(api->list_photos("spring-run", c.filter, c.page)), "ok") << c.query;
        // Ends the test before the index below could reach into an empty list.
        ASSERT_EQ(fake.requests().size(), 1u);
        EXPECT_EQ(fake.requests()[0].query, c.query);
    }
}

TEST_F(EventsApiTest, PhotoPagingAndFilters) {
    json photos = json::array();
    // Odd numbers are "done" and even ones "error", so the 130 photos split into 65 and 65.
    for (int i = 0; i < 130; ++i)
        photos.push_back(photo_json("p" + std::to_string(i), i % 2 ? "done" : "error", {"7"}));
    fake.events().set_photos("spring-run", photos);

    auto first = api->list_photos("spring-run", {}, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->photos.size(), 60u);
    EXPECT_EQ(first->photos[0].id, "p0");
    EXPECT_EQ(first->total, 130u);
    EXPECT_TRUE(first->has_next);
    EXPECT_EQ(first->next_page, 2u);

    // The filter leaves 65 photos: 60 fill page one and 5 remain for page two. next_page is 3 even
    // though has_next is false, so a caller must look at has_next before asking for it.
    auto last = api->list_photos("spring-run", {"done", "7"}, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->total, 65u);
    EXPECT_EQ(last->photos.size(), 5u);
    EXPECT_FALSE(last->has_next);
    EXPECT_EQ(last->next_page, 3u);
}

TEST_F(EventsApiTest, NextPageComesFromTheAnswerOrTheRequest) {
    struct Case {
        const char* answer;
        std::uint32_t requested;
        std::uint32_t next;
    };
    // The next page is the answer's page plus one, or the requested page plus one when the answer
    // gives none or zero: page 0 for request 4 leads to 5, while page 5 for request 1 leads to 6.
    // After the largest 32-bit number the sum wraps to 0.
    const Case cases[] = {
        {R"({"photos":[],"has_next":false})", 2, 3},
        {R"({"page":0})", 4, 5},
        {R"({"page":5})", 1, 6},
        {R"({"page":4294967295})", 1, 0},
    };
    for (const auto& c : cases) {
        fake.script("photos.list", {Fault::answer(200, c.answer)});
        auto page = api->list_photos("spring-run", {}, c.requested);
        ASSERT_TRUE(page) << c.answer;
        EXPECT_EQ(page->next_page, c.next) << c.answer;
        EXPECT_TRUE(page->photos.empty());
    }
}

TEST_F(EventsApiTest, PhotosAreDeletedInChunksOf200) {
    json photos = json::array();
    std::vector<std::string> ids;
    // 450 is two full chunks and a partial one, so both the repeated and the shorter last request
    // occur.
    for (int i = 0; i < 450; ++i) {
        ids.push_back("d" + std::to_string(i));
        photos.push_back(photo_json(ids.back()));
    }
    fake.events().set_photos("spring-run", photos);

    auto deleted = api->delete_photos("spring-run", ids);
    ASSERT_TRUE(deleted);
    // The total is the sum of the counts from the three answers.
    EXPECT_EQ(deleted.value(), 450u);
    const auto sent = fake.requests("photos.delete");
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> in_order;
    std::vector<std::size_t> sizes;
    for (const auto& r : sent) {
        const json body = json::parse(r.body);
        sizes.push_back(body["photo_ids"].size());
        for (const auto& id : body["photo_ids"]) in_order.push_back(id);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));
    // Joined again, the chunks give the ids in their original order, with none lost or repeated at
    // the borders after 200 and 400.
    EXPECT_EQ(in_order, ids);
}

// Each request deletes at most the photos it names, whatever count comes back: the sum never wraps.
TEST_F(EventsApiTest, ADeletedCountIsHeldToTheIdsOfItsRequest) {
    // The ids may repeat, since the limit is the number of ids sent and not the number of distinct
    // photos.
    const std::vector<std::string> ids(450, "p1");
    // Each of the three answers claims the largest 64-bit number. Held to the ids of its request,
    // they count as 200 + 200 + 50 = 450; added as they are, they would wrap to
    // 18446744073709551613.
    fake.set_handler_override("photos.delete", [](FakeRequest&, FakeReply& reply) {
        reply.status = 200;
        reply.body = R"({"deleted": 18446744073709551615})";
    });
    auto deleted = api->delete_photos("spring-run", ids);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted.value(), 450u);
}

TEST_F(EventsApiTest, FailedChunkEndsTheDeletion) {
    std::vector<std::string> ids(450, "p1");
    // The empty fault lets the first chunk through and the second one fails. The third is not
    // sent, and the 200 deletions already made are not reported, because the result holds either a
    // count or an error.
    fake.script("photos.delete", {Fault{}, Fault::error(500, "Storage down")});
    auto deleted = api->delete_photos("spring-run", ids);
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(deleted.error().is_http_status(500));
    EXPECT_TRUE(deleted.error().http_error().retryable);
    // The error is marked retryable, yet the operation does not retry by itself; that is left to
    // the caller.
    EXPECT_EQ(fake.count("photos.delete"), 2u);

    fake.clear_requests();
    // An empty list succeeds with zero and needs no request.
    auto none = api->delete_photos("spring-run", {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none.value(), 0u);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(EventsApiTest, ImageUrlsOtherThanHttpsAreRefusedWithoutARequest) {
    const std::string cases[] = {
        "HTTPS://127.0.0.1/images/x.jpg",
        "ftp://127.0.0.1/images/x.jpg",
        "/images/x.jpg",
        "images/x.jpg",
        "",
        "http://example.com/images/x.jpg",  // plain http leaves this machine: never
        "Http://127.0.0.1/images/x.jpg",
    };
    for (const auto& url : cases) {
        auto r = api->fetch_image(url, {});
        ASSERT_FALSE(r) << url;
        // A local error shows that the refusal came before any connection; a failed connection
        // would be a network error.
        EXPECT_TRUE(r.error().is(ApiError::Kind::Local)) << url;
        EXPECT_EQ(r.error().text(), "not an absolute image URL") << url;
    }
    EXPECT_TRUE(fake.requests().empty());

    // The address of the fake service is accepted, which shows that the refusals above depend on
    // the URL and not on the image. An unknown image there is an ordinary HTTP error.
    auto bytes = api->fetch_image(fake.base_url() + "/images/x.jpg", {});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value(), "image-bytes");
    auto missing = api->fetch_image(fake.base_url() + "/images/none.jpg", {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_http_status(404));
}

TEST_F(EventsApiTest, ImagesUploadedAreServedAtTheEventsUrls) {
    // The cover URL comes from the fetch after the upload, so following it checks the whole way
    // round. The image contains a zero byte and bytes that are not UTF-8, and the comparison would
    // show any text conversion on the way.
    auto event = api->upload_banner("spring-run", image_path);
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->cover_url);
    auto cover = api->fetch_image(*event->cover_url, {});
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover.value(), kImageBytes);
}

TEST_F(EventsApiTest, QrBytesAreTheAnswerUnchanged) {
    // The length of 10 keeps the two zero bytes at the end. They and the line breaks would be lost
    // or changed if the answer were handled as text.
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    fake.events().set_qr_bytes(png);
    auto qr = api->get_qr("spring-run", "png", 512, 1);
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr.value(), png);

    // With a failing status the body is read as an error and not handed back as image data.
    fake.script("events.qr", {Fault::error(403, "Not yours")});
    auto refused = api->get_qr("spring-run", "png", 512, 1);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is_http_status(403));
}

TEST_F(EventsApiTest, AnswersPastTheSizeCapAreNetworkErrors) {
    const std::size_t cap = 32 * 1024 * 1024;
    // One byte over the limit of 33554432 bytes, the smallest answer that has to be refused.
    const std::string too_big(cap + 1, 'x');
    fake.events().set_qr_bytes(too_big);
    fake.events().set_image("big.jpg", too_big);
    // Readable answers but for their size: white space may follow the JSON value.
    fake.script("events", {Fault::answer(200, R"({"events":[]})" + std::string(cap, ' '))});
    fake.script("photos.list", {Fault::answer(200, R"({"photos":[]})" + std::string(cap, ' '))});

    // The same limit must hold for JSON answers and raw bytes alike, and for the image fetched
    // outside the API paths.
    const std::pair<const char*, std::function<std::string()>> cases[] = {
        {"list", [&] { return outcome(api->list_events()); }},
        {"photos", [&] { return outcome(api->list_photos("spring-run", {}, 1)); }},
        {"qr", [&] { return outcome(api->get_qr("spring-run", "png", 1024, 1)); }},
        {"image", [&] { return outcome(api->fetch_image(fake.base_url() + "/images/big.jpg", {})); }},
    };
    for (const auto& [what, call] : cases) {
        const std::string text = call();
        // Failure messages show just the first 200 characters, so a wrongly accepted answer cannot
        // flood the output.
        EXPECT_TRUE(text.starts_with("network problem: ")) << what << ": " << text.substr(0, 200);
        EXPECT_NE(text.find("larger than 32 MiB"), std::string::npos) << what << ": " << text.substr(0, 200);
    }
}

// The watermark body read by Python's own MIME parser, not by ours.
TEST_F(EventsApiTest, WatermarkBodyReadsAsMultipartForAnIndependentParser) {
    // The opacity is written with two decimals, so 0.349 has to arrive as 0.35, and the flag must
    // name the file part "portrait".
    auto event = api->upload_watermark("spring-run", image_path, true, {0.349f, "top-left"});
    ASSERT_TRUE(event) << display_api_error(event.error());
    EXPECT_EQ(event->watermark->position, "top-left");
    ASSERT_TRUE(event->watermark->portrait_url);

    const auto uploads = fake.requests("watermark.upload");
    ASSERT_EQ(uploads.size(), 1u);
    const RecordedRequest& r = uploads[0];
    const std::string type = r.header("content-type");
    std::smatch m;
    // The loose pattern takes whatever boundary was sent, so the parsing below can go on even if
    // the strict check of its form fails.
    ASSERT_TRUE(std::regex_match(type, m, std::regex("^multipart/form-data; boundary=(.*)$")));
    const std::string boundary = m[1];
    EXPECT_TRUE(std::regex_match(boundary, std::regex("^[0-9a-f]{16}(-[0-9a-f]{16}){3}$"))) << boundary;

    // Per part: boundary + part header + content + 10; the closing line: boundary + 6.
    const std::string file_header =
        "Content-Disposition: form-data; name=\"portrait\"; filename=\"mark.png\"\r\nContent-Type: image/png";
    const std::string opacity_header = "Content-Disposition: form-data; name=\"opacity\"";
    const std::string position_header = "Content-Disposition: form-data; name=\"position\"";
    // The 10 is two hyphens and a line break around the boundary (4), the blank line that ends the
    // part header (4) and the break after the content (2); the 6 is four hyphens and a line break.
    // The 4 and 8 are the lengths of "0.35" and "top-left".
    const std::size_t expected = (boundary.size() + file_header.size() + kImageBytes.size() + 10) +
                                 (boundary.size() + opacity_header.size() + 4 + 10) +
                                 (boundary.size() + position_header.size() + 8 + 10) + boundary.size() + 6;
    EXPECT_EQ(r.body.size(), expected);
    EXPECT_EQ(r.header("content-length"), std::to_string(expected));

    // Placed in the temporary directory of the fixture, so TearDown removes it with the image.
    const fs::path body_file = fs::path(image_path).parent_path() / "body.eml";
    {
        std::ofstream out(body_file, std::ios::binary);
        // The parser finds the boundary in the content type, so the header of the request is put
        // in front of the body, with an empty line between them as in a mail message.
        out << "Content-Type: " << type << "\r\nMIME-Version: 1.0\r\n\r\n" << r.body;
    }
    // The script uses double quotes throughout because the shell command wraps it in single
    // quotes. Contents are printed as hex, so arbitrary bytes survive the trip through JSON.
    const std::string script =
        "import sys, json\n"
        "from email import policy\n"
        "from email.parser import BytesParser\n"
        "msg = BytesParser(policy=policy.HTTP).parsebytes(sys.stdin.buffer.read())\n"
        "parts = []\n"
        "for part in msg.iter_parts():\n"
        "    parts.append([part.get_param(\"name\", header=\"content-disposition\"), part.get_filename(),\n"
        "                  part.get(\"content-type\"), part.get_payload(decode=True).hex()])\n"
        "print(json.dumps({\"multipart\": msg.is_multipart(), \"defects\": len(msg.defects), \"parts\": "
        "parts}))\n";
    const std::string command = "python3 -c '" + script + "' < '" + body_file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // Checked before the output is parsed: if Python is missing or the script fails, the exit
    // status is not zero and the test ends here.
    ASSERT_EQ(::pclose(pipe), 0) << output;

    // Lower-case digits, two per byte, to match what hex() prints in Python.
    auto hex = [](const std::string& s) {
        std::string out;
        static const char* digits = "0123456789abcdef";
        // The unsigned type matters for bytes such as 0x89: as a signed char it could be negative,
        // and the shift would give an index outside the digits.
        for (unsigned char c : s) {
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
        return out;
    };
    const json parsed = json::parse(output);
    EXPECT_EQ(parsed["multipart"], true);
    EXPECT_EQ(parsed["defects"], 0);
    // The nulls stand for a missing file name and a missing content type: the two text parts carry
    // neither. The order of the parts is compared as well.
    const json want = json::array({json::array({"portrait", "mark.png", "image/png", hex(kImageBytes)}),
                                   json::array({"opacity", nullptr, nullptr, hex("0.35")}),
                                   json::array({"position", nullptr, nullptr, hex("top-left")})});
    EXPECT_EQ(parsed["parts"], want);
}

TEST_F(EventsApiTest, MissingImageFileSendsNothing) {
    const std::string missing = image_path + ".gone";
    const std::pair<const char*, std::function<std::string()>> cases[] = {
        {"banner", [&] { return outcome(api->upload_banner("spring-run", missing)); }},
        {"watermark",
         [&] {
             return outcome(api->upload_watermark("spring-run", missing, true, {1.0f, "center"}));
         }},
    };
    // The text is the system's own message for a missing file. The file has to be read before
    // anything is sent, so neither the upload nor the fetch of the event takes place.
    for (const auto& [what, call] : cases) EXPECT_EQ(call(), "No such file or directory") << what;
    EXPECT_TRUE(fake.requests().empty());
}
