#pragma once
// A running SHA-256 (OpenSSL EVP), so received bytes can be checked without keeping them.

#include <cstddef>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace lro::test {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);

    void update(const void* data, std::size_t size);
    // The digest of everything so far, in lower-case hex; the hash can go on afterwards.
    std::string hex() const;

  private:
    EVP_MD_CTX* ctx_;
};

std::string sha256_hex(std::string_view data);

}  // namespace lro::test
