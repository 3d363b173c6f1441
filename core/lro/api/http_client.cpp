#include "lro/api/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace lro {

namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// A request's header lines, freed whichever way the request ends.
struct CurlHeadersFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, CurlHeadersFree>;

// Adds a line; false when libcurl could not, the lines so far still owned by `list`.
bool append_header(CurlHeaders& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

// State of one transfer, reached from libcurl's callbacks.
struct Transfer {
    CURL* handle = nullptr;
    const HttpRequest* request = nullptr;
    const HttpOptions* options = nullptr;
    HttpResponse response;
    long status = 0;               // of the answer being read
    std::size_t answer_bytes = 0;  // head and body of the answer being read
    bool headers_done = false;
    // Why the client itself ended the transfer; the call fails with this text.
    std::optional<std::string> refused;
};

std::string answer_too_large(std::size_t cap) {
    if (cap % (1024 * 1024) == 0) {
        return "the service's answer is larger than " + std::to_string(cap / (1024 * 1024)) + " MiB";
    }
    return "the service's answer is larger than " + std::to_string(cap) + " bytes";
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

// The scheme, host and port of url, or of location read against url; none when it does not parse.
std::optional<Origin> origin_of(const std::string& url, const std::string* location = nullptr) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        (!location || curl_url_set(u, CURLUPART_URL, location->c_str(), 0) == CURLUE_OK)) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            Origin o{scheme, host, port};
            std::transform(o.scheme.begin(), o.scheme.end(), o.scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::transform(o.host.begin(), o.host.end(), o.host.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            out = std::move(o);
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

bool has_body(const HttpRequest& r) {
    return r.body.has_value() || static_cast<bool>(r.body_source);
}

// A redirect libcurl is about to follow: why it must not be, or none. A secure request never continues
// in the clear, and a request body (a password, a file) never goes to another server.
std::optional<std::string> refuse_redirect(const Transfer& t, const std::string& location) {
    char* current = nullptr;
    curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &current);
    const std::string from = current ? current : t.request->url;
    const auto here = origin_of(from);
    const auto there = origin_of(from, &location);
    if (!here || !there) return "the service redirected to an address that cannot be read";
    if (here->scheme == "https" && there->scheme != "https") {
        return "the service redirected a secure request to an insecure address, which is refused";
    }
    if (has_body(*t.request) && !(*here == *there)) {
        return "the service redirected the request to another server; its content was not sent there";
    }
    return std::nullopt;
}

constexpr const char* kNotWanted = "the request was no longer wanted";

bool is_followed_redirect(long status) {
    return status >= 300 && status < 400 && status != 304;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins (a redirect or an interim answer): forget the previous one's headers.
        t->response.headers.clear();
        t->headers_done = false;
        t->answer_bytes = 0;
        t->status = 0;
        if (auto sp = line.find(' '); sp != std::string_view::npos) {
            t->status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
        }
    } else if (line == "\r\n" || line == "\n") {
        t->headers_done = true;
        const auto location = t->response.header("Location");
        if (is_followed_redirect(t->status) && location) {
            if (auto why = refuse_redirect(*t, *location)) {
                t->refused = std::move(why);
                return 0;
            }
        } else if (t->request->method != "HEAD") {
            // A declared length past the cap ends the transfer before any of the body is read.
            if (auto length = t->response.header("Content-Length")) {
                const auto cap = t->options->max_answer_bytes;
                if (auto v = std::strtoull(length->c_str(), nullptr, 10); v > cap) {
                    t->refused = answer_too_large(cap);
                    return 0;
                }
            }
        }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        t->response.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    t->answer_bytes += line.size();
    if (t->answer_bytes > t->options->max_answer_bytes) {
        t->refused = answer_too_large(t->options->max_answer_bytes);
        return 0;
    }
    return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * n;
    if (t->response.body.size() + bytes > t->options->max_answer_bytes) {
        t->refused = answer_too_large(t->options->max_answer_bytes);
        return 0;
    }
    t->response.body.append(data, bytes);
    return bytes;
}

size_t on_read(char* buf, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto got = t->request->body_source(buf, size * n);
    return got ? *got : CURL_READFUNC_ABORT;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->options->stop.stop_requested()) return 1;
    if (t->request->still_wanted && !t->request->still_wanted()) {
        t->refused = kNotWanted;
        return 1;
    }
    return 0;
}

// libcurl reads only the lower-case http_proxy for plain http; the upper-case form counts here too.
const char* upper_case_http_proxy(std::string_view url) {
    if (url.rfind("http://", 0) != 0) return nullptr;
    if (std::getenv("http_proxy")) return nullptr;
    return std::getenv("HTTP_PROXY");
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return v;
    }
    return std::nullopt;
}

bool is_safe_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7e);
    });
}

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

    // A handle taken for one transfer goes back whichever way the transfer ends.
    struct GiveBack {
        Pool* pool;
        void operator()(CURL* h) const { pool->give_back(h); }
    };
    using Lease = std::unique_ptr<CURL, GiveBack>;
    Lease lease() { return Lease(take(), GiveBack{this}); }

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
    if (request.still_wanted && !request.still_wanted()) return HttpFailure{kNotWanted};

    CurlHeaders headers;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        if (!is_safe_header_value(value) || !is_safe_header_value(name) || name.empty())
            return fail("invalid value for header " + name);
        if (iequals(name, "Content-Type")) has_content_type = true;
        // "Name;" is libcurl's way of sending a header with an empty value.
        if (!append_header(headers, value.empty() ? name + ";" : name + ": " + value))
            return fail("could not build the request headers");
    }
    if (!append_header(headers, "Expect:") || (!has_content_type && !append_header(headers, "Content-Type:")))
        return fail("could not build the request headers");

    const Pool::Lease handle = pool_->lease();
    if (!handle) return fail("could not create a transfer");
    CURL* h = handle.get();
    curl_easy_reset(h);

    Transfer t;
    t.handle = h;
    t.request = &request;
    t.options = &options_;
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // The path goes as built: "." and ".." segments are not folded into the segments before them.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options_.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request never continues in the clear (the header check gives the clear message).
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                     request.url.rfind("https://", 0) == 0 ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));  // 1.2 or 1.3
    if (!options_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file.c_str());
    if (const char* proxy = upper_case_http_proxy(request.url)) curl_easy_setopt(h, CURLOPT_PROXY, proxy);
    if (request.drop_when_stalled) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options_.stall_limit_s);
    }

    const bool with_body = has_body(request);
    const curl_off_t body_length = request.body_source ? static_cast<curl_off_t>(request.body_length)
                                   : request.body      ? static_cast<curl_off_t>(request.body->size())
                                                       : 0;
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !with_body) {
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
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, with_body ? request.body->data() : "");
        }
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

    if (rc == CURLE_OK) {
        t.response.status = static_cast<std::uint16_t>(status);
        return std::move(t.response);
    }
    // The client's own refusal (a redirect, an answer past the cap) is the whole story.
    if (t.refused) return HttpFailure{*t.refused};
    std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_ABORTED_BY_CALLBACK && options_.stop.stop_requested())
        why = "the application is shutting down";
    // The answer's head arrived but its body did not: the caller decides what an unread body means.
    if (t.headers_done && status >= 200 && !(status >= 300 && status < 400)) {
        t.response.status = static_cast<std::uint16_t>(status);
        t.response.body_error = why;
        return std::move(t.response);
    }
    return fail(why);
}

}  // namespace lro
