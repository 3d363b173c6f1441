/*
 * Wraps an OpenSSL digest context as a copyable value: update feeds bytes in, hex reads the digest
 * at that point, and sha256_hex does both for a single buffer.
 */
#include "sha256.h"

#include "lro/upload/file_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lro::test {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(ctx_);
}

// Copies the running state, not the pointer: a shared context would be freed twice and would mix
// the updates of both objects.
Sha256::Sha256(const Sha256& other) : ctx_(EVP_MD_CTX_new()) {
    EVP_MD_CTX_copy_ex(ctx_, other.ctx_);
}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this != &other) EVP_MD_CTX_copy_ex(ctx_, other.ctx_);
    return *this;
}

void Sha256::update(const void* data, std::size_t size) {
    EVP_DigestUpdate(ctx_, data, size);
}

std::string Sha256::hex() const {
    // Finish a copy so that the running hash stays open for more data.
    Sha256 copy(*this);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-256 sets size to 32, which makes 64 hex digits.
    EVP_DigestFinal_ex(copy.ctx_, digest, &size);
    return hex_lower(digest, size);
}

std::string sha256_hex(std::string_view data) {
    Sha256 hash;
    hash.update(data.data(), data.size());
    return hash.hex();
}

}  // namespace lro::test
