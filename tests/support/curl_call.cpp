/*
 * Performs one blocking HTTP request with libcurl and collects status, headers and body in a
 * CurlResult. curl_call sets up the handle and passes a Transfer to the callbacks, which libcurl
 * runs inside curl_easy_perform to fetch body pieces and deliver the answer.
 */
#include "curl_call.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "header_names.h"

namespace lro::test {

namespace {

// Borrows the request and the result, both of which must stay alive until curl_easy_perform
// returns.
struct Transfer {
    const CurlRequest* request;
    std::size_t sent = 0;
    CurlResult* result;
};

// Installed only when the request has a body, so the optional can be dereferenced. Returning 0
// tells libcurl that the body is complete.
std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string& body = *t->request->body;
    if (t->sent >= body.size()) return 0;
    if (t->request->before_chunk) t->request->before_chunk(t->sent);
    // With a large enough libcurl buffer, a body of 150000 bytes and the default chunk size goes
    // out as 65536, 65536 and 18928 bytes.
    const std::size_t n = std::min({size * count, t->request->chunk_size, body.size() - t->sent});
    std::memcpy(buffer, body.data() + t->sent, n);
    t->sent += n;
    return n;
}

// libcurl treats a return value other than the number of bytes offered as a write error and aborts
// the transfer.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->result->body.append(data, size * count);
    return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->result->headers;
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new answer (after 100 Continue or a redirect)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        // emplace on a multimap keeps repeated headers as separate entries. Lines without a colon,
        // such as the blank one that ends the headers, are skipped.
        headers.emplace(lower(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

}  // namespace

std::optional<std::string> CurlResult::header(std::string_view name) const {
    return find_header(headers, name);
}

CurlResult curl_call(const CurlRequest& request) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CurlResult result;
    Transfer transfer{&request, 0, &result};
    CURL* curl = curl_easy_init();
    char error[CURL_ERROR_SIZE] = {};
    // A header name with nothing after the colon removes libcurl's own Expect header, so an upload
    // doesn't wait for 100 Continue.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : request.headers) {
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The star bypasses proxies for every host, including those set in the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.method == "HEAD") {
        // Without NOBODY libcurl would wait for the body that a HEAD answer announces but doesn't
        // carry.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        // UPLOAD alone would send PUT; this puts the requested method in its place.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    result.code = curl_easy_perform(curl);
    // libcurl doesn't fill the buffer for every error, hence the general text as a fallback.
    if (result.code != CURLE_OK) result.error = error[0] != '\0' ? error : curl_easy_strerror(result.code);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace lro::test
