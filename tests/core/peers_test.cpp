// The test peers themselves: the fake service and the tus peer, driven with plain libcurl.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "base64.h"
#include "curl_call.h"
#include "fake_service.h"
#include "sha256.h"
#include "tus_peer.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The same size and seed give the same bytes, so a test can compare what was stored with what it
// sent. The arithmetic is unsigned and wraps by definition.
std::string payload(std::size_t size, unsigned seed = 1) {
    std::string data(size, '\0');
    unsigned x = seed;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few
        // steps.
        c = static_cast<char>(x >> 16);
    }
    return data;
}

HeaderPairs bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

json body_of(const CurlResult& r) {
    // With exceptions off, a body that is not JSON becomes a discarded value, which equals no
    // expected answer, instead of throwing here.
    return json::parse(r.body, nullptr, false);
}

// Upload-Metadata is a comma-separated list of keys, each with a base64 value. The sha256 sent is
// the hash of the file name and not of the content, which gives tests a known value to look for
// without having the data at hand.
CurlResult tus_create(const std::string& url, const std::string& token, std::size_t length,
                      const std::string& filename) {
    CurlRequest req{.method = "POST", .url = url, .headers = bearer(token), .body = std::string()};
    req.headers.insert(req.headers.end(),
                       {{"Tus-Resumable", "1.0.0"},
                        {"Upload-Length", std::to_string(length)},
                        {"Upload-Metadata", "filename " + base64_encode(filename) + ",sha256 " +
                                                base64_encode(sha256_hex(filename))}});
    return curl_call(req);
}

// Gives back the request unsent, so a test can still hook before_chunk into it. The offset is
// where data starts in the whole file and must be what the server already holds, otherwise it
// answers 409.
CurlRequest tus_patch(const std::string& url, const std::string& token, std::size_t offset,
                      std::string data) {
    CurlRequest req{.method = "PATCH", .url = url, .headers = bearer(token), .body = std::move(data)};
    req.headers.insert(req.headers.end(), {{"Tus-Resumable", "1.0.0"},
                                           {"Upload-Offset", std::to_string(offset)},
                                           {"Content-Type", "application/offset+octet-stream"}});
    return req;
}

CurlResult tus_head(const std::string& url, const std::string& token) {
    CurlRequest req{.method = "HEAD", .url = url, .headers = bearer(token)};
    req.headers.emplace_back("Tus-Resumable", "1.0.0");
    return curl_call(req);
}

// Every test gets a service of its own, so users, tokens, scripts and logged requests do not carry
// over.
class FakeServiceTest : public testing::Test {
  protected:
    CurlResult call(const std::string& method, const std::string& path,
                    std::optional<json> body = std::nullopt, HeaderPairs headers = {}) {
        // The base URL is asked for on each call, so the helper goes on working after a stop and
        // restart.
        CurlRequest req{.method = method, .url = fake.base_url() + path, .headers = std::move(headers)};
        // Without a body no Content-Type is sent; an empty JSON object still counts as a body.
        if (body) {
            req.body = body->dump();
            req.headers.emplace_back("Content-Type", "application/json");
        }
        return curl_call(req);
    }
    CurlResult login(const std::string& user, const std::string& password) {
        return call(
            "POST", "/api/v1/app/auth/login",
            json{{"device_name", "test"}, {"password", password}, {"platform", "linux"}, {"username", user}});
    }
    // Creates an upload on event "ev" and returns its absolute URL.
    std::string create(const std::string& token, std::size_t length, const std::string& filename) {
        const auto r = tus_create(fake.base_url() + "/api/v1/app/events/ev/uploads", token, length, filename);
        // A check that does not end the function, because the fatal kind works only in functions
        // returning void.
        EXPECT_EQ(r.status, 201) << r.body;
        // Expects the Location to be a path; an absolute one would put the host in twice.
        return fake.base_url() + r.header("location").value_or("");
    }

    FakeService fake;
};

// Sign-in --------------------------------------------------------------------------------------------

TEST_F(FakeServiceTest, RefreshRotatesAndTheUsedRefreshTokenIsRefused) {
    fake.add_user("ann", "pw", json{{"id", 7}, {"username", "ann"}}, json::array({json{{"slug", "org"}}}));
    const auto signed_in = login("ann", "pw");
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(signed_in.header("content-type"), "application/json");
    const auto first = body_of(signed_in);
    EXPECT_EQ(first["user"]["id"], 7);
    EXPECT_EQ(first["orgs"][0]["slug"], "org");

    const auto refreshed =
        call("POST", "/api/v1/app/auth/refresh", json{{"refresh_token", first["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const auto second = body_of(refreshed);
    // A refresh replaces both tokens and keeps the user.
    EXPECT_NE(second["access_token"], first["access_token"]);
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    EXPECT_EQ(second["user"], first["user"]);

    // The first refresh token has been used once by now, so sending it again must be refused even
    // though it was valid before.
    const auto reused =
        call("POST", "/api/v1/app/auth/refresh", json{{"refresh_token", first["refresh_token"]}});
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(body_of(reused), json({{"detail", "Invalid refresh token"}}));

    const auto me = call("GET", "/api/v1/app/me", std::nullopt, bearer(second["access_token"]));
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(body_of(me)["user"]["username"], "ann");
}

TEST_F(FakeServiceTest, LoginRefusesUnknownUserOrWrongPassword) {
    fake.add_user("ann", "pw");
    // A password in the wrong case, an unknown user and empty fields get one and the same answer,
    // which does not tell which part was wrong.
    for (const auto& [user, password] : {std::pair{"ann", "PW"}, {"bob", "pw"}, {"", ""}}) {
        const auto r = login(user, password);
        EXPECT_EQ(r.status, 401) << user << "/" << password;
        EXPECT_EQ(body_of(r), json({{"detail", "Invalid username or password"}}));
    }
}

TEST_F(FakeServiceTest, ProtectedRoutesRefuseMissingWrongExpiredAndLoggedOutTokens) {
    fake.add_user("ann", "pw");
    struct Case {
        const char* method;
        const char* path;
        std::optional<json> body;
    };
    const std::vector<Case> routes = {
        {"GET", "/api/v1/app/me", {}},
        {"GET", "/api/v1/app/events", {}},
        {"POST", "/api/v1/app/events/ev/uploads/check", json{{"files", json::array()}}},
        {"POST", "/api/v1/app/auth/logout", json::object()}};
    auto status_with = [&](const Case& c, HeaderPairs headers) {
        return call(c.method, c.path, c.body, headers).status;
    };

    // The order matters. Expiry strikes the tokens issued so far, so the one to be logged out is
    // issued afterwards: it must still be valid for its logout to answer 204, and is then refused
    // for the logout alone.
    const std::string expired = fake.issue_tokens("ann").access;
    fake.expire_access_tokens();
    const std::string logged_out = fake.issue_tokens("ann").access;
    ASSERT_EQ(call("POST", "/api/v1/app/auth/logout", json::object(), bearer(logged_out)).status, 204);
    for (const auto& c : routes) {
        // In turn: no header, a token never issued, an expired one, a logged-out one, and a token
        // without the word Bearer before it.
        for (const auto& headers : {HeaderPairs{}, bearer("at-nonsense"), bearer(expired), bearer(logged_out),
                                    HeaderPairs{{"Authorization", logged_out}}}) {
            const auto r = call(c.method, c.path, c.body, headers);
            EXPECT_EQ(r.status, 401) << c.path;
            EXPECT_EQ(body_of(r), json({{"detail", "Not authenticated"}})) << c.path;
        }
        // A fresh token for each route shows that the refusals came from the token and not from
        // the route. It cannot be shared, since the logout route ends the one it is called with.
        EXPECT_LT(status_with(c, bearer(fake.issue_tokens("ann").access)), 300) << c.path;
    }
}

TEST_F(FakeServiceTest, CheckAnswersThePositionsOfFilesTheEventHas) {
    const auto token = fake.issue_tokens("ann").access;
    fake.set_known_files("ev", {{"a.jpg", 10}, {"b.jpg", 20}});
    // A file is known only when name and size both match: position 0 does, 1 has size 21 instead
    // of 20, 2 is a new name, and 3 matches, so the answer is 0 and 3.
    const json files = {{{"name", "a.jpg"}, {"size", 10}},
                        {{"name", "b.jpg"}, {"size", 21}},
                        {{"name", "c.jpg"}, {"size", 3}},
                        {{"name", "b.jpg"}, {"size", 20}}};
    const auto before =
        call("POST", "/api/v1/app/events/ev/uploads/check", json{{"files", files}}, bearer(token));
    EXPECT_EQ(body_of(before), json({{"known", {0, 3}}}));

    // A finished upload is a file the event has.
    const auto url = create(token, 3, "c.jpg");
    // Three bytes complete an upload announced with length 3, so c.jpg with size 3 joins the known
    // files and position 2 appears in the next answer.
    ASSERT_EQ(curl_call(tus_patch(url, token, 0, "abc")).status, 204);
    const auto after =
        call("POST", "/api/v1/app/events/ev/uploads/check", json{{"files", files}}, bearer(token));
    EXPECT_EQ(body_of(after), json({{"known", {0, 2, 3}}}));
    // Known files belong to one event, so another event knows none of them.
    const auto other =
        call("POST", "/api/v1/app/events/other/uploads/check", json{{"files", files}}, bearer(token));
    EXPECT_EQ(body_of(other), json({{"known", json::array()}}));
}

TEST_F(FakeServiceTest, LogRecordsEachRequestWithLowerCasedHeadersAndBody) {
    fake.add_user("ann", "pw");
    const auto r = curl_call({.method = "POST",
                              .url = fake.base_url() + "/api/v1/app/auth/login?lang=de",
                              .headers = {{"Content-Type", "application/json"}, {"X-Trace", "t1"}},
                              .body = R"({"username":"ann","password":"pw"})"});
    ASSERT_EQ(r.status, 200);
    // A path that matches no route is logged as well, with an empty route name and status 404.
    call("GET", "/nowhere");
    const auto log = fake.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].route, "auth.login");
    EXPECT_EQ(log[0].query, "lang=de");
    // Names are stored in lower case, while the header lookup takes any case.
    EXPECT_EQ(log[0].headers.count("x-trace"), 1u);
    EXPECT_EQ(log[0].header("X-Trace"), "t1");
    EXPECT_EQ(log[0].body, R"({"username":"ann","password":"pw"})");
    EXPECT_EQ(log[0].body_length, log[0].body.size());
    EXPECT_EQ(log[0].status, 200);
    EXPECT_LE(log[0].start, log[0].end);
    EXPECT_EQ(log[1].route, "");
    EXPECT_EQ(log[1].status, 404);
    EXPECT_EQ(fake.count("auth.login"), 1u);
}

TEST_F(FakeServiceTest, AddedRoutesGetParamsBearerUserAnswerHeadersAndMultipartParts) {
    fake.add_user("ann", "pw");
    const auto token = fake.issue_tokens("ann").access;
    // The group in the pattern arrives as params[0], here "party". With bearer set, the token is
    // checked before the handler runs, and its user arrives as username.
    fake.route("photos.add", "POST", R"(/api/v1/app/events/([^/]+)/photos)",
               [](FakeRequest& req, FakeReply& reply) {
                   json parts = json::array();
                   for (const auto& p : req.parts) {
                       // The content is encoded because bytes such as 0xff are not valid UTF-8,
                       // and the JSON library throws when it writes out a string holding them.
                       parts.push_back({p.name, p.filename, p.content_type, base64_encode(p.content)});
                   }
                   reply.json(201, {{"slug", req.params.at(0)}, {"user", req.username}, {"parts", parts}});
               },
               {.bearer = true, .answer_headers = {{"X-Group", "photos"}}});

    const std::string boundary = "b0undary";
    std::string form = "--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHello\r\n--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.jpg\"\r\n"
                       "Content-Type: image/jpeg\r\n\r\n\xff\xd8jpeg\r\n--" +
                       boundary + "--\r\n";
    HeaderPairs headers = bearer(token);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    const auto r = curl_call({.method = "POST",
                              .url = fake.base_url() + "/api/v1/app/events/party/photos",
                              .headers = headers,
                              .body = form});
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.header("x-group"), "photos");
    // The title part names no file and no type, so both come through as empty strings.
    EXPECT_EQ(body_of(r), json({{"slug", "party"},
                                {"user", "ann"},
                                {"parts",
                                 {{"title", "", "", base64_encode("Hello")},
                                  {"file", "a.jpg", "image/jpeg", base64_encode("\xff\xd8jpeg")}}}}));
    // The fault answers in place of the handler, yet the headers set for the route are still added
    // to it.
    fake.script("photos.add", {Fault::answer(503)});
    const auto faulty = curl_call({.method = "POST",
                                   .url = fake.base_url() + "/api/v1/app/events/party/photos",
                                   .headers = headers,
                                   .body = form});
    EXPECT_EQ(faulty.status, 503);
    EXPECT_EQ(faulty.header("x-group"), "photos");
    // The only scripted fault is used up by now, so this 401 comes from the token check of the
    // added route.
    EXPECT_EQ(call("POST", "/api/v1/app/events/party/photos", json::object()).status, 401);

    // The override stands in for the handler until it is set to null, which brings back the one
    // given with the route: first 418, then 201 for the same request.
    fake.set_handler_override("photos.add",
                              [](FakeRequest&, FakeReply& reply) { reply.error(418, "teapot"); });
    EXPECT_EQ(curl_call({.method = "POST",
                         .url = fake.base_url() + "/api/v1/app/events/party/photos",
                         .headers = headers,
                         .body = form})
                  .status,
              418);
    fake.set_handler_override("photos.add", nullptr);
    EXPECT_EQ(curl_call({.method = "POST",
                         .url = fake.base_url() + "/api/v1/app/events/party/photos",
                         .headers = headers,
                         .body = form})
                  .status,
              201);
}

// Faults ---------------------------------------------------------------------------------------------

TEST_F(FakeServiceTest, ScriptedFaultsAreConsumedInOrderThenTheRouteIsNormal) {
    fake.add_user("ann", "pw");
    const auto token = fake.issue_tokens("ann").access;
    // One fault is used for each request, so five calls see 500, 503 and 401 and then two normal
    // answers. The token is valid all along, which makes the 401 the script's doing.
    fake.script("me", {Fault::error(500, "boom"), Fault::answer(503, "", {{"Retry-After", "1"}}),
                       Fault::answer(401)});
    fake.script("events", {Fault::answer(410)});
    EXPECT_EQ(fake.pending_faults("me"), 3u);

    std::vector<long> statuses;
    for (int i = 0; i < 5; ++i)
        statuses.push_back(call("GET", "/api/v1/app/me", std::nullopt, bearer(token)).status);
    EXPECT_EQ(statuses, (std::vector<long>{500, 503, 401, 200, 200}));
    EXPECT_EQ(fake.pending_faults("me"), 0u);
    EXPECT_EQ(fake.pending_faults("events"), 1u);  // another route's script is untouched

    const auto log = fake.requests("me");
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].status, 500);
    // Answers from a script are logged like others. The tokens were issued directly and not over
    // HTTP, so the five calls are the whole log.
    EXPECT_EQ(fake.requests().size(), 5u);
}

TEST_F(FakeServiceTest, FaultAnswersCarryTheirBodyAndHeaders) {
    const auto token = fake.issue_tokens("ann").access;
    // Created before the script is set; the script concerns only the PATCH route.
    const auto url = create(token, 10, "a.jpg");
    fake.script("tus.patch",
                {Fault::answer(409).add("Upload-Offset", "4"), Fault::answer(409), Fault::answer(460)});
    const auto with_offset = curl_call(tus_patch(url, token, 0, "0123456789"));
    EXPECT_EQ(with_offset.status, 409);
    EXPECT_EQ(with_offset.header("upload-offset"), "4");
    EXPECT_EQ(with_offset.header("tus-resumable"), "1.0.0");  // sent on every tus answer
    // The second 409 was scripted without an Upload-Offset, and the service does not fill one in.
    EXPECT_EQ(curl_call(tus_patch(url, token, 0, "0123456789")).header("upload-offset"), std::nullopt);
    EXPECT_EQ(curl_call(tus_patch(url, token, 0, "0123456789")).status, 460);
    // Scripted answers replace the handler: nothing was stored.
    EXPECT_EQ(fake.upload_by_filename("a.jpg")->offset, 0u);

    // Taken before the fault is scripted, this is the normal answer to compare with, despite its
    // name.
    const auto error = call("GET", "/api/v1/app/events", std::nullopt, bearer(token));
    fake.script("events", {Fault::error(500, "Internal")});
    const auto failed = call("GET", "/api/v1/app/events", std::nullopt, bearer(token));
    EXPECT_EQ(error.status, 200);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.header("content-type"), "application/json");
    // Fault::error puts its text into a JSON body under detail, the shape the service's own
    // refusals have.
    EXPECT_EQ(body_of(failed), json({{"detail", "Internal"}}));
}

TEST_F(FakeServiceTest, HeaderFaultsChangeTheNormalAnswerOnly) {
    const auto token = fake.issue_tokens("ann").access;
    const std::string create_url = fake.base_url() + "/api/v1/app/events/ev/uploads";

    // Unlike a scripted answer, these let the handler do its work and change one header of what it
    // sends.
    fake.script("tus.create",
                {Fault::without_header("Location"), Fault::with_header("Location", "https://elsewhere/x")});
    const auto no_location = tus_create(create_url, token, 4, "a.jpg");
    EXPECT_EQ(no_location.status, 201);
    EXPECT_FALSE(no_location.header("location"));
    const auto elsewhere = tus_create(create_url, token, 4, "b.jpg");
    EXPECT_EQ(elsewhere.header("location"), "https://elsewhere/x");
    EXPECT_EQ(fake.uploads().size(), 2u);  // both were created as normal

    // Both faults of the create route are used up, so this Location comes unchanged and can be
    // followed.
    const auto url = create(token, 4, "c.jpg");
    fake.script("tus.patch",
                {Fault::without_header("Upload-Offset"), Fault::with_header("x-final-name", "caf\xe9.jpg")});
    const auto no_offset = curl_call(tus_patch(url, token, 0, "ab"));
    EXPECT_EQ(no_offset.status, 204);
    EXPECT_FALSE(no_offset.header("upload-offset"));
    // Continues at 2, because the first two bytes were stored even though their answer lacked the
    // offset.
    const auto odd_name = curl_call(tus_patch(url, token, 2, "cd"));
    EXPECT_EQ(odd_name.status, 204);
    EXPECT_EQ(odd_name.header("upload-offset"), "4");
    // The byte 0xe9 on its own is not valid UTF-8; it has to arrive exactly as it was set.
    EXPECT_EQ(odd_name.header("x-final-name"), "caf\xe9.jpg");
    EXPECT_EQ(fake.upload_data_by_filename("c.jpg"), "abcd");
}

TEST_F(FakeServiceTest, DelayHoldsTheAnswerAfterTheBodyArrived) {
    fake.add_user("ann", "pw");
    const auto token = fake.issue_tokens("ann").access;
    fake.script("me", {Fault::delayed(300ms)});
    // Started before the request, so the delay lies wholly inside the measured time. There is no
    // upper bound, since that would depend on how busy the machine is.
    const auto started = Clock::now();
    EXPECT_EQ(call("GET", "/api/v1/app/me", std::nullopt, bearer(token)).status, 200);
    EXPECT_GE(Clock::now() - started, 300ms);
}

// The cut must reach libcurl as a broken transfer, never as an HTTP answer.
TEST_F(FakeServiceTest, CutAfterBytesIsATransportErrorAndKeepsTheBytesBeforeIt) {
    const auto token = fake.issue_tokens("ann").access;
    // Four MiB, far more than the 100,000 bytes at which the cut comes, so the client still has
    // most of its body to send.
    const std::string data = payload(4 << 20);
    const auto url = create(token, data.size(), "big.jpg");
    fake.script("tus.patch", {Fault::cut_after_bytes(100'000)});

    const auto cut = curl_call(tus_patch(url, token, 0, data));
    EXPECT_FALSE(cut.transport_ok());
    // Which of the three codes comes depends on whether libcurl was sending or already waiting for
    // the answer when the connection broke.
    EXPECT_TRUE(cut.code == CURLE_SEND_ERROR || cut.code == CURLE_RECV_ERROR || cut.code == CURLE_GOT_NOTHING)
        << cut.code << " " << cut.error;
    EXPECT_EQ(cut.status, 0);
    const auto record = fake.requests("tus.patch").at(0);
    // The log has the request marked as cut, with exactly the bytes taken before it and status 0,
    // as no answer was sent.
    EXPECT_TRUE(record.cut);
    EXPECT_EQ(record.body_length, 100'000u);
    EXPECT_EQ(record.status, 0);

    // The bytes before the cut count as received, so the upload goes on from 100,000 instead of
    // starting again.
    const auto head = tus_head(url, token);
    EXPECT_EQ(head.header("upload-offset"), "100000");
    const auto rest = curl_call(tus_patch(url, token, 100'000, data.substr(100'000)));
    EXPECT_EQ(rest.status, 204);
    EXPECT_TRUE(rest.header("x-final-name"));
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(fake.upload_data_by_filename("big.jpg") == data);
}

TEST_F(FakeServiceTest, CutOnARequestWithoutBodyGivesNoAnswer) {
    const auto token = fake.issue_tokens("ann").access;
    // With no body to count, a cut at 0 bytes closes the connection before any answer.
    fake.script("me", {Fault::cut_after_bytes(0)});
    const auto r = call("GET", "/api/v1/app/me", std::nullopt, bearer(token));
    EXPECT_TRUE(r.code == CURLE_GOT_NOTHING || r.code == CURLE_RECV_ERROR) << r.code << " " << r.error;
    // The cut ends one connection only; the next request is served as usual.
    EXPECT_EQ(call("GET", "/api/v1/app/events", std::nullopt, bearer(token)).status, 200);
}

// Lifecycle ------------------------------------------------------------------------------------------

TEST_F(FakeServiceTest, StopRefusesConnectionsAndRestartServesTheSameStateOnTheSamePort) {
    // Issued before the stop and used again after the restart, so it shows that tokens outlive the
    // stop, as the events do.
    const auto token = fake.issue_tokens("ann").access;
    fake.set_events(json::array({json{{"slug", "ev"}}}));
    const std::string before = fake.base_url();
    fake.stop();
    EXPECT_FALSE(fake.running());
    // Nothing listens any more, so the connection itself fails and no HTTP answer is involved.
    EXPECT_EQ(call("GET", "/api/v1/app/events", std::nullopt, bearer(token)).code, CURLE_COULDNT_CONNECT);

    ASSERT_TRUE(fake.restart());
    EXPECT_EQ(fake.base_url(), before);
    const auto r = call("GET", "/api/v1/app/events", std::nullopt, bearer(token));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(body_of(r)["events"][0]["slug"], "ev");
}

TEST_F(FakeServiceTest, StopDoesNotWaitForAClientStuckMidBody) {
    const auto token = fake.issue_tokens("ann").access;
    const std::string data = payload(1 << 20);
    const auto url = create(token, data.size(), "stuck.jpg");
    // Written by this thread and read by the client's, hence atomic.
    std::atomic<bool> stopped{false};
    CurlRequest req = tus_patch(url, token, 0, data);
    // Called with the bytes sent so far. At 0 the first piece goes out; after that the client
    // stalls until it is let go.
    req.before_chunk = [&](std::size_t sent) {
        while (sent > 0 && !stopped) std::this_thread::sleep_for(1ms);
    };
    CurlResult result;
    std::thread client([&] { result = curl_call(req); });
    // Makes sure the body is already being received; otherwise the stop could come before the
    // request and test nothing.
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 1; }));
    // The client is let go only after this returns, so a stop that waited for the rest of the body
    // would never end.
    fake.stop();
    // Has to come before the join, which would otherwise wait for a client that is still stalled.
    stopped = true;
    client.join();
    EXPECT_FALSE(result.transport_ok());
    EXPECT_EQ(fake.current_patches(), 0);
}

// Uploads --------------------------------------------------------------------------------------------

TEST_F(FakeServiceTest, PeakCountsPatchesReceivedInParallel) {
    const auto token = fake.issue_tokens("ann").access;
    constexpr int kUploads = 4;
    const std::string data = payload(256 << 10);
    std::vector<std::string> urls;
    for (int i = 0; i < kUploads; ++i) urls.push_back(create(token, data.size(), "p" + std::to_string(i)));
    // Creating uploads does not count; only PATCH requests do.
    EXPECT_EQ(fake.peak_concurrent_patches(), 0);

    // Each client holds its body after the first piece until all four bodies are arriving at once.
    std::vector<std::thread> clients;
    // Raised from several client threads and read here once all have been joined.
    std::atomic<int> ok{0};
    std::atomic<int> timed_out{0};
    for (const auto& url : urls) {
        // Each thread has its own copy of the url and shares the rest by reference, which holds
        // because all are joined before those variables go out of scope.
        clients.emplace_back([&, url] {
            CurlRequest req = tus_patch(url, token, 0, data);
            req.before_chunk = [&](std::size_t sent) {
                // The peak never falls, so no client can miss the moment all four were arriving.
                if (sent > 0 &&
                    !fake.wait_until([&] { return fake.peak_concurrent_patches() == kUploads; })) {
                    // A client that waits in vain goes on sending, so requests that are not
                    // received in parallel show up in this count and not as a hang.
                    ++timed_out;
                }
            };
            if (curl_call(req).status == 204) ++ok;
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(ok, kUploads);
    EXPECT_EQ(timed_out, 0);
    EXPECT_EQ(fake.peak_concurrent_patches(), kUploads);
    EXPECT_EQ(fake.current_patches(), 0);

    // One after the other is never more than one at once.
    fake.reset_peak();
    EXPECT_EQ(fake.peak_concurrent_patches(), 0);
    // Each PATCH is answered before the next begins, so the peak after the reset must be 1.
    for (const auto& name : {"s1", "s2"}) {
        ASSERT_EQ(curl_call(tus_patch(create(token, 3, name), token, 0, "abc")).status, 204);
    }
    EXPECT_EQ(fake.peak_concurrent_patches(), 1);

    // A sample holds the running total of body bytes, so totals may not fall and the last one is
    // the whole body. This covers the four parallel requests and the two single ones.
    for (const auto& r : fake.requests("tus.patch")) {
        ASSERT_FALSE(r.samples.empty());
        EXPECT_EQ(r.samples.back().bytes, r.body_length);
        EXPECT_TRUE(std::is_sorted(r.samples.begin(), r.samples.end(),
                                   [](const auto& a, const auto& b) { return a.bytes < b.bytes; }));
        EXPECT_TRUE(r.body.empty());  // PATCH bodies are counted, not logged
    }
}

TEST_F(FakeServiceTest, WithoutKeepingDataTheHashStillCoversEveryByte) {
    const auto token = fake.issue_tokens("ann").access;
    fake.set_keep_data(false);
    const std::string data = payload(300'000, 7);
    const auto url = create(token, data.size(), "h.jpg");
    // The data goes in two requests, 1,000 bytes and then 299,000, so the hash has to be carried
    // on from one to the next.
    ASSERT_EQ(curl_call(tus_patch(url, token, 0, data.substr(0, 1000))).status, 204);
    ASSERT_EQ(curl_call(tus_patch(url, token, 1000, data.substr(1000))).status, 204);
    const auto upload = fake.upload_by_filename("h.jpg");
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->data.empty());
    EXPECT_EQ(upload->offset, data.size());
    EXPECT_EQ(upload->received_sha256, sha256_hex(data));
    // This is the announced hash, made from the file name, and it differs from the one of the
    // received bytes. The upload counts as finished all the same, so the service does not hold one
    // against the other.
    EXPECT_EQ(upload->sha256, sha256_hex("h.jpg"));  // decoded from the metadata
    EXPECT_TRUE(upload->finished);
}

// The same tus conversation against the fake (both Location styles) and the independent tus peer.
enum class Peer { FakeRelative, FakeAbsolute, TusServer };

// Both servers are members, but a test talks only to the one its parameter picks, through base and
// token. The tus peer is started only when it is the one.
class TusRoundTrip : public testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        if (GetParam() == Peer::TusServer) {
            // A fatal failure in SetUp keeps the test body from running, so no test goes on with
            // an empty base.
            ASSERT_TRUE(peer.start());
            base = peer.base_url();
            token = peer.token();
        } else {
            fake.set_absolute_locations(GetParam() == Peer::FakeAbsolute);
            base = fake.base_url();
            token = fake.issue_tokens("ann").access;
        }
    }
    std::string stored(const std::string& filename) {
        if (GetParam() == Peer::TusServer) {
            const auto file = peer.file_by_filename(filename);
            return file ? TusPeer::read_data(*file) : std::string("<none>");
        }
        return fake.upload_data_by_filename(filename).value_or("<none>");
    }

    FakeService fake;
    TusPeer peer;
    std::string base;
    std::string token;
};

TEST_P(TusRoundTrip, CreatePatchHeadStoresIdenticalBytesAndNamesTheFinalFile) {
    // An odd size, so the two pieces differ: 350,000 bytes and then 350,001.
    const std::string data = payload(700'001, 3);
    const std::size_t half = 350'000;
    const auto created =
        tus_create(base + "/api/v1/app/events/party/uploads", token, data.size(), "IMG 1.jpg");
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.header("tus-resumable"), "1.0.0");
    const std::string location = created.header("location").value_or("");
    ASSERT_TRUE(location.rfind("/api/v1/app/events/party/uploads/", 0) == 0 || location.rfind(base, 0) == 0)
        << location;
    // Only the first style gives a bare path; the other two must begin with the server's own base
    // URL.
    if (GetParam() == Peer::FakeRelative) {
        EXPECT_EQ(location.front(), '/');
    } else {
        EXPECT_EQ(location.rfind(base + "/api/v1/app/events/party/uploads/", 0), 0u);
    }
    // A path gets the base in front and an absolute URL is used as it is, so the rest of the test
    // is the same for all three.
    const std::string url = location.front() == '/' ? base + location : location;

    const auto first = curl_call(tus_patch(url, token, 0, data.substr(0, half)));
    EXPECT_EQ(first.status, 204);
    EXPECT_EQ(first.header("upload-offset"), std::to_string(half));
    // The final name is given only once the upload is complete, so the first half must not have
    // one.
    EXPECT_FALSE(first.header("x-final-name"));

    const auto head = tus_head(url, token);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("upload-offset"), std::to_string(half));
    EXPECT_EQ(head.header("upload-length"), std::to_string(data.size()));
    EXPECT_EQ(head.header("cache-control"), "no-store");

    // The server is at 350,000, so a PATCH from 0 conflicts. The next one succeeds from 350,000,
    // which shows that the refused bytes were not added.
    const auto stale = curl_call(tus_patch(url, token, 0, data.substr(0, 10)));
    EXPECT_EQ(stale.status, 409);

    const auto last = curl_call(tus_patch(url, token, half, data.substr(half)));
    EXPECT_EQ(last.status, 204);
    EXPECT_EQ(last.header("upload-offset"), std::to_string(data.size()));
    // The last path segment of the upload's URL, which the fake uses in the final name.
    const std::string id = url.substr(url.rfind('/') + 1);
    // The two servers name files differently: the tus peer puts the event before the original
    // name, the fake puts it before the upload's id and keeps the extension.
    EXPECT_EQ(last.header("x-final-name"),
              GetParam() == Peer::TusServer ? "party-IMG 1.jpg" : "party-" + id + ".jpg");
    EXPECT_TRUE(stored("IMG 1.jpg") == data);

    // The token is valid here, so an unknown upload gives 404; the next call has a real upload and
    // a wrong token, and gives 401.
    EXPECT_EQ(tus_head(base + "/api/v1/app/events/party/uploads/0badc0de", token).status, 404);
    const auto unauthorised = tus_head(url, "wrong");
    EXPECT_EQ(unauthorised.status, 401);
}

INSTANTIATE_TEST_SUITE_P(Peers, TusRoundTrip,
                         testing::Values(Peer::FakeRelative, Peer::FakeAbsolute, Peer::TusServer),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Peer::FakeRelative:
                                     return "FakeRelativeLocation";
                                 case Peer::FakeAbsolute:
                                     return "FakeAbsoluteLocation";
                                 case Peer::TusServer:
                                     return "TusServer";
                             }
                             // Reached only by a value outside the enum; every listed peer returns
                             // above.
                             return "";
                         });

}  // namespace
}  // namespace lro::test
