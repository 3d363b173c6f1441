// TLS: the server certificate is verified, against the trusted roots or a CA given to the client, and a
// secure request never continues in the clear.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "lro/api/http_client.h"

using namespace lro;
namespace fs = std::filesystem;

namespace {

// A test CA and a certificate for 127.0.0.1 signed by it, made with the openssl command.
class TestCertificates {
  public:
    TestCertificates() {
        char pattern[] = "/tmp/lro-tls-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        const std::string d = dir_.string();
        const std::string script =
            "cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=lro-test-ca"
            " -keyout ca.key -out ca.pem"
            " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
            " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            " -extfile san.ext -out server.pem";
        ok_ = std::system((script + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~TestCertificates() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    std::string file(const char* name) const { return (dir_ / name).string(); }

  private:
    fs::path dir_;
    bool ok_ = false;
};

// Serves on its own thread until it goes out of scope, also when an assertion ends the test early.
class Listening {
  public:
    explicit Listening(httplib::Server& server)
        : server_(server), thread_([&server] { server.listen_after_bind(); }) {
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~Listening() {
        server_.stop();
        thread_.join();
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

  private:
    httplib::Server& server_;
    std::thread thread_;
};

}  // namespace

TEST(Tls, TheServerCertificateIsVerified) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << "openssl could not make the test certificates";
    httplib::SSLServer server(certs.file("server.pem").c_str(), certs.file("server.key").c_str());
    server.Get("/api/v1/app/events", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"events":[]})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/api/v1/app/events";

    // Signed by a CA that nobody trusts: refused.
    HttpClient untrusting;
    auto refused = untrusting.send(request);
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(refused));

    // The same server, with its CA given to the client.
    HttpOptions options;
    options.ca_file = certs.file("ca.pem");
    HttpClient trusting(options);
    auto answered = trusting.send(request);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(answered)) << std::get<HttpFailure>(answered).message;
    EXPECT_EQ(std::get<HttpResponse>(answered).status, 200);

    server.stop();
    listener.join();
}

TEST(Tls, ARedirectFromHttpsToHttpIsRefused) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << "openssl could not make the test certificates";
    httplib::Server plain;
    std::atomic<int> reached_plain{0};
    plain.Get("/api/v1/app/events", [&](const httplib::Request&, httplib::Response& res) {
        ++reached_plain;
        res.set_content(R"({"events":[]})", "application/json");
    });
    const int plain_port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(plain_port, 0);
    Listening plain_listening(plain);

    httplib::SSLServer secure(certs.file("server.pem").c_str(), certs.file("server.key").c_str());
    // To the same host and path, only in the clear.
    secure.Get("/api/v1/app/events", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://127.0.0.1:" + std::to_string(plain_port) + "/api/v1/app/events");
    });
    const int port = secure.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    Listening secure_listening(secure);

    HttpOptions options;
    options.ca_file = certs.file("ca.pem");
    HttpClient client(options);
    HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/api/v1/app/events";
    request.header("Authorization", "Bearer secret-access");
    auto outcome = client.send(request);
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(outcome));
    EXPECT_NE(std::get<HttpFailure>(outcome).message.find("insecure address"), std::string::npos)
        << std::get<HttpFailure>(outcome).message;
    EXPECT_EQ(reached_plain.load(), 0);
}
