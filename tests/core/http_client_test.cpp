// The HTTP client's fixed settings: time-outs, redirects limited in number and scheme, proxies from the
// environment (upper case too), streamed bodies with a known length, and bodies that break off.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api/http_client.h"
#include "fake_service.h"
#include "raw_http_capture.h"

using namespace lro;
using namespace lro::test;
using namespace std::chrono_literals;

namespace {

HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

const HttpFailure* failure_of(const HttpOutcome& o) {
    return std::get_if<HttpFailure>(&o);
}
const HttpResponse* response_of(const HttpOutcome& o) {
    return std::get_if<HttpResponse>(&o);
}

}  // namespace

TEST(HttpClient, TheTotalTimeOutEndsARequestThatGetsNoAnswer) {
    FakeService fake;
    fake.script("events", {Fault::delayed(10s)});
    HttpOptions options;
    options.total_timeout_ms = 300;
    HttpClient client(options);
    const auto start = std::chrono::steady_clock::now();
    auto outcome = client.send(get(fake.base_url() + "/api/v1/app/events"));
    ASSERT_NE(failure_of(outcome), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(failure_of(outcome)->message.find("error sending request for url (" + fake.base_url()),
              std::string::npos);
}

TEST(HttpClient, RedirectsAreFollowedAtMostTenTimesAndOnlyToHttpOrHttps) {
    FakeService fake;
    fake.add_user("ana", "pw");
    const auto pair = fake.issue_tokens("ana");
    // Shared with the server's threads, which synchronise with the test only through sockets.
    std::atomic<int> hops{0};
    std::mutex mu;
    std::string target;
    auto redirect_to = [&](std::string t) {
        std::lock_guard lock(mu);
        target = std::move(t);
    };
    fake.set_handler_override("auth.login", [&](FakeRequest&, FakeReply& reply) {
        ++hops;
        reply.status = 307;
        std::lock_guard lock(mu);
        reply.set_header("Location", target);
    });
    HttpRequest r;
    r.method = "POST";
    r.url = fake.base_url() + "/api/v1/app/auth/login";
    r.body = R"({"refresh_token":")" + pair.refresh + R"("})";
    r.header("Content-Type", "application/json");
    HttpClient client;

    redirect_to("/api/v1/app/auth/login");  // a loop
    ASSERT_NE(failure_of(client.send(r)), nullptr);
    EXPECT_EQ(hops, 11);  // the first request and ten redirects

    hops = 0;
    redirect_to("file:///etc/passwd");
    ASSERT_NE(failure_of(client.send(r)), nullptr);
    EXPECT_EQ(hops, 1);

    // A redirect that keeps the method sends the body again and gives the final answer.
    redirect_to("/api/v1/app/auth/refresh");
    auto followed = client.send(r);
    ASSERT_NE(response_of(followed), nullptr);
    EXPECT_EQ(response_of(followed)->status, 200) << response_of(followed)->body;
    EXPECT_EQ(fake.requests("auth.refresh").at(0).body, *r.body);
}

TEST(HttpClient, UpperCaseHttpProxyIsUsedForPlainHttp) {
    RawHttpCapture proxy("{}");
    ::unsetenv("http_proxy");
    ::setenv("HTTP_PROXY", proxy.base_url().c_str(), 1);
    HttpClient client;
    auto outcome = client.send(get("http://photos.example/api/v1/app/events"));
    ::unsetenv("HTTP_PROXY");
    ASSERT_NE(response_of(outcome), nullptr);
    EXPECT_EQ(proxy.request_line(), "GET http://photos.example/api/v1/app/events HTTP/1.1");
}

TEST(HttpClient, AStreamedBodyGoesWithItsLengthAndWithoutExpect) {
    RawHttpCapture server("{}");
    const std::string data(200'000, 'x');
    std::size_t pos = 0;
    HttpRequest r;
    r.method = "PATCH";
    r.url = server.base_url() + "/u/1";
    r.body_length = data.size();
    r.body_source = [&](char* buf, std::size_t cap) -> std::optional<std::size_t> {
        std::size_t n = std::min(cap, data.size() - pos);
        std::memcpy(buf, data.data() + pos, n);
        pos += n;
        return n;
    };
    HttpClient client;
    auto outcome = client.send(r);
    ASSERT_NE(response_of(outcome), nullptr);
    EXPECT_EQ(server.request_line(), "PATCH /u/1 HTTP/1.1");
    EXPECT_NE(server.head().find("Content-Length: 200000\r\n"), std::string::npos);
    EXPECT_EQ(server.head().find("Expect:"), std::string::npos);
    EXPECT_EQ(server.head().find("Transfer-Encoding"), std::string::npos);
}

TEST(HttpClient, ABodySourceThatGivesUpAbortsTheRequest) {
    FakeService fake;
    HttpRequest r;
    r.method = "POST";
    r.url = fake.base_url() + "/api/v1/app/auth/login";
    r.body_length = 100;
    r.body_source = [](char*, std::size_t) -> std::optional<std::size_t> { return std::nullopt; };
    HttpClient client;
    EXPECT_NE(failure_of(client.send(r)), nullptr);
}

TEST(HttpClient, HeaderValuesFromOutsideAreCheckedBeforeSending) {
    FakeService fake;
    HttpClient client;
    for (const char* bad : {"a\r\nInjected: 1", "a\nb", "nul\x01"}) {
        auto r = get(fake.base_url() + "/api/v1/app/events");
        r.header("X-Value", bad);
        EXPECT_NE(failure_of(client.send(r)), nullptr) << bad;
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(is_safe_header_value("Bearer abc\tdef ~"));
}
