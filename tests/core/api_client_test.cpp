// The service client against the fake service: the request pattern with its one refresh, the sign-in
// calls, the account calls, and what goes on the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "lro/api/account_calls.h"
#include "lro/api/auth_calls.h"
#include "raw_http_capture.h"

using namespace lro;
using namespace lro::test;
using nlohmann::json;

namespace {

// The null email is read as an absent value, which the sign-in test checks. One test also puts
// this record into a refresh answer it builds by hand.
const json kUser = {{"id", "u-1"}, {"username", "ana"}, {"email", nullptr}, {"role", "member"}};
// json::array is spelled out so that the outer level stays a list holding one organisation,
// whatever the nested braces would otherwise be taken for.
const json kOrgs = json::array({{{"slug", "riverside"},
                                 {"name", "Riverside Runners"},
                                 {"role", "owner"},
                                 {"status", "active"},
                                 {"can_upload", true},
                                 {"plan", {{"unlimited", false}, {"credits", 1000}, {"used", 10}}}}});

// Every change of the tokens that the client reports.
struct TokenChanges {
    // Guards seen, because the callback runs inside whichever call changes the tokens, and some
    // tests make such calls from std::async threads.
    std::mutex mu;
    // In the order reported; an entry without a value means that the tokens were cleared.
    std::vector<std::optional<Tokens>> seen;
    // The returned function keeps a pointer to this object, so the object must outlive each client
    // given the callback. In the fixture it does: the clients are locals of the test bodies, and
    // this is a member.
    TokenCallback callback() {
        return [this](std::optional<Tokens> t) {
            std::lock_guard lock(mu);
            seen.push_back(std::move(t));
        };
    }
    // Returns a copy made under the lock, so a test can index and compare the list while a client
    // may still report further changes.
    std::vector<std::optional<Tokens>> all() {
        std::lock_guard lock(mu);
        return seen;
    }
};

// gtest builds a new fixture for each test, so the request counts, scripted faults and recorded
// token changes of one test do not reach the next.
class ApiClientTest : public ::testing::Test {
  protected:
    // One user with one organisation and one event. The event carries a "cover" field that the
    // Event record has no place for, so each successful listing also shows that an unknown field
    // does not fail the reading.
    void SetUp() override {
        fake.add_user("ana", "secret", kUser, kOrgs);
        fake.set_events(json::array({{{"slug", "spring-run"},
                                      {"name", "Spring Run"},
                                      {"org", "riverside"},
                                      {"org_name", "Riverside Runners"},
                                      {"visibility", "public"},
                                      {"photo_count", 12},
                                      {"processed_count", 10},
                                      {"can_upload", true},
                                      {"cover", "ignored"}}}));
    }

    // Stores a pair issued directly by the fake instead of signing in. Storing it already calls
    // the callback, so changes holds one entry before the test's own work begins; counts such as
    // "two changes" include it.
    ApiClient signed_in_client() {
        auto client = ApiClient::create(fake.base_url(), changes.callback());
        auto pair = fake.issue_tokens("ana");
        client.set_tokens(Tokens{pair.access, pair.refresh});
        return client;
    }

    FakeService fake;
    TokenChanges changes;
};

}  // namespace

TEST(ApiClientBasics, BaseUrlDropsTrailingSlashesAndPathsGoUnderTheApiPrefix) {
    auto client = ApiClient::create("https://photos.example.com///");
    EXPECT_EQ(client.base_url(), "https://photos.example.com");
    EXPECT_EQ(client.api_url("/auth/login"), "https://photos.example.com/api/v1/app/auth/login");
    EXPECT_EQ(client.platform(), "mac");
}

// White space is trimmed before the suffix is looked at: "studio.local \t" first becomes
// "studio.local", then "studio". Just one ".local" is dropped, in lower case only, and a name left
// empty becomes "Computer".
TEST(ApiClientBasics, DeviceNameFromHostName) {
    const std::pair<std::string, std::string> cases[] = {
        {"studio.local", "studio"},
        {"studio.local \t", "studio"},
        {"  studio  ", "studio"},
        {"studio.LOCAL", "studio.LOCAL"},
        {".local", "Computer"},
        {"", "Computer"},
        {"a.local.local", "a.local"},
        {"\xC2\xA0studio\xE3\x80\x80", "studio"},  // Unicode white space
        {"st\xFFudio", "st\xEF\xBF\xBDudio"},      // invalid UTF-8 replaced
    };
    for (const auto& [host, name] : cases) EXPECT_EQ(device_name_from_host(host), name) << host;
}

// Takes decimal digits with at most one leading plus. The largest 64-bit value is accepted; one
// more gives no value instead of wrapping round to 0, which would look like a real offset.
TEST(ApiClientBasics, UploadOffsetHeader) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"17", 17},
        {"+17", 17},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        HttpResponse r;
        r.headers.emplace_back("Upload-Offset", value);
        EXPECT_EQ(read_upload_offset(r), expected) << value;
    }
    // An absent header gives the same result as an unreadable one, so a caller cannot take it for
    // offset 0.
    EXPECT_EQ(read_upload_offset(HttpResponse{}), std::nullopt);
}

TEST_F(ApiClientTest, SignedRequestWithoutTokensSendsNothing) {
    auto client = ApiClient::create(fake.base_url());
    auto events = fetch_events(client);
    ASSERT_FALSE(events.ok());
    EXPECT_EQ(events.error(), ApiError::signed_out());
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ApiClientTest, A401IsRefreshedOnceAndTheRequestRepeatedWithTheNewToken) {
    auto client = signed_in_client();
    // Copied now, because the refresh replaces the stored pair and the first request must be
    // compared with the token it was sent with.
    const auto old_access = client.current_tokens()->access_token;
    // Only the access token stops working; the refresh token stays good, so the refresh can
    // succeed.
    fake.expire_access_tokens();

    auto events = fetch_events(client);
    // gtest evaluates the streamed text only when the check fails, so error() is not asked of a
    // successful result.
    ASSERT_TRUE(events.ok()) << display_api_error(events.error());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().slug, "spring-run");

    EXPECT_EQ(fake.count("auth.refresh"), 1u);
    auto sent = fake.requests("events");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + old_access);
    EXPECT_EQ(sent[1].header("authorization"), "Bearer " + client.current_tokens()->access_token);
    auto seen = changes.all();
    ASSERT_EQ(seen.size(), 2u);  // the set-up, then the refresh
    // The callback must report the same pair the client now holds, or a listener that saves it
    // would keep a refresh token that is already used up.
    EXPECT_EQ(seen[1], client.current_tokens());
}

TEST_F(ApiClientTest, ASecond401ClearsTheTokensAndSignsOut) {
    auto client = signed_in_client();
    // Scripted faults are used up one per request. The second 401 therefore meets the repeated
    // request, although the refresh in between succeeded and the new token is good.
    fake.script("events", {Fault::error(401, "expired"), Fault::error(401, "expired")});

    auto events = fetch_events(client);
    ASSERT_FALSE(events.ok());
    EXPECT_EQ(events.error(), ApiError::signed_out());
    // The first attempt and one repeat. A client that refreshed again on the second 401 would show
    // more requests here and could loop for as long as the service refuses.
    EXPECT_EQ(fake.count("events"), 2u);
    EXPECT_EQ(fake.count("auth.refresh"), 1u);
    EXPECT_EQ(client.current_tokens(), std::nullopt);
    EXPECT_EQ(changes.all().back(), std::nullopt);

    // Signed out: the next request sends nothing.
    fake.clear_requests();
    // A different call than the one that was refused: the sign-out belongs to the client's tokens
    // and not to one route.
    EXPECT_EQ(fetch_account(client).error(), ApiError::signed_out());
    EXPECT_TRUE(fake.requests().empty());
}

// With both tokens refused there is nothing to repeat the request with, so "me" is asked once and
// the tokens are cleared.
TEST_F(ApiClientTest, ARefusedRefreshSignsOutWithoutRepeatingTheRequest) {
    auto client = signed_in_client();
    fake.expire_access_tokens();
    fake.revoke_refresh_tokens();

    auto account = fetch_account(client);
    ASSERT_FALSE(account.ok());
    EXPECT_EQ(account.error(), ApiError::signed_out());
    EXPECT_EQ(fake.count("me"), 1u);
    EXPECT_EQ(client.current_tokens(), std::nullopt);
    EXPECT_EQ(changes.all().back(), std::nullopt);
}

// Only a refusal of the refresh token ends the sign-in. A server error or a timeout says nothing
// about the token, so the pair is kept for a later try, and the caller gets the refresh's own
// error instead of the 401 that led to it.
TEST_F(ApiClientTest, ARefreshThatFailsOtherwiseKeepsTheTokensAndPassesItsError) {
    auto client = signed_in_client();
    const auto tokens = client.current_tokens();
    fake.expire_access_tokens();

    fake.script("auth.refresh", {Fault::error(500, "refresh is down")});
    auto http = fetch_events(client);
    ASSERT_FALSE(http.ok());
    ASSERT_TRUE(http.error().is(ApiError::Kind::Http));
    EXPECT_EQ(http.error().http_error().status, 500);
    EXPECT_EQ(http.error().http_error().message, "refresh is down");
    EXPECT_EQ(client.current_tokens(), tokens);

    // A refresh that gets no answer in time is a network problem.
    HttpOptions impatient;
    // Far below the 3 seconds by which the scripted refresh answer is delayed, so the client gives
    // up first.
    impatient.total_timeout_ms = 500;
    // A client of its own with its own token store, given the same expired pair. It shares the
    // change recorder, which is why the last check expects two entries.
    auto quick = ApiClient::create(fake.base_url(), changes.callback(), impatient);
    quick.set_tokens(tokens);
    fake.script("auth.refresh", {Fault::delayed(std::chrono::seconds(3))});
    auto network = fetch_events(quick);
    ASSERT_FALSE(network.ok());
    EXPECT_TRUE(network.error().is(ApiError::Kind::Network));
    EXPECT_EQ(quick.current_tokens(), tokens);
    EXPECT_EQ(changes.all().size(), 2u);  // only the two set-ups
}

// Eight calls may all meet a 401 with the same old token. One of them refreshes; the others must
// wait for it or notice that the stored pair has changed, and then go on with the new token.
TEST_F(ApiClientTest, RefreshHappensOnceForConcurrent401s) {
    auto client = signed_in_client();
    fake.expire_access_tokens();

    constexpr int kCalls = 8;
    std::vector<std::future<Result<std::vector<Event>>>> calls;
    for (int i = 0; i < kCalls; ++i) {
        // Copies share the token store, as the queue's and the application's copies do.
        calls.push_back(std::async(std::launch::async, [copy = client] { return fetch_events(copy); }));
    }
    for (auto& c : calls) {
        auto r = c.get();
        EXPECT_TRUE(r.ok()) << display_api_error(r.error());
    }
    // With rotating refresh tokens a second refresh would have been refused and signed the user out.
    EXPECT_EQ(fake.count("auth.refresh"), 1u);
    EXPECT_TRUE(client.current_tokens().has_value());
}

TEST_F(ApiClientTest, ARefusedStaleRefreshTokenDoesNotClearANewerSignIn) {
    auto client = signed_in_client();
    const Tokens stale = *client.current_tokens();
    fake.revoke_refresh_tokens();
    // The refresh of the stale pair is refused while a newer pair is already stored.
    fake.set_handler_override("auth.refresh", [&](FakeRequest&, FakeReply& reply) {
        // This runs while the client waits for the refresh answer, and the answer is written only
        // after set_tokens returns. The token store must therefore not stay locked during the
        // transfer, or the two would wait for each other.
        auto fresh = fake.issue_tokens("ana");
        client.set_tokens(Tokens{fresh.access, fresh.refresh});
        reply.error(401, "Invalid refresh token");
    });
    // The call itself still reports signed out, because its own refresh token was refused; only
    // the clearing of the store is held back.
    EXPECT_EQ(refresh_tokens(client).error(), ApiError::signed_out());
    ASSERT_TRUE(client.current_tokens().has_value());
    EXPECT_NE(client.current_tokens()->refresh_token, stale.refresh_token);
}

// The refresh succeeds with a usable pair, but the store was emptied after it began. Storing that
// pair would sign the user in again against their wish, so the client has to check the store
// before it writes the answer.
TEST_F(ApiClientTest, ASignOutDuringARefreshIsNotUndoneByItsAnswer) {
    auto client = signed_in_client();
    fake.expire_access_tokens();
    fake.set_handler_override("auth.refresh", [&](FakeRequest&, FakeReply& reply) {
        client.set_tokens(std::nullopt);  // the user signs out while the refresh is under way
        const auto fresh = fake.issue_tokens("ana");
        reply.json(200, {{"access_token", fresh.access}, {"refresh_token", fresh.refresh}, {"user", kUser}});
    });
    auto events = fetch_events(client);
    ASSERT_FALSE(events.ok());
    EXPECT_EQ(events.error(), ApiError::signed_out());
    EXPECT_EQ(client.current_tokens(), std::nullopt);
    EXPECT_EQ(fake.count("events"), 1u);  // nothing sent after the sign-out
}

// The message comes from the service's error text, or from the whole body when that is not JSON,
// as with the 502 page. Of these statuses 429, 500 and 502 count as worth retrying and 403 does
// not.
TEST_F(ApiClientTest, OtherRefusalsComeBackAsTheServicesMessage) {
    auto client = signed_in_client();
    const std::tuple<Fault, std::uint16_t, std::string, bool> cases[] = {
        {Fault::error(403, "You may not see these events"), 403, "You may not see these events", false},
        {Fault::error(500, "database is down"), 500, "database is down", true},
        {Fault::answer(502, "<html>Bad gateway</html>"), 502, "<html>Bad gateway</html>", true},
        {Fault::error(429, "slow down"), 429, "slow down", true},
    };
    for (const auto& [fault, status, message, retryable] : cases) {
        fake.script("events", {fault});
        auto r = fetch_events(client);
        ASSERT_FALSE(r.ok());
        ASSERT_TRUE(r.error().is(ApiError::Kind::Http));
        EXPECT_EQ(r.error().http_error(), HttpError::from(message, status));
        // Checked against the table as well, because the expected value above gets its flag from
        // HttpError::from and a wrong rule there could appear on both sides.
        EXPECT_EQ(r.error().http_error().retryable, retryable);
    }
    // None of these refusals may use up a refresh token; in these tests that is kept for a 401.
    EXPECT_EQ(fake.count("auth.refresh"), 0u);
}

// A success status is not enough: an empty body, a repeated key, text after the record, missing
// fields and a wrong key all end in one fixed error. It is of the network kind, since there is no
// refusal by the service to pass on.
TEST_F(ApiClientTest, SuccessAnswersThatAreNotTheRecordAreDecodingErrors) {
    auto client = signed_in_client();
    const Fault cases[] = {
        Fault::answer(204),
        Fault::answer(200, R"({"events": [], "events": []})"),  // a key twice
        Fault::answer(200, R"({"events": []} trailing)"),
        Fault::answer(200, R"({"events": [{"slug": "x"}]})"),  // missing fields
        Fault::answer(200, R"({"evts": []})"),
    };
    for (const auto& fault : cases) {
        fake.script("events", {fault});
        auto r = fetch_events(client);
        ASSERT_FALSE(r.ok()) << fault.body;
        EXPECT_EQ(r.error(), ApiError::network("error decoding response body")) << fault.body;
        EXPECT_EQ(display_api_error(r.error()), "network problem: error decoding response body");
    }
}

TEST_F(ApiClientTest, SignInSendsTheDocumentedBodyAndStoresTheTokens) {
    // The added slash would give a double slash in the paths if the client did not drop it.
    auto client = ApiClient::create(fake.base_url() + "/", changes.callback());
    auto login = request_login(client, "ana", "secret");
    ASSERT_TRUE(login.ok()) << display_api_error(login.error());
    EXPECT_EQ(login->user.id, "u-1");
    EXPECT_EQ(login->user.email, std::nullopt);
    ASSERT_EQ(login->orgs.size(), 1u);
    EXPECT_EQ(login->orgs[0].plan.credits, 1000);

    auto sent = fake.requests("auth.login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_FALSE(sent[0].has_header("authorization"));
    // nlohmann::json keeps object keys sorted, hence the alphabetical order. The device name
    // depends on the machine, so it is taken from the client and dumped as JSON to get its quotes
    // and escapes.
    const std::string expected = R"({"device_name":)" + json(client.device_name()).dump() +
                                 R"(,"password":"secret","platform":"mac","username":"ana"})";
    EXPECT_EQ(sent[0].body, expected);
    ASSERT_TRUE(client.current_tokens().has_value());
    EXPECT_EQ(changes.all().size(), 1u);
    EXPECT_EQ(changes.all()[0], client.current_tokens());
}

// A failed sign-in must not start a refresh, store anything or call the callback, whether the
// service refused it or its answer could not be read.
TEST_F(ApiClientTest, ARefusedSignInLeavesTheTokensAlone) {
    auto client = ApiClient::create(fake.base_url(), changes.callback());
    auto login = request_login(client, "ana", "wrong");
    ASSERT_FALSE(login.ok());
    ASSERT_TRUE(login.error().is(ApiError::Kind::Http));
    EXPECT_EQ(login.error().http_error().message, "Invalid username or password");
    EXPECT_EQ(fake.count("auth.refresh"), 0u);
    EXPECT_TRUE(changes.all().empty());

    // The answer lacks the refresh token. Storing the access token alone would leave a sign-in
    // that could not be renewed, so the whole answer is rejected.
    fake.script(
        "auth.login",
        {Fault::answer(200, R"({"access_token":"a","user":{"id":"1","username":"ana","role":"m"}})")});
    EXPECT_EQ(request_login(client, "ana", "secret").error(),
              ApiError::network("error decoding response body"));
    EXPECT_EQ(client.current_tokens(), std::nullopt);

    // "orgs" may be missing from the sign-in answer, but not null.
    fake.script(
        "auth.login",
        {Fault::answer(
             200,
             R"({"access_token":"a","refresh_token":"r","user":{"id":"1","username":"ana","role":"m"}})"),
         Fault::answer(
             200,
             R"({"access_token":"a","refresh_token":"r","orgs":null,"user":{"id":"1","username":"ana","role":"m"}})")});
    auto no_orgs = request_login(client, "ana", "secret");
    ASSERT_TRUE(no_orgs.ok());
    EXPECT_TRUE(no_orgs->orgs.empty());
    // Empties the store again, so that the last check proves the answer with null orgs stored
    // nothing and does not just see the pair from the sign-in before it.
    client.set_tokens(std::nullopt);
    EXPECT_FALSE(request_login(client, "ana", "secret").ok());
    EXPECT_EQ(client.current_tokens(), std::nullopt);
}

TEST_F(ApiClientTest, SignOutTellsTheServiceAndAlwaysClearsTheTokens) {
    auto client = signed_in_client();
    // Taken before the call, since signing out clears the pair.
    const auto access = client.current_tokens()->access_token;
    request_logout(client);
    auto sent = fake.requests("auth.logout");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + access);
    EXPECT_EQ(client.current_tokens(), std::nullopt);
    EXPECT_EQ(changes.all().back(), std::nullopt);

    // Without tokens nothing is sent, but the callback still hears of the clearing.
    const auto before = changes.all().size();
    request_logout(client);
    EXPECT_EQ(fake.count("auth.logout"), 1u);
    // Clearing reports even when nothing was stored, so a listener must cope with hearing of a
    // sign-out more than once.
    EXPECT_EQ(changes.all().size(), before + 1);

    // Without a service the tokens are cleared all the same.
    auto other = signed_in_client();
    // The sign-out request can no longer be delivered. Its failure must not keep the user signed
    // in on this machine.
    fake.stop();
    request_logout(other);
    EXPECT_EQ(other.current_tokens(), std::nullopt);
}

TEST_F(ApiClientTest, AccountAndEventsAreRead) {
    auto client = signed_in_client();
    auto account = fetch_account(client);
    ASSERT_TRUE(account.ok()) << display_api_error(account.error());
    EXPECT_EQ(account->user.username, "ana");
    EXPECT_EQ(account->orgs.at(0).slug, "riverside");

    auto events = fetch_events(client);
    ASSERT_TRUE(events.ok());
    EXPECT_EQ(events->at(0),
              (Event{"spring-run", "Spring Run", "riverside", "Riverside Runners", "public", 12, 10, true}));
}

TEST_F(ApiClientTest, UploadCheckSendsTheListAndReturnsPositions) {
    auto client = signed_in_client();
    // The order differs from the list sent below, so the result can only be right if positions
    // refer to that list: a.jpg is at 0 and c.jpg at 2, while b.jpg is unknown.
    fake.set_known_files("spring-run", {{"c.jpg", 3}, {"a.jpg", 1}});
    std::vector<UploadCheckFile> files = {{"a.jpg", 1}, {"b.jpg", 2}, {"c.jpg", 3}};
    auto known = check_uploads(client, "spring-run", files);
    ASSERT_TRUE(known.ok()) << display_api_error(known.error());
    std::vector<std::uint64_t> positions = known.value();
    // Sorted because this check is about which positions come back, not about the order the
    // service chooses.
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 2}));
    auto sent = fake.requests("uploads.check");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body,
              R"({"files":[{"name":"a.jpg","size":1},{"name":"b.jpg","size":2},{"name":"c.jpg","size":3}]})");

    // The positions come back as the service gives them, repeated or not.
    fake.script("uploads.check", {Fault::answer(200, R"({"known":[2,0,2]})")});
    // Compared unsorted: the client neither orders nor removes duplicates, so callers must allow
    // for the same position twice.
    EXPECT_EQ(check_uploads(client, "spring-run", files).value(), (std::vector<std::uint64_t>{2, 0, 2}));
    // Positions must be whole, non-negative JSON integers. Even 2.0 is refused, though its value
    // is whole, because it is written as a floating-point number.
    for (const char* bad : {R"({"known":[-1]})", R"({"known":[2.0]})", R"({"known":null})"}) {
        fake.script("uploads.check", {Fault::answer(200, bad)});
        EXPECT_EQ(check_uploads(client, "spring-run", files).error(),
                  ApiError::network("error decoding response body"))
            << bad;
    }
}

// The upload check has a body, so the repeat must send it again in full; an empty or partly
// consumed body on the second attempt would fail the comparison.
TEST_F(ApiClientTest, UploadCheckAfterA401RepeatsTheSameBodyWithTheNewToken) {
    auto client = signed_in_client();
    fake.expire_access_tokens();
    ASSERT_TRUE(check_uploads(client, "spring-run", {{"a.jpg", 1}}).ok());
    auto sent = fake.requests("uploads.check");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_NE(sent[0].header("authorization"), sent[1].header("authorization"));
}

// Percent-encoding cannot rescue these names: URL handling treats "." and ".." as steps in the
// path, and an empty name leaves no segment at all. The request would reach another address, so
// the slug is refused before sending.
TEST_F(ApiClientTest, UploadCheckForASlugThatNamesNoEventSendsNothing) {
    auto client = signed_in_client();
    for (const std::string slug : {".", "..", ""}) {
        fake.clear_requests();
        const auto known = check_uploads(client, slug, {{"a.jpg", 1}});
        ASSERT_FALSE(known.ok()) << slug;
        EXPECT_EQ(known.error(), ApiError::unusable_name(slug));
        EXPECT_TRUE(fake.requests().empty()) << slug;
    }
}

// The raw capture shows the request line as it was sent. The slash becomes %2F and the space %20,
// so "../me x" stays one segment and cannot climb out of the events path; the dots need no
// encoding once they are not a segment of their own.
TEST(ApiClientWire, SlugsAreEncodedAsOnePathSegment) {
    RawHttpCapture capture(R"({"known":[]})");
    auto client = ApiClient::create(capture.base_url());
    client.set_tokens(Tokens{"a", "r"});
    ASSERT_TRUE(check_uploads(client, "../me x", {{"a.jpg", 1}}).ok());
    EXPECT_EQ(capture.request_line(), "POST /api/v1/app/events/..%2Fme%20x/uploads/check HTTP/1.1");
}

TEST_F(ApiClientTest, RequestsCarryTheClientsFixedHeaders) {
    auto client = signed_in_client();
    ASSERT_TRUE(fetch_events(client).ok());
    ASSERT_TRUE(check_uploads(client, "spring-run", {{"a.jpg", 1}}).ok());
    for (const auto& r : fake.requests()) {
        EXPECT_EQ(r.header("user-agent"), "LumaroUploader/0.1.0") << r.route;
        EXPECT_EQ(r.header("accept"), "*/*") << r.route;
        EXPECT_FALSE(r.has_header("expect")) << r.route;
        EXPECT_FALSE(r.has_header("accept-encoding")) << r.route;
    }
}

TEST_F(ApiClientTest, AnAccessTokenThatCannotBeAHeaderFailsBeforeSending) {
    auto client = ApiClient::create(fake.base_url());
    // The line break would end the header and turn the rest of the token into a header of its own.
    // The client must refuse such a token, and it reports a network problem, not a sign-out.
    client.set_tokens(Tokens{"abc\r\nX-Injected: 1", "r"});
    auto r = fetch_events(client);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is(ApiError::Kind::Network));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ApiClientTest, AnUnreachableServiceIsANetworkProblemNamingTheUrl) {
    auto client = signed_in_client();
    fake.stop();
    auto r = fetch_events(client);
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(r.error().is(ApiError::Kind::Network));
    const std::string text = display_api_error(r.error());
    // rfind with start position 0 can match only at the beginning, so this is a prefix check. What
    // follows the URL, the reason for the failure, is left open.
    EXPECT_EQ(
        text.rfind(
            "network problem: error sending request for url (" + fake.base_url() + "/api/v1/app/events)", 0),
        0u)
        << text;
}

TEST_F(ApiClientTest, ShutdownAbortsATransferInFlight) {
    std::stop_source stop;
    HttpOptions options;
    options.stop = stop.get_token();
    auto client = ApiClient::create(fake.base_url(), {}, options);
    auto pair = fake.issue_tokens("ana");
    client.set_tokens(Tokens{pair.access, pair.refresh});
    // Much longer than the 5 seconds allowed below, so a call that ends in time was ended by the
    // stop and not by the answer.
    fake.script("events", {Fault::delayed(std::chrono::seconds(60))});
    // The references stay valid even if a check below returns early: the future from std::async
    // waits for its thread when destroyed, and it is destroyed before the client declared above
    // it.
    auto call = std::async(std::launch::async, [&] { return fetch_events(client); });
    // Waits until the request has arrived, so the stop meets a transfer under way and not one that
    // has yet to begin.
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("events") == 1; }));
    stop.request_stop();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(call.get().error().is(ApiError::Kind::Network));
}
