// The HTTP client's fixed settings: time-outs, redirects limited in number and scheme, proxies from the
// environment (upper case too), streamed bodies with a known length, bodies that break off, redirects
// that keep secrets on their server, and answers capped at 32 MiB.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "lro/api/http_client.h"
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

// A media fetch that the service holds without a byte ends at the stall limit, long before the total
// time-out; a service call keeps waiting for its answer. Each has a route of its own: on a loaded machine
// the media fetch can be dropped before the fake has even read it, and must not leave its delay to the
// service call.
TEST(HttpClient, ARequestThatAskedForItIsDroppedOnceItStalls) {
    FakeService fake;
    fake.script("images", {Fault::delayed(20s)});
    fake.script("events", {Fault::answer(200, "{}").after(2500ms)});
    HttpOptions options;
    options.stall_limit_s = 1;
    HttpClient client(options);
    HttpRequest media = get(fake.base_url() + "/images/cover.jpg");
    media.drop_when_stalled = true;

    auto stalled = client.send(media);
    auto waited = client.send(get(fake.base_url() + "/api/v1/app/events"));

    ASSERT_NE(failure_of(stalled), nullptr);
    EXPECT_NE(failure_of(stalled)->message.find("Operation too slow"), std::string::npos)
        << failure_of(stalled)->message;
    ASSERT_NE(response_of(waited), nullptr) << failure_of(waited)->message;
    EXPECT_EQ(response_of(waited)->status, 200);
}

// A request nobody wants any more is never sent, and one under way ends while the service still holds it.
TEST(HttpClient, ARequestNoLongerWantedIsNotSentOrEndsUnderWay) {
    FakeService fake;
    fake.script("events", {Fault::delayed(20s)});
    HttpClient client;
    HttpRequest unwanted = get(fake.base_url() + "/api/v1/app/events");
    unwanted.still_wanted = [] { return false; };
    const auto refused = client.send(unwanted);
    ASSERT_NE(failure_of(refused), nullptr);
    EXPECT_EQ(failure_of(refused)->message, "the request was no longer wanted");
    EXPECT_EQ(fake.count("events"), 0u);

    std::atomic<bool> wanted{true};
    HttpRequest held = get(fake.base_url() + "/api/v1/app/events");
    held.still_wanted = [&] { return wanted.load(); };
    std::thread user([&] {
        // The user moves on once the service holds the request.
        fake.wait_until([&] { return fake.count("events") == 1; });
        wanted = false;
    });
    const auto ended = client.send(held);
    user.join();
    ASSERT_NE(failure_of(ended), nullptr);
    EXPECT_EQ(failure_of(ended)->message, "the request was no longer wanted");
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

// A path is sent as it was built: no "." or ".." segment is folded into the one before it, so an address
// the service gave cannot climb out of its place on the way.
TEST(HttpClient, ThePathGoesAsGivenWithoutFoldingDotSegments) {
    for (const char* path : {"/api/v1/app/events/..", "/a/./b/../c", "/x/%2e%2e/y"}) {
        RawHttpCapture server("{}");
        HttpClient client;
        auto outcome = client.send(get(server.base_url() + path));
        ASSERT_NE(response_of(outcome), nullptr) << path;
        EXPECT_EQ(server.request_line(), "GET " + std::string(path) + " HTTP/1.1");
    }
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

TEST(HttpClient, RedirectsNeverCarryABodyOrTheBearerToAnotherServer) {
    FakeService origin;
    FakeService other;
    const std::string renamed_origin = "http://localhost:" + std::to_string(origin.port());
    struct Case {
        const char* name;
        int status;
        std::string method;
        std::string target;  // another server, or the same one under another name
        bool body;
    };
    const Case cases[] = {
        {"307 with a body to another port", 307, "POST", other.base_url(), true},
        {"308 with a body to another host name", 308, "POST", renamed_origin, true},
        {"302 with the bearer to another port", 302, "GET", other.base_url(), false},
        {"302 with the bearer to another host name", 302, "GET", renamed_origin, false},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.body ? "/api/v1/app/auth/login" : "/api/v1/app/events";
        origin.script(c.body ? "auth.login" : "events",
                      {Fault::answer(c.status, "", {{"Location", c.target + path}})});
        origin.clear_requests();
        other.clear_requests();
        HttpRequest r;
        r.method = c.method;
        r.url = origin.base_url() + path;
        r.header("Authorization", "Bearer secret-access");
        if (c.body) {
            r.body = R"({"password":"secret-password","username":"ana"})";
            r.header("Content-Type", "application/json");
        }
        const auto outcome = client.send(r);
        std::vector<RecordedRequest> reached = other.requests();
        const std::vector<RecordedRequest> again = origin.requests();
        reached.insert(reached.end(), again.begin() + 1, again.end());  // "localhost" is the origin's port
        if (c.body) {
            // The body stays home: the redirect is refused with a clear reason.
            ASSERT_NE(failure_of(outcome), nullptr);
            EXPECT_NE(failure_of(outcome)->message.find("another server"), std::string::npos)
                << failure_of(outcome)->message;
            EXPECT_TRUE(reached.empty());
        } else {
            // Followed, without the bearer.
            ASSERT_NE(response_of(outcome), nullptr);
            ASSERT_EQ(reached.size(), 1u);
            EXPECT_FALSE(reached[0].has_header("Authorization"));
        }
    }
}

namespace {

// A one-request HTTP server on 127.0.0.1 whose answer body goes on and on (up to a limit), declared
// with its length or chunked; it counts what it managed to send before the client hung up.
class LongAnswer {
  public:
    LongAnswer(int status, bool chunked, std::size_t length)
        : status_(status), chunked_(chunked), length_(length) {
        listen_fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve_one(); });
    }
    ~LongAnswer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/app/events"; }
    // What went out before the client hung up; waits for the server to end.
    std::size_t sent() {
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

  private:
    void serve_one() {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        char buf[4096];
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        std::string reply =
            "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\n";
        reply += chunked_ ? "Transfer-Encoding: chunked\r\n\r\n"
                          : "Content-Length: " + std::to_string(length_) + "\r\n\r\n";
        send_all(fd, reply);
        const std::string piece(64 * 1024, 'a');
        std::ostringstream size;
        size << std::hex << piece.size();
        const std::string chunk = size.str() + "\r\n" + piece + "\r\n";
        bool open = true;
        for (std::size_t done = 0; open && done < length_; done += piece.size()) {
            open = send_all(fd, chunked_ ? chunk : piece);
            if (open) sent_ += piece.size();
        }
        if (open && chunked_) send_all(fd, "0\r\n\r\n");
        ::close(fd);
    }
    static bool send_all(int fd, const std::string& data) {
        for (std::size_t off = 0; off < data.size();) {
            const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<std::size_t>(n);
        }
        return true;
    }

    int status_;
    bool chunked_;
    std::size_t length_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::size_t sent_ = 0;
    std::thread thread_;
};

}  // namespace

TEST(HttpClient, AnAnswerPast32MiBStopsAtOnceAndFailsTheCall) {
    constexpr std::size_t MiB = 1024 * 1024;
    struct Case {
        const char* name;
        int status;
        bool chunked;
    };
    const Case cases[] = {
        {"a record with its length declared", 200, false},
        {"a record sent in chunks", 200, true},
        {"an error body sent in chunks", 500, true},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LongAnswer server(c.status, c.chunked, 128 * MiB);
        const auto outcome = client.send(get(server.url()));
        ASSERT_NE(failure_of(outcome), nullptr);
        EXPECT_EQ(failure_of(outcome)->message, "the service's answer is larger than 32 MiB");
        // The client hung up near the cap, not at the end of the 128 MiB.
        EXPECT_LT(server.sent(), 64 * MiB);
    }
    // An answer of exactly 32 MiB is read whole.
    LongAnswer server(200, false, 32 * MiB);
    const auto outcome = client.send(get(server.url()));
    ASSERT_NE(response_of(outcome), nullptr);
    EXPECT_EQ(response_of(outcome)->body.size(), 32 * MiB);
}
