// libcurl is opened when the client first needs it, not when the program starts: with it come two
// dozen libraries (TLS, HTTP/2, LDAP, SSH, Kerberos, IDN) whose loading would delay the first window
// although no request is sent before it. The program is not linked against libcurl; the functions the
// client calls are defined here and forward to the library, opened once, on the first call that needs
// it (that call is on a network thread: the first request).
#define CURL_DISABLE_TYPECHECK  // the names below are functions, not the checking macros
#include <curl/curl.h>

#include <atomic>
#include <cstdarg>

#include "util/shared_library.h"

namespace {

using lro::find_function;
using lro::open_library;

// curl_url_get takes a const handle since libcurl 8; the definition below follows the header at hand.
template <class>
struct FirstParameter;
template <class R, class First, class... Rest>
struct FirstParameter<R (*)(First, Rest...)> {
    using type = First;
};
using UrlGetHandle = FirstParameter<decltype(&::curl_url_get)>::type;

struct Curl {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    void (*easy_reset)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*url_cleanup)(CURLU*) = nullptr;
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*url_get)(UrlGetHandle, CURLUPart, char**, unsigned int) = nullptr;
    void (*free)(void*) = nullptr;
    bool ready = false;
};

// The flags asked for by curl_global_init, applied when the library is opened.
std::atomic<long> g_init_flags{CURL_GLOBAL_DEFAULT};

Curl open_curl() {
    Curl c;
#if defined(__APPLE__)
    void* library = open_library({"libcurl.4.dylib", "libcurl.dylib"});
#else
    void* library = open_library({"libcurl.so.4", "libcurl.so"});
#endif
    if (!library) return c;
    const bool all = find_function(library, "curl_global_init", c.global_init) &&
                     find_function(library, "curl_easy_init", c.easy_init) &&
                     find_function(library, "curl_easy_setopt", c.easy_setopt) &&
                     find_function(library, "curl_easy_perform", c.easy_perform) &&
                     find_function(library, "curl_easy_getinfo", c.easy_getinfo) &&
                     find_function(library, "curl_easy_cleanup", c.easy_cleanup) &&
                     find_function(library, "curl_easy_reset", c.easy_reset) &&
                     find_function(library, "curl_easy_strerror", c.easy_strerror) &&
                     find_function(library, "curl_slist_append", c.slist_append) &&
                     find_function(library, "curl_slist_free_all", c.slist_free_all) &&
                     find_function(library, "curl_url", c.url) &&
                     find_function(library, "curl_url_cleanup", c.url_cleanup) &&
                     find_function(library, "curl_url_set", c.url_set) &&
                     find_function(library, "curl_url_get", c.url_get) &&
                     find_function(library, "curl_free", c.free);
    // The library stays open for the life of the process.
    c.ready = all && c.global_init(g_init_flags.load()) == CURLE_OK;
    return c;
}

// Opened once, by whichever thread needs it first; the others wait for that.
const Curl& curl() {
    static const Curl c = open_curl();
    return c;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    // Recorded only: nothing is opened until a transfer or an address needs the library.
    g_init_flags = flags;
    return CURLE_OK;
}

CURL* curl_easy_init() {
    return curl().ready ? curl().easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!curl().ready) return CURLE_FAILED_INIT;
    // The option's number tells the type of its one argument, as libcurl reads it.
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = curl().easy_setopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = curl().easy_setopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        rc = curl().easy_setopt(handle, option, va_arg(args, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = curl().easy_setopt(handle, option, va_arg(args, curl_off_t));
    } else {
        rc = curl().easy_setopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* handle) {
    return curl().ready ? curl().easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!curl().ready) return CURLE_FAILED_INIT;
    // Every kind of information is written through one pointer.
    va_list args;
    va_start(args, info);
    const CURLcode rc = curl().easy_getinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return rc;
}

void curl_easy_cleanup(CURL* handle) {
    if (curl().ready) curl().easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    if (curl().ready) curl().easy_reset(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().ready ? curl().easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().ready ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().ready) curl().slist_free_all(list);
}

CURLU* curl_url() {
    return curl().ready ? curl().url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (curl().ready) curl().url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return curl().ready ? curl().url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(UrlGetHandle handle, CURLUPart what, char** part, unsigned int flags) {
    return curl().ready ? curl().url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* p) {
    if (curl().ready) curl().free(p);
}

}  // extern "C"
