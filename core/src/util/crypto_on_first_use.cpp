/*
 * Resolves libcrypto's functions at run time and builds SHA-256 hashing and random bytes on them.
 * The first call to crypto() opens the library, and the outcome, success or failure, is kept for
 * later calls. A Sha256 keeps its digest context in ctx_; while that is null, update does nothing
 * and finish returns an empty string.
 */
#include "util/crypto_on_first_use.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "util/shared_library.h"

namespace lro {

namespace {

struct Crypto {
    decltype(&::EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&::EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) final = nullptr;
    decltype(&::RAND_bytes) rand_bytes = nullptr;
    bool ready = false;
};

Crypto open_crypto() {
    Crypto c;
#if defined(__APPLE__)
    void* library = open_library({"libcrypto.3.dylib", "libcrypto.dylib"});
#else
    void* library = open_library({"libcrypto.so.3", "libcrypto.so"});
#endif
    if (!library) return c;
    // The chain stops at the first missing name and leaves the later pointers null, so callers
    // test ready before using them.
    c.ready = find_function(library, "EVP_MD_CTX_new", c.ctx_new) &&
              find_function(library, "EVP_MD_CTX_free", c.ctx_free) &&
              find_function(library, "EVP_sha256", c.sha256) &&
              find_function(library, "EVP_DigestInit_ex", c.init) &&
              find_function(library, "EVP_DigestUpdate", c.update) &&
              find_function(library, "EVP_DigestFinal_ex", c.final) &&
              find_function(library, "RAND_bytes", c.rand_bytes);
    return c;
}

// Opened once, by whichever thread needs it first; the others wait for that.
const Crypto& crypto() {
    static const Crypto c = open_crypto();
    return c;
}

}  // namespace

Sha256::Sha256() {
    const Crypto& c = crypto();
    if (!c.ready) return;
    EVP_MD_CTX* ctx = c.ctx_new();
    // A context that fails to initialise is freed here, so ready() is false and the destructor has
    // nothing left to free.
    if (ctx && c.init(ctx, c.sha256(), nullptr) != 1) {
        c.ctx_free(ctx);
        ctx = nullptr;
    }
    ctx_ = ctx;
}

Sha256::~Sha256() {
    if (ctx_) crypto().ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::update(const void* data, std::size_t size) {
    if (ctx_) crypto().update(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // final stores the digest's length in size, 32 for SHA-256, so only those raw bytes of the
    // larger buffer are returned.
    if (!ctx_ || crypto().final(static_cast<EVP_MD_CTX*>(ctx_), digest, &size) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest), size);
}

bool random_bytes(unsigned char* out, std::size_t size) {
    const Crypto& c = crypto();
    // RAND_bytes takes an int count, so a larger size is refused before the cast could change it.
    return c.ready && size <= static_cast<std::size_t>(INT_MAX) &&
           c.rand_bytes(out, static_cast<int>(size)) == 1;
}

}  // namespace lro
