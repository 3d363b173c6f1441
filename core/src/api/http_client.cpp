/*
 * Runs HTTP requests through libcurl's easy interface and turns each outcome into a response or a
 * failure text. A send checks and lists the headers, borrows a handle from the pool, sets its
 * options, performs the transfer and returns the handle before it judges the result. During the
 * transfer the callbacks share one Transfer on the sender's stack, which gathers the answer and
 * points to the request and the stop token. The pool's mutex is held only while a handle changes
 * hands, so a slow transfer does not hold up other threads.
 */
#include "api/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lro {

namespace {

// libcurl's global setup has to come before the first handle; call_once lets clients be
// constructed on several threads at once.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The size test comes first because std::equal would read past a shorter b; the casts keep
// std::tolower from getting a negative value, which is undefined.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// For " text/html\r\n", b is 1 and e is 9, so the 9 characters from index 1 remain.
std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// State of one transfer, reached from libcurl's callbacks.
struct Transfer {
    const HttpRequest* request = nullptr;
    const std::stop_token* stop = nullptr;
    HttpResponse response;
    // True once the blank line after the latest status line's headers has come; send() uses it to
    // tell a broken body from a missing answer.
    bool headers_done = false;
};

// libcurl passes one header line per call, without a terminating zero, and aborts the transfer if
// the returned count differs from what it passed.
size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins (a redirect or an interim answer): forget the previous one's headers.
        t->response.headers.clear();
        t->headers_done = false;
    } else if (line == "\r\n" || line == "\n") {
        t->headers_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits, so a value may contain others. A repeated header gets an
        // entry each time.
        t->response.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->response.body.append(data, size * n);
    return size * n;
}

// A count of 0 tells libcurl that the body has ended; an empty optional aborts the transfer.
size_t on_read(char* buf, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto got = t->request->body_source(buf, size * n);
    return got ? *got : CURL_READFUNC_ABORT;
}

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which send() reports as a
// shutdown.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->stop->stop_requested() ? 1 : 0;
}

// libcurl reads only the lower-case http_proxy for plain http; the upper-case form counts here too.
const char* upper_case_http_proxy(std::string_view url) {
    if (url.rfind("http://", 0) != 0) return nullptr;
    // The lower-case variable wins: libcurl reads it by itself, so nothing is set here.
    if (std::getenv("http_proxy")) return nullptr;
    return std::getenv("HTTP_PROXY");
}

}  // namespace

// Returns the first match when a header was repeated.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return v;
    }
    return std::nullopt;
}

// Refusing CR and LF keeps a value from ending its line and starting another header. Bytes above
// 0x7e are refused too, so non-ASCII text does not pass, while an empty value does.
bool is_safe_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7e);
    });
}

// Reused handles keep their open connections, which saves a new handshake. libcurl allows a handle
// in one thread at a time, so a taken one leaves the list until it is given back.
struct HttpClient::Pool {
    std::mutex mutex;
    std::vector<CURL*> idle;

    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* h = idle.back();
                idle.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }
    void give_back(CURL* h) {
        std::lock_guard lock(mutex);
        idle.push_back(h);
    }
    // Frees only the idle handles, so no send may still be running when the client is destroyed.
    ~Pool() {
        for (CURL* h : idle) curl_easy_cleanup(h);
    }
};

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)), pool_(std::make_unique<Pool>()) {
    global_init_once();
}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::send(const HttpRequest& request) const {
    auto fail = [&](const std::string& why) {
        return HttpFailure{"error sending request for url (" + request.url + "): " + why};
    };

    curl_slist* headers = nullptr;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        // Checked before a handle is taken, so only the header list needs freeing here.
        if (!is_safe_header_value(value) || !is_safe_header_value(name) || name.empty()) {
            curl_slist_free_all(headers);
            return fail("invalid value for header " + name);
        }
        if (iequals(name, "Content-Type")) has_content_type = true;
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // A name with nothing after the colon removes a header libcurl would add itself: the wait for
    // "100 Continue", and the form type it gives to posted data.
    headers = curl_slist_append(headers, "Expect:");
    if (!has_content_type) headers = curl_slist_append(headers, "Content-Type:");

    CURL* h = pool_->take();
    if (!h) {
        curl_slist_free_all(headers);
        return fail("could not create a transfer");
    }
    // Drops the previous request's options, among them pointers into that call's stack, but keeps
    // the connections.
    curl_easy_reset(h);

    Transfer t;
    t.request = &request;
    t.stop = &options_.stop;
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options_.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    // Without this libcurl does not call on_progress, and a stop request would go unnoticed.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));  // 1.2 or 1.3
    if (!options_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file.c_str());
    if (const char* proxy = upper_case_http_proxy(request.url)) curl_easy_setopt(h, CURLOPT_PROXY, proxy);

    const bool has_body = request.body.has_value() || static_cast<bool>(request.body_source);
    // A source takes precedence when the request also has a body in memory.
    const curl_off_t body_length = request.body_source ? static_cast<curl_off_t>(request.body_length)
                                   : request.body      ? static_cast<curl_off_t>(request.body->size())
                                                       : 0;
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !has_body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.body_source) {
            // Streamed: libcurl pulls the bytes through on_read, the length goes in Content-Length.
            curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, body_length);
            // Larger sends cost fewer system calls; the source still decides how fast bytes come.
            curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
            curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
            curl_easy_setopt(h, CURLOPT_READDATA, &t);
        } else {
            // In memory, so libcurl can send it again after a redirect that keeps the method.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, body_length);
            // libcurl does not copy these bytes; the request outlives the transfer, so the pointer
            // stays good.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, has_body ? request.body->data() : "");
        }
        // Replaces only the method word, which would otherwise be PUT for an upload and POST for
        // posted fields.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    // Read before the handle goes back, since another thread may take and reset it at once. The
    // status stays 0 if no answer came.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    pool_->give_back(h);
    curl_slist_free_all(headers);

    // Any completed answer counts as a response, a 404 or 500 included.
    if (rc == CURLE_OK) {
        t.response.status = static_cast<std::uint16_t>(status);
        return std::move(t.response);
    }
    std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_ABORTED_BY_CALLBACK && options_.stop.stop_requested())
        why = "the application is shutting down";
    // The answer's head arrived but its body did not: the caller decides what an unread body means.
    if (t.headers_done && status >= 200 && !(status >= 300 && status < 400)) {
        // A 200 cut off halfway returns with the part that arrived; a 302 whose next hop cannot be
        // reached ends as a failure below.
        t.response.status = static_cast<std::uint16_t>(status);
        t.response.body_error = why;
        return std::move(t.response);
    }
    return fail(why);
}

}  // namespace lro
